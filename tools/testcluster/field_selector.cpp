/*
 * Parses a field selector into terms and tests objects against them. Parse splits the text at
 * commas, skips empty pieces and stops at the first term it can't read. Matches needs every term
 * to hold, so a selector without terms matches every object.
 */
#include "testcluster/field_selector.h"

#include "core/format.h"

namespace tessary::testcluster {

Expected<FieldSelector> FieldSelector::Parse(std::string_view text) {
  FieldSelector sel;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      comma = text.size();
    }
    const std::string_view term = text.substr(start, comma - start);
    start = comma + 1;
    if (term.empty()) {
      continue;
    }
    Term t;
    // "!=" is sought first and "==" before "=", since a search for "=" would hit all three. In
    // metadata.name==web the operator is at 13 with length 2, which leaves web; length 1 would
    // leave =web.
    std::size_t op = term.find("!=");
    std::size_t op_len = 2;
    if (op != std::string_view::npos) {
      t.equal = false;
    } else if ((op = term.find("==")) != std::string_view::npos) {
      op_len = 2;
    } else if ((op = term.find('=')) != std::string_view::npos) {
      op_len = 1;
    } else {
      return Error::New(Sprintf("invalid selector: '%s'; can't understand '%s'", text, term),
                        ErrorKind::kInvalid);
    }
    t.field = std::string(term.substr(0, op));
    t.value = std::string(term.substr(op + op_len));
    if (t.field != "metadata.name" && t.field != "metadata.namespace") {
      return Error::New(
          Sprintf(R"(%q is not a known field selector: only "metadata.name", "metadata.namespace")", t.field),
          ErrorKind::kInvalid);
    }
    sel.terms_.push_back(std::move(t));
  }
  return sel;
}

bool FieldSelector::Matches(const nlohmann::json& object) const {
  for (const auto& t : terms_) {
    const std::string key = t.field == "metadata.name" ? "name" : "namespace";
    const auto meta = object.find("metadata");
    const std::string have = meta != object.end() && meta->is_object() ? meta->value(key, "") : "";
    // A missing name or namespace reads as empty, so metadata.namespace!=a holds for an object
    // without a namespace.
    if ((have == t.value) != t.equal) {
      return false;
    }
  }
  return true;
}

std::string FieldSelector::ExactName() const {
  for (const auto& t : terms_) {
    if (t.field == "metadata.name" && t.equal) {
      return t.value;
    }
  }
  return "";
}

}  // namespace tessary::testcluster
