// Typography and wording that readers of each language expect, checked over
// every text of the shipped catalogs so that a new or edited text cannot drift.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "i18n/catalog.h"

namespace tessary::i18n {
namespace {

// Takes two bytes in UTF-8, so it is compared as a string with starts_with and ends_with and
// cannot be tested as a single char.
constexpr std::string_view kNoBreakSpace = "\u00A0";

// A missing table is recorded as a failure and replaced by an empty one, so callers loop zero
// times instead of dereferencing null. The empty table is static because a reference to it is
// returned.
const CatalogTable& Table(std::string_view locale) {
  const CatalogTable* table = ProcessCatalog().Find(locale);
  EXPECT_NE(table, nullptr) << locale;
  static const CatalogTable empty;
  return table == nullptr ? empty : *table;
}

// A text of "! ..." starts with the warning marker that the UI swaps for its
// icon; that "!" is not sentence punctuation.
bool IsWarningMarker(std::string_view text, std::size_t at) { return at == 0 && text.starts_with("! "); }

// Scanning bytes is enough to find the four marks, since no byte of a multi-byte UTF-8 character
// equals an ASCII one. A mark at the very start has nothing before it and fails, unless it is the
// warning marker.
TEST(CatalogTypography, FrenchPutsANoBreakSpaceBeforeHighPunctuationAndInsideGuillemets) {
  for (const auto& [key, text] : Table("fr")) {
    const std::string_view view = text;
    for (std::size_t at = 0; at < view.size(); ++at) {
      const char c = view[at];
      if ((c == ':' || c == ';' || c == '?' || c == '!') && !IsWarningMarker(view, at)) {
        EXPECT_TRUE(view.substr(0, at).ends_with(kNoBreakSpace))
            << key << ": no U+00A0 before '" << c << "' in " << text;
      }
    }
    for (auto at = view.find("«"); at != std::string_view::npos; at = view.find("«", at + 1)) {
      EXPECT_TRUE(view.substr(at + std::string_view("«").size()).starts_with(kNoBreakSpace))
          << key << ": " << text;
    }
    for (auto at = view.find("»"); at != std::string_view::npos; at = view.find("»", at + 1)) {
      EXPECT_TRUE(view.substr(0, at).ends_with(kNoBreakSpace)) << key << ": " << text;
    }
  }
}

TEST(CatalogTypography, GermanNamesKeysAsGermanKeyboardsLabelThem) {
  for (const auto& [key, text] : Table("de")) {
    for (std::string_view english : {"Ctrl", "PgUp", "PgDn"}) {
      EXPECT_EQ(text.find(english), std::string::npos)
          << key << " says " << english << " where German keyboards say Strg, Bild↑, Bild↓: " << text;
    }
  }
}

// Turns UTF-8 into code points so that the neighbours of a character can be reached by index. For
// "出" (E5 87 BA) the lead byte gives extra = 2 and the mask 0x0F leaves 5; the next two bytes add
// six bits each, giving 0x147 and then 0x51FA.
std::u32string Decode(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    // The bound on i + k keeps a sequence cut off at the end of the text from being read past it.
    for (int k = 1; k <= extra && i + k < text.size(); ++k) {
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

// The ranges cover CJK punctuation and kana, the ideographs, and the full-width forms. Full-width
// punctuation therefore counts as CJK too, and a half-width mark beside "：" is reported like one
// beside a character.
bool IsCjk(char32_t cp) {
  return (cp >= 0x3000 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x9FFF) || (cp >= 0xFF00 && cp <= 0xFFEF);
}

TEST(CatalogTypography, ChineseAndJapaneseUseFullWidthPunctuationBesideTheirOwnScript) {
  // Half-width forms stay right between Latin words, keys and placeholders
  // ("F1 / Esc", "Ctrl+R", "%s (x)"); next to a CJK character they are wrong.
  const std::u32string half_width = U":;,!?()";
  const std::u32string full_width_closing = U"，。：；！？、）」』";
  const std::u32string full_width_opening = U"（「『";
  for (std::string_view locale : {"zh-CN", "zh-TW", "ja"}) {
    for (const auto& [key, text] : Table(locale)) {
      const std::u32string cps = Decode(text);
      for (std::size_t at = 0; at < cps.size(); ++at) {
        // Here the index counts code points while IsWarningMarker expects a byte offset. The two
        // agree because only position 0 can be a marker.
        if (half_width.find(cps[at]) != std::u32string::npos && !IsWarningMarker(text, at)) {
          // One space is looked through, so inserting a space does not hide the mismatch. In "退出
          // (x)" the "(" is at 3, a space is at 2 and "出" is at 1, so the text fails. The at > 1
          // test keeps the second look back inside the string.
          const bool cjk_before =
              at > 0 && (IsCjk(cps[at - 1]) || (cps[at - 1] == U' ' && at > 1 && IsCjk(cps[at - 2])));
          const bool cjk_after =
              at + 1 < cps.size() &&
              (IsCjk(cps[at + 1]) || (cps[at + 1] == U' ' && at + 2 < cps.size() && IsCjk(cps[at + 2])));
          EXPECT_FALSE(cjk_before || cjk_after)
              << locale << " " << key << ": half-width punctuation in " << text;
        }
        // Full-width marks carry their own spacing, so a space after a closing one or before an
        // opening one is refused. The bounds tests let a space at either end of the text pass.
        if (cps[at] == U' ') {
          EXPECT_FALSE(at > 0 && full_width_closing.find(cps[at - 1]) != std::u32string::npos)
              << locale << " " << key << ": space after full-width punctuation in " << text;
          EXPECT_FALSE(at + 1 < cps.size() && full_width_opening.find(cps[at + 1]) != std::u32string::npos)
              << locale << " " << key << ": space before full-width punctuation in " << text;
        }
      }
    }
  }
}

// The search resumes one byte after each hit, so overlapping occurrences would be counted
// separately. The caller only compares the result with zero.
std::size_t Count(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    ++n;
  }
  return n;
}

TEST(CatalogTerminology, EachLanguageKeepsOneWordPerConcept) {
  struct Case {
    std::string_view locale;
    std::string_view avoided;
    std::string_view used;  // the one word for the concept, for the failure message
  };
  const std::vector<Case> cases = {
      {"de", "Anmeldedaten", "Zugangsdaten"},
      {"de", "ERZEUGT", "AUSGESTELLT"},
      {"zh-CN", "分配", "授权"},
      {"zh-TW", "指派", "授權"},
      {"ja", "割り当て", "権限付与"},
  };
  // The avoided word is matched anywhere, even inside a longer compound, and case matters:
  // "ERZEUGT" does not catch "erzeugt".
  for (const Case& c : cases) {
    for (const auto& [key, text] : Table(c.locale)) {
      EXPECT_EQ(Count(text, c.avoided), 0u)
          << c.locale << " " << key << " says " << c.avoided << " for " << c.used;
    }
  }
  // Japanese names a grant 権限付与; a bare 付与 is only right as the verb (付与する).
  const std::string_view grant = "付与";
  for (const auto& [key, text] : Table("ja")) {
    const std::string_view view = text;
    // Each occurrence is judged by its direct neighbours. "権限付与" passes as the noun, "付与する" and
    // "付与します" pass as the verb, and 付与 at the end of a text with no 権限 before it fails because the
    // rest is empty.
    for (auto at = view.find(grant); at != std::string_view::npos; at = view.find(grant, at + 1)) {
      const std::string_view rest = view.substr(at + grant.size());
      const bool noun = view.substr(0, at).ends_with("権限");
      const bool verb = rest.starts_with("す") || rest.starts_with("し");
      EXPECT_TRUE(noun || verb) << "ja " << key << ": bare 付与 for 権限付与 in " << text;
    }
  }
}

}  // namespace
}  // namespace tessary::i18n
