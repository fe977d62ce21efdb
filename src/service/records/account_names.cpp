/*
 * Turns a typed list of account names into validated, distinct names. SplitNames cuts the text at
 * separators, and ParseAccountNames then checks each field and drops repeats, stopping at the
 * first bad name without a partial result.
 */
#include "service/records/account_names.h"

#include <algorithm>

#include "core/unicode_text.h"
#include "core/utf8.h"
#include "service/records/validate_name.h"

namespace tessary::service {

namespace {

bool IsNameSeparator(char32_t c) { return c == ',' || c == 0xFF0C || IsUnicodeSpace(c); }

// Splits at every run of separators and drops empty fields. Invalid UTF-8
// never separates; it stays inside its field for ValidateName to refuse.
std::vector<std::string> SplitNames(std::string_view text) {
  std::vector<std::string> fields;
  size_t fieldStart = 0;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    const Utf8Char ch = DecodeUtf8(text, i);
    i += ch.length;
    // Separators can be several bytes long, so a field ends at start, before the separator, and
    // the next begins at i, after it. In "ana, bo" the comma closes "ana", and the space finds an
    // empty field and adds nothing.
    if (ch.valid && IsNameSeparator(ch.cp)) {
      if (start > fieldStart) {
        fields.emplace_back(text.substr(fieldStart, start - fieldStart));
      }
      fieldStart = i;
    }
  }
  // The last field has no separator after it and is added here.
  if (text.size() > fieldStart) {
    fields.emplace_back(text.substr(fieldStart));
  }
  return fields;
}

}  // namespace

Expected<std::vector<std::string>> ParseAccountNames(std::string_view text) {
  const std::vector<std::string> fields = SplitNames(text);
  // Also reached by text made up only of separators.
  if (fields.empty()) {
    return Error::New("at least one account is required");
  }
  std::vector<std::string> names;
  for (const auto& field : fields) {
    if (Error err = ValidateName(field)) {
      return err;
    }
    if (std::find(names.begin(), names.end(), field) == names.end()) {
      names.push_back(field);
    }
  }
  return names;
}

}  // namespace tessary::service
