#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tessary::i18n {

// Number of catalog keys; every locale's table has exactly these keys.
inline constexpr std::size_t kCatalogKeyCount = 444;

// One compiled catalog text.
struct CatalogEntry {
  std::string_view key;
  std::string_view text;
};

// The catalog keys in catalog order.
[[nodiscard]] std::span<const std::string_view> CompiledKeys();

// The English and Simplified Chinese tables compiled into the program. Both
// list every key of CompiledKeys(), in the same order (checked at compile time).
[[nodiscard]] std::span<const CatalogEntry> EnglishTable();
[[nodiscard]] std::span<const CatalogEntry> SimplifiedChineseTable();

}  // namespace tessary::i18n
