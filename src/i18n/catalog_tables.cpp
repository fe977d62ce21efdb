/*
 * Builds the key list and two language tables at compile time by including the .inc files under
 * macros that turn each line into an array element, then hands them out as spans over static
 * arrays that stay valid for the whole run.
 */
#include "i18n/catalog_tables.h"

#include <iterator>

namespace tessary::i18n {
namespace {

constexpr std::string_view kKeys[] = {
#define TESSARY_CATALOG_KEY(key) key,
#include "i18n/catalog_keys.inc"
#undef TESSARY_CATALOG_KEY
};

#define TESSARY_CATALOG_TEXT(key, text) CatalogEntry{key, text},
constexpr CatalogEntry kEnglish[] = {
#include "i18n/catalog_en.inc"
};
constexpr CatalogEntry kSimplifiedChinese[] = {
#include "i18n/catalog_zh_cn.inc"
};
#undef TESSARY_CATALOG_TEXT

// A table that skips, repeats or reorders a key fails the build instead of
// showing a wrong text at run time.
constexpr bool FollowsKeyList(std::span<const CatalogEntry> table) {
  // Comparing sizes first keeps kKeys[i] in range below.
  if (table.size() != std::size(kKeys)) {
    return false;
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].key != kKeys[i]) {
      return false;
    }
  }
  return true;
}

// Ties the list's length to the header's constant, so adding a key means changing kCatalogKeyCount
// too.
static_assert(std::size(kKeys) == kCatalogKeyCount, "the key list must hold every catalog key once");
static_assert(FollowsKeyList(kEnglish), "catalog_en.inc must follow catalog_keys.inc");
static_assert(FollowsKeyList(kSimplifiedChinese), "catalog_zh_cn.inc must follow catalog_keys.inc");

}  // namespace

std::span<const std::string_view> CompiledKeys() { return kKeys; }
std::span<const CatalogEntry> EnglishTable() { return kEnglish; }
std::span<const CatalogEntry> SimplifiedChineseTable() { return kSimplifiedChinese; }

}  // namespace tessary::i18n
