/*
 * Turns free-form text into a list of distinct, validated account names, split at commas (ASCII or
 * full-width) and Unicode whitespace.
 */
#include <unicode/utf8.h>

#include <algorithm>

#include "service/names.h"
#include "service/unicode_text.h"

namespace tessary::service {

namespace {

bool IsNameSeparator(UChar32 c) {
  // U8_NEXT yields a negative value for ill-formed bytes; without the sign check the cast would
  // turn it into a huge code point.
  return c == ',' || c == 0xFF0C || (c >= 0 && IsUnicodeSpace(static_cast<char32_t>(c)));
}

// Splits at every run of separators and drops empty fields. Invalid UTF-8
// never separates; it stays inside its field for ValidateName to refuse.
std::vector<std::string> SplitNames(std::string_view text) {
  std::vector<std::string> fields;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t fieldStart = 0;
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (IsNameSeparator(c)) {
      if (start > fieldStart) {
        fields.emplace_back(
            text.substr(static_cast<size_t>(fieldStart), static_cast<size_t>(start - fieldStart)));
      }
      // i is already past the separator. For "a, b" the comma stores "a" and moves the start to 2,
      // the space finds an empty field and moves it to 3, and "b" is stored after the loop.
      fieldStart = i;
    }
  }
  if (length > fieldStart) {
    fields.emplace_back(text.substr(static_cast<size_t>(fieldStart)));
  }
  return fields;
}

}  // namespace

Expected<std::vector<std::string>> ParseAccountNames(std::string_view text) {
  const std::vector<std::string> fields = SplitNames(text);
  if (fields.empty()) {
    return Error::New("at least one account is required");
  }
  std::vector<std::string> names;
  for (const auto& field : fields) {
    if (Error err = ValidateName(field)) {
      return err;
    }
    // A repeated name is dropped and first-seen order is kept: "b,a,b" gives b, a.
    if (std::find(names.begin(), names.end(), field) == names.end()) {
      names.push_back(field);
    }
  }
  return names;
}

}  // namespace tessary::service
