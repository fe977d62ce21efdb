// Checks every shipped catalog against the English one: the same keys, and
// texts that the UI can fill and lay out the same way in every language.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "i18n/catalog.h"
#include "i18n/catalog_tables.h"

namespace tessary::i18n {
namespace {

// Matches come back in order of appearance, so "%s of %d" gives {"%s", "%d"}. Comparing two
// results therefore demands the same kinds in the same order, not just the same number.
std::vector<std::string> Placeholders(const std::string& text) {
  static const std::regex placeholder("%[sdw]");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator();
       ++it) {
    found.push_back(it->str());
  }
  return found;
}

// Bytes of multi-byte UTF-8 characters fall outside both ranges, so a term written directly
// against a Chinese or Japanese character still counts as a whole word.
bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Looks at the byte on each side of every hit and moves on after a rejected one. In "RoleBinding
// Role" the hit at 0 is refused because "B" follows, and the one at 12 is accepted because it ends
// the text.
bool HasWord(const std::string& text, const std::string& word) {
  // A term inside a longer identifier ("Role" in "RoleBinding") does not count.
  for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const auto end = at + word.size();
    if ((at == 0 || !IsAsciiLetter(text[at - 1])) && (end == text.size() || !IsAsciiLetter(text[end]))) {
      return true;
    }
  }
  return false;
}

TEST(CatalogKeys, AreUniqueWellFormedAndInCatalogOrder) {
  const auto keys = Keys();
  ASSERT_EQ(keys.size(), kCatalogKeyCount);
  // Needs at least two segments joined by dots: "key.quit" passes, while "quit" and "key." do not.
  const std::regex shape("[A-Za-z0-9_-]+(\\.[A-Za-z0-9_-]+)+");
  std::set<std::string_view> seen;
  for (std::string_view key : keys) {
    EXPECT_TRUE(std::regex_match(std::string(key), shape)) << key;
    EXPECT_TRUE(seen.insert(key).second) << "repeated key " << key;
  }
  EXPECT_EQ(keys.front(), "kubeconfig.title");
  EXPECT_EQ(keys.back(), "report.pending");
}

// Vector equality compares positions too, so reordering the locales fails here just as adding or
// removing one does.
TEST(CatalogLocales, AreTheSixInSwitchingOrder) {
  EXPECT_EQ(Locales(), (std::vector<Locale>{"en", "zh-CN", "zh-TW", "ja", "fr", "de"}));
}

TEST(CatalogContent, EveryLocaleHasExactlyTheEnglishKeys) {
  const CatalogTable* english = ProcessCatalog().Find("en");
  ASSERT_NE(english, nullptr);
  ASSERT_EQ(english->size(), kCatalogKeyCount);
  // The check runs in both directions: the first inner loop finds keys a locale lacks, the second
  // finds keys English does not have. Comparing sizes alone would miss one missing key offset by
  // one extra key.
  for (const Locale& locale : Locales()) {
    const CatalogTable* table = ProcessCatalog().Find(locale);
    ASSERT_NE(table, nullptr) << locale;
    for (const auto& [key, text] : *english) {
      EXPECT_TRUE(table->contains(key)) << locale << " lacks " << key;
    }
    for (const auto& [key, text] : *table) {
      EXPECT_TRUE(english->contains(key)) << locale << " has the unknown key " << key;
    }
  }
}

TEST(CatalogContent, TranslationsKeepPlaceholdersLineBreaksAndTerms) {
  const std::vector<std::string> terms = {"tessary",      "ServiceAccount", "Role",
                                          "ClusterRole",  "RoleBinding",    "ClusterRoleBinding",
                                          "TokenRequest", "kubeconfig",     "UID"};
  const CatalogTable& english = *ProcessCatalog().Find("en");
  for (const Locale& locale : Locales()) {
    const CatalogTable& table = *ProcessCatalog().Find(locale);
    for (const auto& [key, source] : english) {
      const auto it = table.find(key);
      if (it == table.end()) {
        continue;  // reported by EveryLocaleHasExactlyTheEnglishKeys
      }
      const std::string& text = it->second;
      EXPECT_EQ(Placeholders(text), Placeholders(source)) << locale << " " << key << ": " << text;
      // Counting bytes is enough, because in UTF-8 the newline byte never occurs inside a
      // multi-byte character.
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(source.begin(), source.end(), '\n'))
          << locale << " " << key << ": line breaks differ";
      EXPECT_FALSE(text.empty()) << locale << " " << key;
      for (const std::string& term : terms) {
        // A term is demanded only where the English text has it as a whole word. A source that
        // says only "ClusterRoleBinding" requires that term, not "Role", "ClusterRole" or
        // "RoleBinding" as well.
        if (HasWord(source, term)) {
          EXPECT_TRUE(HasWord(text, term)) << locale << " " << key << " must keep " << term << ": " << text;
        }
      }
    }
  }
}

TEST(CatalogContent, SimplifiedChineseIsATranslation) {
  // Catches a table that was copied from English instead of translated.
  const std::vector<std::string> keys = {"kubeconfig.title", "key.quit", "result.revoked", "hint.duration",
                                         "error.duration"};
  for (const std::string& key : keys) {
    EXPECT_NE(Text("zh-CN", key), Text("en", key)) << key;
  }
}

}  // namespace
}  // namespace tessary::i18n
