/*
 * Appends compact JSON to a single string and places the commas itself. first_ holds one flag per
 * open container, true until something is written in it, and after_key_ marks that a member's
 * value comes next. The caller must pair each Begin with its End and follow each Key with one
 * value; the writer does not check this.
 */
#include "service/encoding/json_writer.h"

#include <cmath>
#include <cstdio>

#include "core/escape.h"

namespace tessary::service {

void AppendJSONString(std::string& out, std::string_view text) {
  out += '"';
  AppendEscaped(
      out, text,
      [](std::string& o, char32_t c) {
        if (AppendBackslashEscape(o, c, "\"\\\b\f\n\r\t")) {
          return true;
        }
        switch (c) {
          case '<':
          case '>':
          case '&':
          case 0x2028:
          case 0x2029:
            AppendHexEscape(o, "\\u", static_cast<unsigned>(c), 4);
            return true;
          default:
            break;
        }
        if (c < 0x20) {
          AppendHexEscape(o, "\\u", static_cast<unsigned>(c), 4);
          return true;
        }
        return false;
      },
      // One replacement for each invalid byte.
      [](std::string& o, unsigned char) { o += "\\ufffd"; });
  out += '"';
}

// For {"a":1,"b":2}, Key "a" finds the flag true, writes no comma and clears it; the 1 only resets
// after_key_; Key "b" finds the flag false and writes the comma. At top level the stack is empty
// and nothing is written.
void JsonWriter::BeforeValue() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) {
      out_ += ',';
    }
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  // Must run before the push, because the comma belongs to the enclosing container.
  BeforeValue();
  out_ += '{';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  out_ += '}';
  // Uncovers the outer container's flag, already cleared by the matching Begin, so the next
  // sibling gets its comma.
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  out_ += ']';
  first_.pop_back();
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  AppendJSONString(out_, name);
  out_ += ':';
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view value) {
  BeforeValue();
  AppendJSONString(out_, value);
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Int(std::int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Double(double value) {
  // JSON has no NaN or infinity. This comes before BeforeValue because Null calls it too, and a
  // second call inside a container would add a stray comma.
  if (!std::isfinite(value)) {
    return Null();
  }
  BeforeValue();
  char buf[32];
  // 17 significant digits always read back as the same double.
  std::snprintf(buf, sizeof buf, "%.17g", value);
  out_ += buf;
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::StringOmitEmpty(std::string_view name, std::string_view value) {
  // Key and value are skipped together, so no key is left without its value.
  if (!value.empty()) {
    Key(name).String(value);
  }
  return *this;
}

}  // namespace tessary::service
