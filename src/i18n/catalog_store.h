#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessary::i18n {

// One locale's texts, key → text.
using CatalogTable = std::map<std::string, std::string, std::less<>>;

// Finds a catalog document compiled into the program by its name
// ("catalogs/ja.json"); nullopt when there is none.
using DocumentFinder = std::function<std::optional<std::string_view>(std::string_view name)>;

// The catalog of every locale: a map from locale tag to table.
class CatalogStore {
 public:
  // Replaces the table of `locale`.
  void Set(std::string locale, CatalogTable table);

  // The locale's table, or nullptr when the locale has none.
  [[nodiscard]] const CatalogTable* Find(std::string_view locale) const;

  // The text of `key` in `locale`, unformatted: the locale's own text when its
  // table has the key (even an empty one), else the English text; a text that
  // is still empty is replaced by the key itself, so a missing key shows as
  // its name and never as a blank.
  [[nodiscard]] std::string Text(std::string_view locale, std::string_view key) const;

 private:
  std::map<std::string, CatalogTable, std::less<>> tables_;
};

// Decodes one catalog document: a flat JSON object whose members are all
// texts. Anything else is an error naming the document.
[[nodiscard]] Expected<CatalogTable> DecodeCatalogDocument(std::string_view name, std::string_view json);

// Builds the catalog of all six locales: "en" and "zh-CN" from the compiled
// tables, then "zh-TW", "ja", "fr" and "de" decoded from the documents
// "catalogs/<locale>.json" in that order. The first document that is missing
// or cannot be decoded is the error; no partial catalog is returned.
[[nodiscard]] Expected<CatalogStore> LoadCatalogStore(const DocumentFinder& find);

// LoadCatalogStore, or on failure the error on standard error and exit status 1.
[[nodiscard]] CatalogStore LoadCatalogStoreOrExit(const DocumentFinder& find);

}  // namespace tessary::i18n
