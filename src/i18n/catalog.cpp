#include "i18n/catalog.h"

#include <optional>

#include "i18n/catalog_tables.h"

namespace tessary::i18n {

// Generated at build time from src/i18n/catalogs/ (cmake/EmbedFiles.cmake).
namespace embedded {
std::optional<std::string_view> Find(std::string_view name);
}  // namespace embedded

namespace {

// Decoding at static initialisation stops a program with a broken catalog
// before it draws anything, not at the first lookup deep inside the UI.
[[maybe_unused]] const bool kCatalogDecodedAtStart = (static_cast<void>(ProcessCatalog()), true);

}  // namespace

const std::vector<Locale>& Locales() {
  static const std::vector<Locale> kLocales = {"en", "zh-CN", "zh-TW", "ja", "fr", "de"};
  return kLocales;
}

std::span<const std::string_view> Keys() { return CompiledKeys(); }

const CatalogStore& ProcessCatalog() {
  static const CatalogStore kStore = LoadCatalogStoreOrExit(&embedded::Find);
  return kStore;
}

std::string Text(const Locale& locale, std::string_view key) { return ProcessCatalog().Text(locale, key); }

}  // namespace tessary::i18n
