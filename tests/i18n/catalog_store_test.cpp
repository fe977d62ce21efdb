/*
 * Exercises the message catalog from the bottom up: lookup with fallback in a hand-built store,
 * decoding of one JSON document, loading of a whole store, and formatting of texts with arguments.
 * The loading tests pass in a finder over an in-memory map, so a document can be removed or broken
 * without touching the embedded ones. A decoding failure is followed through each layer, from the
 * returned error to the failed load and finally the process exit.
 */
#include "i18n/catalog_store.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/format.h"
#include "i18n/catalog.h"

namespace tessary::i18n {

namespace embedded {
// Declared by hand, so the namespace, name and parameter type must match the definition or the
// link fails. It has to stay outside the unnamed namespace below, which would turn it into a
// different function local to this file.
std::optional<std::string_view> Find(std::string_view name);
}  // namespace embedded

namespace {

// Each key stands for one lookup situation: "a" is in both tables, "b" only in English, "only"
// just in French, "e" is empty in French and "blank" is empty in English.
CatalogStore SmallStore() {
  CatalogStore store;
  store.Set("en", {{"a", "Alpha"}, {"b", "Beta %s"}, {"e", "Echo"}, {"blank", ""}});
  store.Set("fr", {{"a", "Alpha-fr"}, {"e", ""}, {"only", "Seulement"}});
  return store;
}

// The locale's own table is asked first, and English only when the table or the key is absent. If
// the result is empty or nothing was found, the key itself is shown. So "e" in French stops at the
// empty French entry and yields "e", not "Echo".
TEST(CatalogStoreText, FollowsTheFallbackRules) {
  const CatalogStore store = SmallStore();
  struct Case {
    const char* name;
    const char* locale;
    const char* key;
    const char* want;
  };
  const Case cases[] = {
      {"own translation", "fr", "a", "Alpha-fr"},
      {"missing only in the locale falls back to English", "fr", "b", "Beta %s"},
      {"empty translation is not replaced by English", "fr", "e", "e"},
      {"key known only to the locale", "fr", "only", "Seulement"},
      {"key missing everywhere shows the key", "fr", "nope.missing", "nope.missing"},
      {"empty English text shows the key", "en", "blank", "blank"},
      {"English", "en", "a", "Alpha"},
      {"locale without a table uses English", "xx", "a", "Alpha"},
      {"locale without a table, missing key", "xx", "nope", "nope"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store.Text(c.locale, c.key), c.want) << c.name;
  }
}

TEST(CatalogStoreText, WithoutEnglishTableStillShowsTheKey) {
  CatalogStore store;
  store.Set("de", {{"a", "A-de"}});
  EXPECT_EQ(store.Text("de", "a"), "A-de");
  EXPECT_EQ(store.Text("de", "b"), "b");
}

// An empty text is valid input and stays in the table as an entry; the lookup, not the decoder,
// deals with it. The \n inside the raw literal is a JSON escape, which decoding turns into a real
// line break.
TEST(DecodeCatalogDocument, AcceptsAFlatObjectOfTexts) {
  const auto table =
      DecodeCatalogDocument("catalogs/fr.json", R"({"a": "Un", "b": "", "c": "ligne\nsuivante"})");
  ASSERT_TRUE(table) << table.error().Message();
  EXPECT_EQ(*table, (CatalogTable{{"a", "Un"}, {"b", ""}, {"c", "ligne\nsuivante"}}));
}

TEST(DecodeCatalogDocument, RejectsAnythingElse) {
  struct Case {
    const char* name;
    const char* json;
    const char* want;  // part of the error text
  };
  // The invalid UTF-8 case uses an ordinary literal because a raw one would keep \xff as four
  // characters instead of producing the single bad byte.
  const Case cases[] = {
      {"not JSON", R"({"a": "Un",)", "parse error"},
      {"empty document", "", "parse error"},
      {"array", R"(["a", "b"])", "not a JSON object"},
      {"plain text", R"("a")", "not a JSON object"},
      {"number member", R"({"a": "Un", "b": 2})", R"(member "b" is not a text)"},
      {"null member", R"({"a": null})", R"(member "a" is not a text)"},
      {"nested object", R"({"a": {"b": "c"}})", R"(member "a" is not a text)"},
      {"invalid UTF-8", "{\"a\": \"\xff\"}", "parse error"},
  };
  for (const Case& c : cases) {
    const auto table = DecodeCatalogDocument("catalogs/ja.json", c.json);
    // Must be an ASSERT: the lines below read error(), which is meaningful only when decoding
    // failed.
    ASSERT_FALSE(table) << c.name;
    EXPECT_NE(table.error().Message().find("catalogs/ja.json"), std::string::npos) << c.name;
    EXPECT_NE(table.error().Message().find(c.want), std::string::npos)
        << c.name << ": " << table.error().Message();
  }
}

// A finder over a fixed set of documents.
DocumentFinder Documents(std::map<std::string, std::string> docs) {
  // The lambda owns the map, and the views it returns point into that map's strings. They stay
  // valid only as long as this particular finder object, since a copy of the finder carries its
  // own map.
  return [docs = std::move(docs)](std::string_view name) -> std::optional<std::string_view> {
    const auto it = docs.find(std::string(name));
    if (it == docs.end()) {
      return std::nullopt;
    }
    return std::string_view(it->second);
  };
}

// English and zh-CN are absent because their tables are compiled in; the other four locales come
// from documents.
std::map<std::string, std::string> GoodDocuments() {
  return {{"catalogs/zh-TW.json", R"({"key.quit": "離開"})"},
          {"catalogs/ja.json", R"({"key.quit": "終了"})"},
          {"catalogs/fr.json", R"({"key.quit": "quitter"})"},
          {"catalogs/de.json", R"({"key.quit": "beenden"})"}};
}

TEST(LoadCatalogStore, CombinesCompiledTablesAndDocuments) {
  const auto store = LoadCatalogStore(Documents(GoodDocuments()));
  ASSERT_TRUE(store) << store.error().Message();
  EXPECT_EQ(store->Text("en", "key.quit"), "quit");
  EXPECT_EQ(store->Text("zh-CN", "key.quit"), "退出");
  EXPECT_EQ(store->Text("ja", "key.quit"), "終了");
  EXPECT_EQ(store->Text("de", "key.quit"), "beenden");
  // The documents above hold one key; every other key falls back to English.
  EXPECT_EQ(store->Text("fr", "key.help"), "help");
}

TEST(LoadCatalogStore, ABrokenOrMissingDocumentFailsTheWholeCatalog) {
  struct Case {
    const char* name;
    std::map<std::string, std::optional<std::string>> changes;  // nullopt removes the document
    const char* want;
  };
  // In the last case both documents parse but are arrays, and the error must name ja. A std::map
  // iterates de before ja, so the expected name reflects the loader's own decoding order and not
  // the order of this map.
  const Case cases[] = {
      {"missing document", {{"catalogs/fr.json", std::nullopt}}, "catalogs/fr.json"},
      {"undecodable document", {{"catalogs/de.json", "{"}}, "catalogs/de.json"},
      {"the first broken one in decoding order is named",
       {{"catalogs/de.json", "[]"}, {"catalogs/ja.json", "[]"}},
       "catalogs/ja.json"},
  };
  for (const Case& c : cases) {
    // Every case starts from a fresh copy, so one case's removals and replacements do not leak
    // into the next.
    auto docs = GoodDocuments();
    for (const auto& [name, text] : c.changes) {
      if (text) {
        docs[name] = *text;
      } else {
        docs.erase(name);
      }
    }
    const auto store = LoadCatalogStore(Documents(docs));
    ASSERT_FALSE(store) << c.name;
    EXPECT_NE(store.error().Message().find(c.want), std::string::npos)
        << c.name << ": " << store.error().Message();
  }
}

// EXPECT_EXIT runs the statement in a child process and matches the pattern against its stderr, so
// the exit does not end the test run. The document is valid JSON with a number as its text, which
// makes the member check fail rather than the parser. Dots are escaped because the pattern is a
// regular expression.
TEST(LoadCatalogStoreOrExitDeathTest, StopsWithStatusOneAndTheReason) {
  auto docs = GoodDocuments();
  docs["catalogs/zh-TW.json"] = R"({"key.quit": 1})";
  EXPECT_EXIT(static_cast<void>(LoadCatalogStoreOrExit(Documents(docs))), testing::ExitedWithCode(1),
              "Error: decode message catalog catalogs/zh-TW\\.json: member \"key\\.quit\" is not a text");
}

TEST(EmbeddedCatalogs, TheFourDocumentsAreCompiledIn) {
  for (const char* name :
       {"catalogs/zh-TW.json", "catalogs/ja.json", "catalogs/fr.json", "catalogs/de.json"}) {
    const auto doc = embedded::Find(name);
    ASSERT_TRUE(doc.has_value()) << name;
    EXPECT_TRUE(DecodeCatalogDocument(name, *doc)) << name;
  }
  EXPECT_FALSE(embedded::Find("catalogs/en.json").has_value());
}

TEST(Text, FormatsArgumentsInTheLocale) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Error cause = Error::New("token request denied");
  // Arguments fill the placeholders from left to right, and an Error contributes its message.
  // Without arguments the text is returned with "%s" still in it, and for an unknown key the key
  // is returned and the argument is dropped.
  const Case cases[] = {
      {Text("en", "batch.progress", 1, 4, 2), "1 / 4 succeeded · 2 need attention"},
      {Text("en", "result.revoked", "team-a", "alice", "u-1"),
       "Deleted account team-a/alice (UID u-1).\nAll previously issued tokens for this UID are invalid. "
       "Local "
       "kubeconfig files remain."},
      {Text("zh-CN", "error.details", "connection refused"), "错误：connection refused"},
      {Text("en", "error.issue_partial", cause),
       "token request denied (cluster resources may remain; use tessary list to inspect)"},
      {Text("en", "error.details"), "Error: %s"},
      {Text("en", "no.such.key", "x"), "no.such.key"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
}

}  // namespace
}  // namespace tessary::i18n
