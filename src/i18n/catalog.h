#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/format.h"
#include "i18n/catalog_store.h"

namespace tessary::i18n {

// A UI language: one of "en", "zh-CN", "zh-TW", "ja", "fr", "de".
using Locale = std::string;

// The six locales in switching order: en, zh-CN, zh-TW, ja, fr, de.
[[nodiscard]] const std::vector<Locale>& Locales();

// The catalog keys in catalog order; every locale has exactly these.
[[nodiscard]] std::span<const std::string_view> Keys();

// The program's catalog, decoded once. A broken catalog document stops the
// program before main runs, with the reason on standard error and status 1.
[[nodiscard]] const CatalogStore& ProcessCatalog();

// The text of `key` in `locale`, placeholders left as they are. A key missing
// from the locale's table falls back to English; a key with no text at all
// (or an empty one) shows as the key itself. Never fails.
[[nodiscard]] std::string Text(const Locale& locale, std::string_view key);

// The text of `key` in `locale` with printf-style arguments filled in:
// "%s" a text, "%d" a whole number, "%w" an error's text.
template <typename Arg, typename... Args>
[[nodiscard]] std::string Text(const Locale& locale, std::string_view key, const Arg& arg,
                               const Args&... args) {
  return Sprintf(Text(locale, key), arg, args...);
}

}  // namespace tessary::i18n
