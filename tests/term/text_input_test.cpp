/*
 * Drives a TextInput with made-up key presses and pastes, then checks its value, cursor position
 * and rendered view. One helper maps readable names to keys, the other turns a string into one
 * press per character, and both feed Update. Positions count grapheme clusters while view widths
 * count terminal cells, so the expected numbers differ for combined and wide characters. Update
 * and the setters act on the same value and cursor, so the order of calls within a test matters.
 */
#include "term/text_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/events.h"
#include "term/key.h"
#include "term/width.h"

namespace tessary::term {
namespace {

// The table is built once, on the first call, and searched by exact name, so "ctrl+w" matches but
// another spelling of it does not.
Key K(const std::string& name) {
  static const std::vector<std::pair<std::string, Key>> kNamed = {
      {"left", SpecialKey(keys::kLeft)},
      {"right", SpecialKey(keys::kRight)},
      {"home", SpecialKey(keys::kHome)},
      {"end", SpecialKey(keys::kEnd)},
      {"backspace", SpecialKey(keys::kBackspace)},
      {"delete", SpecialKey(keys::kDelete)},
      {"enter", SpecialKey(keys::kEnter)},
      {"tab", SpecialKey(keys::kTab)},
      {"esc", SpecialKey(keys::kEscape)},
      {"up", SpecialKey(keys::kUp)},
      {"space", Key{" ", keys::kSpace, kModNone}},
      {"ctrl+w", SpecialKey('w', kModCtrl)},
      {"ctrl+u", SpecialKey('u', kModCtrl)},
      {"ctrl+k", SpecialKey('k', kModCtrl)},
      {"ctrl+a", SpecialKey('a', kModCtrl)},
      {"ctrl+e", SpecialKey('e', kModCtrl)},
      {"ctrl+space", SpecialKey(keys::kSpace, kModCtrl)},
      {"alt+b", SpecialKey('b', kModAlt)},
      {"alt+f", SpecialKey('f', kModAlt)},
      {"alt+d", SpecialKey('d', kModAlt)},
      {"alt+backspace", SpecialKey(keys::kBackspace, kModAlt)},
  };
  for (const auto& [n, k] : kNamed) {
    if (n == name) {
      return k;
    }
  }
  // ADD_FAILURE marks the test failed but lets it run on. An ASSERT macro would not compile here,
  // because it needs a function returning void. The empty key returned next just lets the caller
  // finish.
  ADD_FAILURE() << "unknown key " << name;
  return {};
}

// Types each character of text as its own key press.
void Type(TextInput& input, const std::string& text) {
  // The loop has no step of its own because characters differ in length; len moves i forward.
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the UTF-8 sequence: 0xC3 starts the 2 bytes of "é", 0xE6
    // the 3 bytes of "日", 0xF0 a 4-byte emoji. The text must be valid UTF-8, since a stray
    // continuation byte would count as a character of 1 byte.
    len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    Key key;
    key.text = text.substr(i, len);
    // For a character of several bytes this is just the lead byte, so the inserted text has to
    // come from key.text.
    key.code = b;
    (void)input.Update(key);
    i += len;
  }
}

TEST(TextInputTest, Editing) {
  struct Step {
    std::string type;               // typed first
    std::vector<std::string> keys;  // then pressed
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
    std::string want;
    // Counted in clusters, not bytes: "héllo" is 6 bytes long but ends at 5.
    int want_cursor;
  };
  // In the word-left case the cursor goes from 11 to 8 to 4, and alt+d then removes "bar" but
  // neither blank, leaving "foo  baz". The family emoji arrives as five presses, three people and
  // two joiners, yet one backspace must remove it whole.
  const std::vector<Case> cases = {
      {"typing", {{"héllo", {}}}, "héllo", 5},
      {"backspace in the middle", {{"héllo", {"left", "left", "backspace"}}}, "hélo", 2},
      {"insert in the middle", {{"ac", {"left"}}, {"b", {}}}, "abc", 2},
      {"home and delete", {{"abc", {"home", "delete"}}}, "bc", 0},
      {"emacs ends", {{"abc", {"ctrl+a"}}, {"x", {"ctrl+e"}}, {"y", {}}}, "xabcy", 5},
      {"delete word backward", {{"foo bar baz", {"ctrl+w"}}}, "foo bar ", 8},
      {"delete word backward over blanks", {{"foo bar  ", {"alt+backspace"}}}, "foo ", 4},
      {"word left then delete word forward", {{"foo bar baz", {"alt+b", "alt+b", "alt+d"}}}, "foo  baz", 4},
      {"word right", {{"foo bar", {"home", "alt+f"}}, {"!", {}}}, "foo! bar", 4},
      {"ctrl+u deletes before the cursor", {{"abcdef", {"left", "left", "ctrl+u"}}}, "ef", 0},
      {"ctrl+k deletes after the cursor", {{"abcdef", {"left", "left", "ctrl+k"}}}, "abcd", 4},
      {"emoji cluster deleted whole", {{"a👨‍👩‍👧b", {"left", "backspace"}}}, "ab", 1},
      {"combining mark joins its base", {{"e\u0301", {}}}, "e\u0301", 1},
      {"cursor stops at the ends", {{"ab", {"right", "right", "home", "left", "backspace"}}}, "ab", 0},
      {"space types a blank", {{"a", {"space"}}, {"b", {}}}, "a b", 3},
      {"keys that type nothing", {{"a", {"enter", "tab", "esc", "up", "ctrl+space"}}}, "a", 1},
  };
  for (const Case& c : cases) {
    // A new input for each case keeps value and cursor from leaking into the next one; the steps
    // of one case share it.
    TextInput input;
    for (const Step& s : c.steps) {
      Type(input, s.type);
      for (const std::string& k : s.keys) {
        (void)input.Update(K(k));
      }
    }
    EXPECT_EQ(input.Value(), c.want) << c.name;
    EXPECT_EQ(input.Position(), c.want_cursor) << c.name;
  }
}

TEST(TextInputTest, ControlCharactersNeverGetIn) {
  TextInput input;
  Key crafted;
  // The literal is split because a hex escape takes as many hex digits as follow, so "\x07b" would
  // be read as one escape and the "b" lost.
  crafted.text =
      "a\x1b[2J\x07"
      "b";
  crafted.code = 'a';
  (void)input.Update(crafted);
  (void)input.Update(Paste{"x\x1b]0;title\x07y\nz\tw\r\n"});
  // The key adds "ab" and the paste "xy z w ". The title sequence goes as a whole, text included,
  // while the newline, the tab and the final CR LF pair turn into one blank apiece.
  EXPECT_EQ(input.Value(), "abxy z w ");

  Key alt_x = SpecialKey('x', kModAlt);
  (void)input.Update(alt_x);
  EXPECT_EQ(input.Value(), "abxy z w ") << "chords type nothing";

  // U+009B is the one-character form of ESC [, so the "2J" after it has to go as well. Unlike in
  // the paste above, the newline here leaves no blank.
  input.SetValue("ns\x1b[31m-1\n\u009b2J");
  EXPECT_EQ(input.Value(), "ns-1");
  EXPECT_EQ(input.Position(), 4);
}

TEST(TextInputTest, CharacterLimit) {
  TextInput input;
  EXPECT_EQ(input.CharLimit(), 4096);
  input.SetValue(std::string(5000, 'x'));
  EXPECT_EQ(input.Value().size(), 4096u);
  Type(input, "y");
  EXPECT_EQ(input.Value().size(), 4096u) << "a full input takes no more";

  // "日" takes 3 bytes in UTF-8, so a limit wrongly counted in bytes would stop at a third of the
  // expected size.
  std::string han;
  for (int i = 0; i < 5000; ++i) {
    han += "日";
  }
  input.Reset();
  (void)input.Update(Paste{han});
  EXPECT_EQ(input.Value().size(), 4096u * 3) << "the limit counts characters, not bytes";

  TextInput small;
  // With "abc" in place there is room for 2 more, so pasting "1234" at the start inserts "12" and
  // leaves the cursor behind it. The tail is not pushed out to make room.
  small.SetCharLimit(5);
  Type(small, "abc");
  (void)small.Update(K("home"));
  (void)small.Update(Paste{"1234"});
  EXPECT_EQ(small.Value(), "12abc");
  EXPECT_EQ(small.Position(), 2);
}

TEST(TextInputTest, ScrollsByCellsToKeepTheCursorVisible) {
  // At the end of the text the cursor is a blank in reverse video, which takes a cell of its own.
  const std::string cursor_blank = "\x1b[7m \x1b[0m";
  TextInput input;
  input.SetPrompt("> ");
  input.SetWidth(5);
  Type(input, "abcdefgh");
  // The width excludes the prompt. Of the 5 cells the cursor blank takes one, leaving 4 for
  // "efgh".
  EXPECT_EQ(input.View(), "> efgh" + cursor_blank);
  (void)input.Update(K("home"));
  // On a character the cursor highlights that character and needs no extra cell, so five letters
  // fit.
  EXPECT_EQ(input.View(), "> \x1b[7ma\x1b[0mbcde");
  (void)input.Update(K("end"));
  for (int i = 0; i < 3; ++i) {
    (void)input.Update(K("backspace"));
  }
  EXPECT_EQ(input.View(), "> bcde" + cursor_blank) << "room freed on the right shows more on the left";

  TextInput wide;
  wide.SetWidth(5);
  Type(wide, "中文字");
  // Two wide characters take 4 cells and the cursor blank the fifth.
  EXPECT_EQ(wide.View(), "文字" + cursor_blank);
  (void)wide.Update(K("left"));
  (void)wide.Update(K("left"));
  (void)wide.Update(K("left"));
  // "中文" fills 4 of 5 cells and "字" needs 2, so the last cell is padded with a blank.
  EXPECT_EQ(wide.View(), "\x1b[7m中\x1b[0m文 ") << "a wide character that does not fit is not cut";
}

TEST(TextInputTest, ViewIsAlwaysPromptPlusWidth) {
  const std::vector<std::string> values = {
      "", "a", "abcdefghijklmnop", "中文字符串很长", "e\u0301e\u0301", "👨‍👩‍👧x"};
  for (const std::string& v : values) {
    // Width 1 is narrower than a single wide character, so the view has to fill the cell without
    // one.
    for (int width : {1, 2, 3, 6}) {
      TextInput input;
      input.SetPrompt("› ");
      input.SetPlaceholder("Type to search or enter a name…");
      input.SetWidth(width);
      input.SetValue(v);
      // The bound is the size in bytes, which exceeds the number of clusters for non-ASCII values,
      // so positions past the end are tried too.
      for (int pos = 0; pos <= static_cast<int>(v.size()); ++pos) {
        input.SetCursor(pos);
        // The 2 is the prompt "› ", one cell for the mark and one for the blank.
        EXPECT_EQ(StringWidth(input.View()), 2 + width) << v << " width " << width << " pos " << pos;
      }
    }
  }
}

TEST(TextInputTest, PlaceholderAndFocus) {
  TextInput input;
  input.SetPlaceholder("Type…");
  input.SetWidth(8);
  // The placeholder takes 5 cells and 3 blanks fill the width of 8. With no value, the cursor sits
  // on the placeholder's first letter.
  EXPECT_EQ(input.View(), "\x1b[7mT\x1b[0mype…   ");
  input.Blur();
  EXPECT_EQ(input.View(), "Type…   ");
  Type(input, "x");
  EXPECT_EQ(input.Value(), "") << "a blurred input takes no keys";
  input.Focus();
  input.SetPlaceholderStyle(Style().Foreground("#A0AFBA"));
  // The color covers the placeholder after the cursor cell, but neither that cell nor the padding.
  // Hex A0, AF, BA is 160, 175, 186 in decimal.
  EXPECT_EQ(input.View(), "\x1b[7mT\x1b[0m\x1b[38;2;160;175;186mype…\x1b[0m   ");
}

}  // namespace
}  // namespace tessary::term
