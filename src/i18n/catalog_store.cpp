/*
 * Builds and queries the per-locale text tables. LoadCatalogStore copies two compiled tables, then
 * finds and decodes a JSON document for each remaining locale, stopping at the first error.
 * Lookups layer the locale's table over the English one. Failures travel as Expected values up to
 * LoadCatalogStoreOrExit, which turns them into a message and an exit.
 */
#include "i18n/catalog_store.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/format.h"
#include "i18n/catalog_tables.h"

namespace tessary::i18n {
namespace {

// emplace keeps the first text if a key occurs twice in the entries.
CatalogTable CompiledTable(std::span<const CatalogEntry> entries) {
  CatalogTable table;
  for (const CatalogEntry& entry : entries) {
    table.emplace(entry.key, entry.text);
  }
  return table;
}

// The locales whose catalogs are documents, in the order they are decoded.
constexpr std::string_view kDocumentLocales[] = {"zh-TW", "ja", "fr", "de"};

}  // namespace

void CatalogStore::Set(std::string locale, CatalogTable table) {
  tables_[std::move(locale)] = std::move(table);
}

// The pointer refers into this store, so it must not outlive it, and a later Set for the same
// locale changes the table behind it.
const CatalogTable* CatalogStore::Find(std::string_view locale) const {
  const auto it = tables_.find(locale);
  return it == tables_.end() ? nullptr : &it->second;
}

std::string CatalogStore::Text(std::string_view locale, std::string_view key) const {
  std::string text;
  // English is read first as the default, and the requested locale then overwrites it. An empty
  // text in the locale also overwrites, so such a key ends up showing its own name, not the
  // English text.
  if (const CatalogTable* english = Find("en")) {
    if (const auto it = english->find(key); it != english->end()) {
      text = it->second;
    }
  }
  if (const CatalogTable* own = Find(locale)) {
    if (const auto it = own->find(key); it != own->end()) {
      text = it->second;
    }
  }
  if (text.empty()) {
    text = key;
  }
  return text;
}

Expected<CatalogTable> DecodeCatalogDocument(std::string_view name, std::string_view json) {
  nlohmann::json doc;
  // The parser reports bad syntax by throwing; it is caught here so that callers see only an
  // Expected error.
  try {
    doc = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    return Errorf("decode message catalog %s: %s", name, e.what());
  }
  if (!doc.is_object()) {
    return Errorf("decode message catalog %s: not a JSON object", name);
  }
  CatalogTable table;
  for (const auto& [key, value] : doc.items()) {
    // One member of another type, such as a number or a nested object, rejects the whole document.
    if (!value.is_string()) {
      return Errorf("decode message catalog %s: member %q is not a text", name, key);
    }
    table.emplace(key, value.get<std::string>());
  }
  return table;
}

Expected<CatalogStore> LoadCatalogStore(const DocumentFinder& find) {
  CatalogStore store;
  store.Set("en", CompiledTable(EnglishTable()));
  store.Set("zh-CN", CompiledTable(SimplifiedChineseTable()));
  for (std::string_view locale : kDocumentLocales) {
    // For "ja" the name is "catalogs/ja.json"; the finder must know documents by exactly this
    // form.
    const std::string name = Sprintf("catalogs/%s.json", locale);
    const std::optional<std::string_view> document = find(name);
    if (!document) {
      return Errorf("read message catalog %s: not compiled into the program", name);
    }
    Expected<CatalogTable> table = DecodeCatalogDocument(name, *document);
    if (!table) {
      // The error already names the document, so it is passed on unwrapped.
      return table.error();
    }
    store.Set(std::string(locale), std::move(*table));
  }
  return store;
}

// ProcessCatalog calls this during static initialisation, where no caller could handle an error,
// so it ends the process itself.
CatalogStore LoadCatalogStoreOrExit(const DocumentFinder& find) {
  Expected<CatalogStore> store = LoadCatalogStore(find);
  if (!store) {
    std::fprintf(stderr, "Error: %s\n", store.error().Message().c_str());
    std::exit(1);
  }
  return std::move(*store);
}

}  // namespace tessary::i18n
