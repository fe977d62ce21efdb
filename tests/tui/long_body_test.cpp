#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "i18n/catalog.h"
#include "term/viewport.h"
#include "term/width.h"
#include "tui/blocks.h"
#include "tui/body.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testutil::Feed;
using testutil::Lines;
using testutil::Named;
using testutil::Plain;

// "line 00042 ": the number a message line starts with.
std::string Number(int i) {
  const std::string digits = std::to_string(i);
  return "line " + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits + " ";
}

// Lines numbered 00000 … count − 1, each `extra` appended.
std::string Numbered(int count, const std::string& extra) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    out += Number(i) + extra + "\n";
  }
  return out;
}

// A body built piece by piece reads exactly as the text it stands for, long
// texts (kept in the cache) and short ones, with wide characters, combining
// marks, styling, trailing line breaks and lines too wide for the box.
TEST(BodyTest, ReadsAsItsText) {
  const Theme t = Colors(true);
  const term::Style warning = term::Style().Foreground(t.warning);
  struct Case {
    std::string name;
    std::string head;
    std::string text;
    int width;
    std::optional<term::Style> style;
    std::string tail;
  };
  const std::string cjk = Numbered(3000, "RoleBinding 已创建 · créé e\u0301\u0301 ok");
  const std::vector<Case> cases = {
      {"long plain", "Title\n\n", Numbered(2000, "created"), 94, std::nullopt, "\n\n[ Enter ] Home\n"},
      {"long wide and combining", "Title\n\n", cjk, 40, std::nullopt, "\n"},
      {"long styled", "", cjk, 60, warning, "\n\nnext"},
      {"after text on the same line", "lead ", Numbered(2000, "x"), 70, std::nullopt, ""},
      {"styled after text", "lead ", "short message", 30, warning, "\n"},
      {"short", "Title\n\n", "a\tb\nc", 20, std::nullopt, "\n\n"},
      {"narrow wide characters", "", std::string(20000, 'a') + "已创建已创建", 1, std::nullopt, ""},
      {"empty", "", "", 30, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    for (const int boxWidth : {c.width + 6, c.width + 2}) {
      Body b(c.head);
      b.AppendWrapped(c.text, c.width, c.style);
      b.Append(c.tail);
      const std::string w = Wrapped(c.text, c.width);
      const std::string text = c.head + (c.style ? c.style->Render(w) : w) + c.tail;
      EXPECT_EQ(b.Text(), text) << c.name;
      const int lines = b.Lines();
      EXPECT_EQ(lines, term::BlockHeight(text)) << c.name;
      const Body boxed = std::move(b).Boxed(boxWidth, true, t);
      EXPECT_EQ(boxed.Text(), Box(text, boxWidth, true, t)) << c.name << " in a box " << boxWidth;
      EXPECT_EQ(boxed.Lines(), term::BlockHeight(boxed.Text())) << c.name;
    }
  }
}

TEST(BodyTest, AppendingToABoxedBodyGoesOnFromItsText) {
  const Theme t = Colors(false);
  Body b("one\n");
  b.AppendWrapped(Numbered(1000, "y"), 30);
  Body boxed = std::move(b).Boxed(40, false, t);
  const std::string before = boxed.Text();
  boxed.Append(" after\nlast");
  EXPECT_EQ(boxed.Text(), before + " after\nlast");
}

// The body rows of a rendered frame: the h lines after the first rule, the
// blanks left of the frame taken off and trailing blanks dropped.
std::vector<std::string> BodyRows(const Model& m) {
  const auto [c, h] = m.ContentSize();
  const std::vector<std::string> lines = Lines(m.View());
  std::string separator;
  for (int i = 0; i < c; ++i) {
    separator += "─";
  }
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Only blanks are left of the frame, so the byte offset is the column.
    const std::size_t column = lines[i].find(separator);
    if (column != std::string::npos) {
      for (std::size_t k = i + 1; k < lines.size() && static_cast<int>(rows.size()) < h; ++k) {
        std::string row = lines[k].substr(column);
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
      }
      break;
    }
  }
  return rows;
}

// The same rows cut from the whole body text, as frames were made before the
// body was drawn by its window.
std::vector<std::string> WholeBodyRows(const Model& m) {
  const auto [c, h] = m.ContentSize();
  term::Viewport v(c, h);
  v.SetContent(m.BodyView(c, h).Text());
  v.SetYOffset(m.scroll);
  std::vector<std::string> rows = Lines(v.View());
  for (std::string& row : rows) {
    row.erase(row.find_last_not_of(' ') + 1);
  }
  return rows;
}

// The number of the first message line in the rows, or -1.
int FirstNumber(const std::vector<std::string>& rows) {
  for (const std::string& row : rows) {
    const std::size_t at = row.find("line ");
    if (at != std::string::npos && at + 10 <= row.size()) {
      return std::stoi(row.substr(at + 5, 5));
    }
  }
  return -1;
}

Model LongResult(int width, int height, const std::string& message) {
  Model m = Feed(NewWithLocale("", "en"), term::WindowSize{width, height});
  m.screen = Screen::kResult;
  m.SetPlainMessage(message);
  return m;
}

// Body lines above the message: the box's top and padding, the title and an
// empty line.
constexpr int kAbove = 4;

TEST(LongBodyTest, ScrollShowsTheRightLines) {
  const int total = 10000;
  Model m = LongResult(200, 60, Numbered(total, "RoleBinding team 已创建 · created"));
  const int h = m.ContentSize().second;
  const int last = m.BodyView(m.ContentSize().first, h).Lines() - h;
  struct Case {
    const char* name;
    int scroll;
    int first;  // number of the first message line shown
  };
  for (const Case& c : std::vector<Case>{{"top", 0, 0},
                                         {"middle", 5000, 5000 - kAbove},
                                         {"end", last, last - kAbove},
                                         {"past the end", last + 500, last - kAbove},
                                         {"far past the end", 1 << 30, last - kAbove}}) {
    m.scroll = c.scroll;
    const std::vector<std::string> rows = BodyRows(m);
    ASSERT_EQ(static_cast<int>(rows.size()), h) << c.name;
    EXPECT_EQ(FirstNumber(rows), c.first) << c.name;
    EXPECT_EQ(rows, WholeBodyRows(m)) << c.name;
  }
  m.scroll = last;
  EXPECT_THAT(Plain(m.View()), HasSubstr(Number(total - 1))) << "the end shows the last line";
  EXPECT_THAT(Plain(m.View()), HasSubstr("╰")) << "and the box's bottom";
}

TEST(LongBodyTest, PageKeysStopAtTheEnd) {
  Model m = LongResult(200, 60, Numbered(10000, "x"));
  const auto [c, h] = m.ContentSize();
  const int last = m.BodyView(c, h).Lines() - h;
  for (int i = 0; i < 1000 && m.scroll < last; ++i) {
    m = Feed(m, Named("pgdown"));
  }
  EXPECT_EQ(m.scroll, last);
  m = Feed(m, Named("pgdown"));
  EXPECT_EQ(m.scroll, last);
  EXPECT_THAT(Plain(m.View()), HasSubstr(Number(9999)));
}

TEST(LongBodyTest, ResizeRewrapsAndKeepsTheWindowRight) {
  // Lines of 99 cells: one row each in the 138 cells inside the box at 200
  // columns, two in the 70 at 80 columns.
  const std::string tailWord = "tail-end";
  std::string words;
  for (int i = 0; i < 8; ++i) {
    words += "wwwwwwwww ";
  }
  Model m = LongResult(200, 60, Numbered(3000, words + tailWord));
  m.scroll = 2000;
  const std::vector<std::string> wide = BodyRows(m);
  EXPECT_EQ(FirstNumber(wide), 2000 - kAbove);
  EXPECT_THAT(wide[10], HasSubstr(tailWord));

  struct Case {
    const char* name;
    int width, height;
  };
  for (const Case& c : std::vector<Case>{{"narrower", 80, 60},
                                         {"shorter", 80, 30},
                                         {"taller", 80, 90},
                                         {"wide again", 200, 40},
                                         {"wider", 260, 70}}) {
    m = Feed(m, term::WindowSize{c.width, c.height});
    m.scroll = 2000;
    const auto [cw, ch] = m.ContentSize();
    const std::vector<std::string> rows = BodyRows(m);
    ASSERT_EQ(static_cast<int>(rows.size()), ch) << c.name;
    EXPECT_EQ(rows, WholeBodyRows(m)) << c.name;
    for (const std::string& row : rows) {
      EXPECT_LE(term::StringWidth(row), cw) << c.name;
    }
    // Rewrapped at 80 columns, every line takes two rows and its last word
    // is on the second: a window of the old wrapping would cut it off.
    int tails = 0;
    for (const std::string& row : rows) {
      tails += row.find(tailWord) != std::string::npos ? 1 : 0;
    }
    const int expected = cw < 120 ? ch / 2 : ch;
    EXPECT_GE(tails, expected - 1) << c.name;
  }
}

TEST(LongBodyTest, LanguageSwitchShowsTheNewLanguage) {
  Model m = Feed(NewWithLocale("", "en"), term::WindowSize{200, 60});
  m.screen = Screen::kResult;
  m.SetMessage([](const Model& at) {
    std::string out;
    for (int i = 0; i < 5000; ++i) {
      out += Number(i) + at.Text("result.success") + "\n";
    }
    return out;
  });
  for (int i = 0; i < static_cast<int>(i18n::Locales().size()); ++i) {
    m.scroll = 3000;
    const std::string shown = i18n::Text(m.locale, "result.success");
    const std::vector<std::string> rows = BodyRows(m);
    EXPECT_EQ(FirstNumber(rows), 3000 - kAbove) << m.locale;
    EXPECT_THAT(rows[20], HasSubstr(shown)) << m.locale;
    EXPECT_EQ(rows, WholeBodyRows(m)) << m.locale;
    const i18n::Locale before = m.locale;
    m = Feed(m, Named("f2"));
    ASSERT_NE(m.locale, before);
    m.scroll = 3000;
    const std::string next = i18n::Text(m.locale, "result.success");
    if (next != shown) {
      EXPECT_THAT(BodyRows(m)[20], Not(HasSubstr(shown))) << before << " → " << m.locale;
    }
  }
}

TEST(LongBodyTest, WideAndCombiningCharactersStayInTheirCells) {
  // Han text without blanks is broken between characters; combining marks
  // take no cell and stay with their letter.
  Model m = LongResult(120, 40,
                       Numbered(4000, std::string(30, 'x') + " " +
                                          "已创建角色绑定已创建角色绑定已创建角色绑定已创建角色绑定已创建角色"
                                          "绑定已创建角色绑定已创建角色绑定 e\u0301te\u0301 fin"));
  for (const int scroll : {0, 1234, 9000, 100000}) {
    m.scroll = scroll;
    const auto [c, h] = m.ContentSize();
    const std::vector<std::string> rows = BodyRows(m);
    ASSERT_EQ(static_cast<int>(rows.size()), h);
    EXPECT_EQ(rows, WholeBodyRows(m)) << scroll;
    for (const std::string& row : rows) {
      EXPECT_LE(term::StringWidth(row), c) << row;
      if (row.find("│") == 0) {
        EXPECT_EQ(term::StringWidth(row), c) << "the right edge stays in line: " << row;
      }
    }
  }
}

// Every screen with a long text goes through the same window: the summary's
// message and a long plan.
TEST(LongBodyTest, OtherLongBodiesAreWindowed) {
  Model m = Feed(NewWithLocale("", "en"), term::WindowSize{160, 50});
  m.screen = Screen::kSummary;
  m.action = Action::kRevoke;
  m.SetPlainMessage(Numbered(6000, "warning"));
  m.scroll = 4000;
  const std::vector<std::string> rows = BodyRows(m);
  EXPECT_EQ(FirstNumber(rows), 4000 - 2);
  EXPECT_EQ(rows, WholeBodyRows(m));
}

}  // namespace
}  // namespace tessary::tui
