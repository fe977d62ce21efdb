/*
 * Builds JSON text piece by piece in one output string. Each value method first calls BeforeValue,
 * which writes the comma a value needs from two pieces of shared state: a stack with one
 * first-element flag per open container, and a flag saying that a key was just written. Calls must
 * be nested properly: a key is followed by exactly one value, and each Begin is matched by its own
 * End. Strings and keys both pass through AppendJSONString, which replaces invalid UTF-8 and
 * escapes what JSON or an HTML page would misread.
 */
#include "service/json_writer.h"

#include <unicode/utf8.h>

#include <cmath>
#include <cstdio>

namespace tessary::service {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned code) {
  out += "\\u";
  out += kHex[(code >> 12) & 0xf];
  out += kHex[(code >> 8) & 0xf];
  out += kHex[(code >> 4) & 0xf];
  out += kHex[code & 0xf];
}

}  // namespace

void AppendJSONString(std::string& out, std::string_view text) {
  out += '"';
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves i past the sequence it read and makes c negative when the bytes are
    // ill-formed, so start to i always spans what was just consumed.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      // The bytes consumed are a lead byte and trail bytes that cannot start a
      // sequence of their own, so each of them is one invalid byte.
      for (int32_t j = start; j < i; ++j) {
        out += "\\ufffd";
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      // JSON allows these unescaped, but the first three can open markup when the text is embedded
      // in HTML, and U+2028 and U+2029 were line terminators in older JavaScript string literals.
      case '<':
      case '>':
      case '&':
      case 0x2028:
      case 0x2029:
        AppendUnicodeEscape(out, static_cast<unsigned>(c));
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      AppendUnicodeEscape(out, static_cast<unsigned>(c));
    } else {
      // Copies the original bytes of the character, so multi-byte text stays as UTF-8.
      out.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
    }
  }
  out += '"';
}

void JsonWriter::BeforeValue() {
  // A value right after its key takes no comma, since Key already wrote one if it was needed. The
  // container's flag was cleared then too.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  // An empty stack means a top-level value, which has no separator.
  if (!first_.empty()) {
    if (!first_.back()) {
      out_ += ',';
    }
    first_.back() = false;
  }
}

JsonWriter& JsonWriter::BeginObject() {
  // The comma belongs to the enclosing container, so this must run before the new container's flag
  // is pushed.
  BeforeValue();
  out_ += '{';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  out_ += '}';
  // Needs an open container, because popping an empty stack is undefined. The parent's flag was
  // already cleared when this object began.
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
  afterKey_ = true;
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
  // JSON has no NaN or infinity. This test comes before BeforeValue because Null calls it itself;
  // calling it twice would write a stray comma after a key.
  if (!std::isfinite(value)) {
    return Null();
  }
  BeforeValue();
  // The longest result, such as -1.7976931348623157e+308, has 24 characters plus the terminator.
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
  // Key and value are skipped together, so the separator state is untouched and the next member
  // gets the right comma.
  if (!value.empty()) {
    Key(name).String(value);
  }
  return *this;
}

}  // namespace tessary::service
