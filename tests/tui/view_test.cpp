/*
 * Checks what the terminal interface draws by putting a Model into a known state and comparing the
 * output with exact strings, widths and line counts. A model starts from NewWithLocale and gets
 * its window size through Feed. Later states come from key messages, such as "3" for the deletion
 * workflow, or from fields like screen, busy and message set directly. Whole frames are read
 * through View; parts come from calls such as Footer, HomeView and WorkflowLines, which take their
 * own width, so a limit can be tested without a resize. Plain text is compared for wording, raw
 * output for escape sequences and colours.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "i18n/catalog.h"
#include "term/width.h"
#include "tui/blocks.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testutil::Feed;
using testutil::Lines;
using testutil::Named;
using testutil::Plain;
using testutil::Trimmed;

// The size arrives as a message through Feed instead of being written into the model. No key
// follows, so the returned model is still on the home screen.
Model Sized(int width, int height, const std::string& locale = "en") {
  return Feed(NewWithLocale("", locale), term::WindowSize{width, height});
}

// The search resumes one byte after each hit, so overlapping matches count: "aa" occurs twice in
// "aaa". For a multi-byte needle such as "╭" the resumed search starts inside the character, which
// is harmless because a UTF-8 continuation byte cannot match a lead byte. An empty needle matches
// at every position and gives the text length plus one.
int CountOf(const std::string& text, std::string_view needle) {
  int n = 0;
  for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) {
    ++n;
  }
  return n;
}

TEST(SmallTerminalTest, OnlyTheNoticeBelowFiftyByEighteen) {
  // Each size breaks just one limit: 49 is one column short with ample height, and 17 is one row
  // short with ample width. Either alone must bring up the notice, while 50 × 18 below is the
  // smallest size that gets the normal frame.
  for (auto [w, h] : std::vector<std::pair<int, int>>{{49, 40}, {120, 17}}) {
    const std::string view = Plain(Sized(w, h).View());
    EXPECT_THAT(Trimmed(view), ElementsAre("tessary", "", "Expand the terminal to at least 50 × 18.", "",
                                           "Ctrl+C to quit.", "F2 en"))
        << w << "x" << h;
  }
  EXPECT_THAT(Plain(Sized(50, 18).View()), HasSubstr("─"));
  EXPECT_THAT(Plain(Sized(50, 18).View()), Not(HasSubstr("Expand the terminal")));
}

TEST(SmallTerminalTest, CutToTheScreenInEveryLanguage) {
  for (const std::string& l : i18n::Locales()) {
    // At 12 × 3 the notice, six lines in the test above, has to be cut both ways. Width is
    // measured in terminal cells rather than bytes, since translations contain characters that
    // take several bytes or two cells.
    const Model m = Sized(12, 3, l);
    const std::vector<std::string> lines = Lines(m.View());
    EXPECT_EQ(lines.size(), 3u) << l;
    for (const std::string& line : lines) {
      EXPECT_LE(term::StringWidth(line), 12) << l;
    }
  }
  EXPECT_THAT(Plain(Sized(30, 17, "zh-CN").View()), HasSubstr("请将终端"));
}

TEST(FrameTest, HeaderFooterAndSeparatorsOnHome) {
  const std::vector<std::string> lines = Lines(Sized(100, 30).View());
  ASSERT_EQ(lines.size(), 30u);
  EXPECT_EQ(lines[0], std::string(100, ' '));
  const std::string left = "   t  tessary  F2 en";
  const std::string right = "◉ current context";
  // The frame keeps a margin of two columns on each side, leaving 96 of 100. The left text is 20
  // cells including its margin, so 18 count against the 96, and the right text is 17. The gap is
  // therefore 61 spaces, and 20 + 61 + 17 + 2 gives 100.
  EXPECT_EQ(lines[1], left + std::string(96 - 18 - 17, ' ') + right + "  ");
  EXPECT_EQ(lines[2], "  " + Rule(96) + "  ");
  // The footer sits right under the lower separator.
  int lower = -1;
  for (int i = 3; i < 30; ++i) {
    if (lines[static_cast<std::size_t>(i)] == "  " + Rule(96) + "  ") {
      lower = i;
    }
  }
  ASSERT_GT(lower, 3);
  std::string footer = lines[static_cast<std::size_t>(lower + 1)];
  // Removes the padding that fills the row. On a row of spaces only, the search returns npos,
  // adding one wraps to 0, and the whole string is erased.
  footer.erase(footer.find_last_not_of(' ') + 1);
  EXPECT_EQ(footer, "  ↑↓ navigate   enter continue   q quit");
}

// The frame must be an exact rectangle: h lines, each exactly w cells, with short lines padded and
// long ones cut. The sizes run from the smallest accepted one, 50 × 18, to 200 × 60, and 104 and
// 109 fall on the two sides of the switch between stacked and side-by-side home cards.
TEST(FrameTest, EveryLineFitsInEveryLanguageSizeAndTheme) {
  const std::vector<std::pair<int, int>> sizes = {{50, 18}, {80, 24}, {104, 40}, {109, 30}, {200, 60}};
  for (const std::string& l : i18n::Locales()) {
    for (auto [w, h] : sizes) {
      for (bool dark : {true, false}) {
        for (std::string_view screen : {"home", "help", "form", "result", "busy"}) {
          Model m = Sized(w, h, l);
          m.dark = dark;
          if (screen == "help") {
            m.show_help = true;
          } else if (screen == "form") {
            // The form is opened by its key, so the model's own handler fills in the form state.
            // The other screens need only the fields set here, and "home" needs no change at all.
            m = Feed(m, Named("3"));
          } else if (screen == "result") {
            m.screen = Screen::kResult;
            m.message = "ok";
          } else if (screen == "busy") {
            m.screen = Screen::kList;
            m.busy = true;
          }
          const std::vector<std::string> lines = Lines(m.View());
          EXPECT_EQ(static_cast<int>(lines.size()), h) << l << " " << w << "x" << h << " " << screen;
          for (const std::string& line : lines) {
            EXPECT_EQ(term::StringWidth(line), w)
                << l << " " << w << "x" << h << " " << screen << ": " << line;
          }
        }
      }
    }
  }
}

TEST(FrameTest, HostileContextNameCannotReachTheTerminal) {
  Model m = Sized(100, 30);
  // The name holds a title-setting sequence ended by a bell, a clear-screen sequence and a
  // newline. The expected "evilname" shows that a sequence goes as a whole, its "title" text
  // included, and that the newline is dropped rather than turned into a space.
  m.context_name = "evil\x1b]0;title\x07\x1b[2J\nname";
  auto info = std::make_shared<service::OperatorInfo>();
  info->cluster_name = "c\x1b[31mred";
  info->user_name = "u\rser";
  info->authentication = {"token"};
  m.operator_ = info;
  const std::string view = m.View();
  // These checks read the raw view, because Plain removes styling and could hide a leaked
  // sequence. They look for particular sequences instead of a bare escape byte, since the view's
  // own colours use escapes too.
  EXPECT_THAT(view, Not(HasSubstr("\x1b]0")));
  EXPECT_THAT(view, Not(HasSubstr("\x1b[2J")));
  EXPECT_THAT(view, Not(HasSubstr("\x07")));
  EXPECT_THAT(view, Not(HasSubstr("\r")));
  EXPECT_THAT(Plain(view), HasSubstr("◉ evilname"));
  EXPECT_THAT(Plain(view), HasSubstr("Cluster: cred"));
  EXPECT_THAT(Plain(view), HasSubstr("User: user"));
}

TEST(OperatorLinesTest, PackingNoUserAndUnavailable) {
  Model m = Sized(100, 30);
  auto info = std::make_shared<service::OperatorInfo>();
  info->cluster_name = "lab";
  info->authentication = {"certificate", "exec"};
  m.operator_ = info;
  EXPECT_THAT(
      Lines(m.OperatorLines(96)[0]),
      ElementsAre("◉ Cluster: lab   ○ User: none   ◆ Authentication: Client certificate, Exec plugin"));
  // The first two parts take 14 + 3 + 12 = 29 cells, so the third cannot join them within 40. It
  // moves to its own line and, still too long there, is cut to 40 cells with the ellipsis counted
  // in.
  EXPECT_THAT(m.OperatorLines(40),
              ElementsAre("◉ Cluster: lab   ○ User: none", "◆ Authentication: Client certificate, E…"));
  // Missing operator data alone draws nothing; the error text needs the separate
  // operator_unavailable flag.
  m.operator_.reset();
  EXPECT_TRUE(m.OperatorLines(96).empty());
  m.operator_unavailable = true;
  EXPECT_THAT(m.OperatorLines(96), ElementsAre("Could not read operator config. Choose a valid context."));
  // The operator lines take room from the body.
  EXPECT_EQ(m.ContentSize().second, 30 - 1 - 8);
}

TEST(FooterTest, CompactFormAndHelpPairs) {
  Model m = Feed(Sized(100, 30), Named("3"));
  EXPECT_EQ(Plain(m.Footer(200)),
            "↑↓ Choose option   enter Confirm input   tab Complete suggestion   esc back   "
            "ctrl+u Clear input");
  // The full list is 96 cells wide, so at 45 the footer falls back to a shorter set of 40 cells
  // that adds f1 for help. When even that is too wide it is cut, with the ellipsis inside the
  // limit: "enter Confirm input" is 19 cells and fills 20 with it. A width of 0 still yields the
  // ellipsis.
  EXPECT_EQ(Plain(m.Footer(45)), "enter Confirm input   esc back   f1 help");
  EXPECT_EQ(Plain(m.Footer(20)), "enter Confirm input…");
  EXPECT_EQ(Plain(m.Footer(0)), "…");
  Model home = Sized(100, 30);
  EXPECT_EQ(Plain(home.Footer(10)), "enter con…");
  home.show_help = true;
  EXPECT_EQ(Plain(home.Footer(100)), "esc back   f1 back");

  // The compact footer still says what Enter does on the screen.
  Model list = Sized(100, 30);
  list.screen = Screen::kList;
  EXPECT_EQ(Plain(list.Footer(45)), "enter Manage access   esc back   f1 help");
  Model access = Sized(100, 30);
  access.screen = Screen::kAccess;
  EXPECT_EQ(Plain(access.Footer(45)), "enter Review changes   esc back   f1 help");
}

TEST(FooterTest, ScrollHintOnlyWhenTheBodyOverflows) {
  for (int width : {60, 100}) {
    Model m = Sized(width, 30);
    m.screen = Screen::kResult;
    const auto [c, h] = m.ContentSize();
    int fits = -1;
    // Looks for the message length whose rendered body is exactly h rows, instead of hard-coding
    // it, because the box and action row around the text take space too. The loop stops at the
    // first match and leaves that message in the model, so adding one line later overflows by
    // exactly one row.
    for (int n = 1; n < 60 && fits < 0; ++n) {
      std::string msg = "line";
      for (int i = 1; i < n; ++i) {
        msg += "\nline";
      }
      m.message = msg;
      if (term::BlockHeight(m.BodyView(c, h).Text()) == h) {
        fits = n;
      }
    }
    ASSERT_GT(fits, 0);
    // Below 80 columns the short form of the hint is expected, which is why both 60 and 100 are
    // tried.
    const std::string hint = width < 80 ? "Pg↑↓" : "PgUp/PgDn scroll";
    EXPECT_THAT(Plain(m.View()), Not(HasSubstr(hint))) << width;
    m.message += "\nline";
    EXPECT_THAT(Plain(m.View()), HasSubstr(hint)) << width;
    if (width < 80) {
      EXPECT_THAT(Plain(m.View()), Not(HasSubstr("PgUp/PgDn")));
    }
    // PgDn moves by half the body and stops at the last line.
    m = Feed(m, Named("pgdown"));
    // The body is just one row too tall, so the offset stops at 1 although half the body would be
    // far more.
    EXPECT_EQ(m.scroll, 1);
  }
}

TEST(HomeViewTest, WideCardsSideBySide) {
  Model m = Sized(109, 30);
  const auto [c, h] = m.ContentSize();
  // The content is four columns narrower than the window, so 109 gives 105, the first width with
  // cards side by side. All three top corners then share one line; at 104, in the next test, the
  // cards stack.
  ASSERT_EQ(c, 105);
  const std::vector<std::string> lines = Trimmed(m.HomeView(c, h));
  EXPECT_EQ(lines[0], "+ Kubernetes access management");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(CountOf(lines[2], "╭"), 3);
  EXPECT_THAT(Plain(m.HomeView(c, h)), HasSubstr("01   Enter to open"));
  EXPECT_THAT(Plain(m.HomeView(c, h)), HasSubstr("03   Enter to open"));
}

TEST(HomeViewTest, NarrowStacksBoxesAndShortUsesCompactCards) {
  Model tall = Sized(108, 40);
  auto [c, h] = tall.ContentSize();
  ASSERT_EQ(c, 104);
  ASSERT_GE(h, 24);
  const std::vector<std::string> lines = Trimmed(tall.HomeView(c, h));
  EXPECT_EQ(CountOf(Plain(tall.HomeView(c, h)), "╭"), 3);
  // A stacked box takes the full content width: 102 rule cells plus two corners make 104.
  EXPECT_EQ(lines[2], "╭" + Rule(102) + "╮");

  Model shortM = Sized(108, 30);
  shortM.menu = 1;
  // Reassigns the same c and h through the bindings, which is why they are not const. A 30-row
  // window leaves fewer than 24 content rows, so each card shrinks to a title and a description
  // without a border.
  std::tie(c, h) = shortM.ContentSize();
  ASSERT_LT(h, 24);
  EXPECT_THAT(Trimmed(shortM.HomeView(c, h)),
              ElementsAre("+ Kubernetes access management", "", " + Issue credentials",
                          " Save account credentials to a separate kubeconfig.", " ○ Accounts & grants",
                          " View accounts, edit grants, and check permissions.", " × Delete account",
                          " Delete the account and invalidate all its tokens."));
  // Only the selected compact card is shaded.
  const std::string soft = term::Style().Background(Colors(true).accent_soft).Opening();
  // An empty sequence would match at every position in CountOf, and the count above zero would
  // then prove nothing.
  ASSERT_FALSE(soft.empty());
  EXPECT_EQ(CountOf(shortM.HomeView(c, h), soft) > 0, true);
  Model other = shortM;
  // Index 5 matches none of the three cards. HomeView does not clamp it, so no card is shaded.
  other.menu = 5;
  EXPECT_EQ(CountOf(other.HomeView(c, h), soft), 0);
}

TEST(HomeViewTest, CompactCardsCutLongTranslations) {
  for (const std::string& l : i18n::Locales()) {
    Model m = Sized(54, 20, l);
    const auto [c, h] = m.ContentSize();
    for (const std::string& line : Lines(m.HomeView(c, h))) {
      EXPECT_LE(term::StringWidth(line), c) << l << ": " << line;
    }
  }
}

TEST(ThemeTest, BothPalettes) {
  const Theme dark = Colors(true);
  const Theme light = Colors(false);
  EXPECT_FALSE(dark.text.IsSet());
  EXPECT_FALSE(light.text.IsSet());
  const std::vector<std::pair<term::Color, std::string>> cases = {
      {dark.muted, "#a0afba"},        {dark.accent, "#69e7f6"},      {dark.on_accent, "#101c32"},
      {dark.border, "#30404d"},       {dark.accent_soft, "#203e49"}, {dark.success, "#86efac"},
      {dark.warning, "#fcd34d"},      {dark.danger, "#fda4af"},      {light.muted, "#586875"},
      {light.accent, "#0e7490"},      {light.on_accent, "#ffffff"},  {light.border, "#dce3e7"},
      {light.accent_soft, "#ddf3f8"}, {light.success, "#166534"},    {light.warning, "#92400e"},
      {light.danger, "#be123c"},
  };
  for (const auto& [colour, hex] : cases) {
    EXPECT_EQ(colour.Hex(), hex);
  }
  Model m = Sized(100, 30);
  const std::string darkView = m.View();
  // A white background reported by the terminal switches the model to the light palette. The raw
  // view must change while the plain text stays equal, so the theme affects colour only.
  m = Feed(m, term::BackgroundColor{term::Color("#FFFFFF")});
  EXPECT_NE(m.View(), darkView);
  EXPECT_EQ(Plain(m.View()), Plain(darkView));
}

TEST(HelpViewTest, ListsScreenKeysLanguageAndExtra) {
  Model m = Sized(100, 30);
  m.screen = Screen::kList;
  m.show_help = true;
  const auto [c, h] = m.ContentSize();
  const std::string help = Plain(m.HelpView(c));
  EXPECT_THAT(help, HasSubstr("? Keyboard shortcuts"));
  // Keys are named as the texts around them name them, in each language.
  EXPECT_THAT(help, HasSubstr("Enter  Manage access"));
  EXPECT_THAT(help, HasSubstr("F2  Switch language"));
  EXPECT_THAT(help, HasSubstr("Ctrl+R  refresh"));
  EXPECT_THAT(help, HasSubstr("↑↓  select"));
  EXPECT_THAT(help, HasSubstr("v  Credentials"));
  EXPECT_THAT(help, Not(HasSubstr("ctrl+r")));
  EXPECT_THAT(help, HasSubstr("F1 / Esc: close help. PgUp/PgDn: scroll. Ctrl+C: quit."));
  EXPECT_TRUE(m.WorkflowStages().first.empty());
  // Changing the locale field is enough, because HelpView looks its texts up on each call. Key
  // names are translated as well, so Ctrl becomes Strg.
  m.locale = "de";
  EXPECT_THAT(Plain(m.HelpView(c)), HasSubstr("Strg+R  aktualisieren"));
}

TEST(WorkflowRailTest, StagesAndForms) {
  Model m = Feed(Sized(100, 30), Named("3"));
  EXPECT_THAT(Trimmed(m.WorkflowLines(96)[0]),
              ElementsAre("Step 1/3 · Select account   |   Next: Confirm deletion"));
  EXPECT_THAT(m.WorkflowLines(30).size(), 3u);
  EXPECT_EQ(Plain(m.WorkflowLines(30)[0]), "Step 1/3 · Select account");
  Model wide = Feed(Sized(200, 60), Named("3"));
  const std::vector<std::string> rail = wide.WorkflowLines(144);
  ASSERT_EQ(rail.size(), 3u);
  EXPECT_EQ(Plain(rail[1]), "1 Select account   2 Confirm deletion   3 Results");
  // The rule underlines only the active stage and matches its label: "1 Select account" is 16
  // cells.
  EXPECT_EQ(Plain(rail[2]), Rule(16));
  EXPECT_EQ(wide.WorkflowFieldProgress(), std::make_pair(1, 3));

  Model issue = Feed(Sized(100, 30), Named("1"));
  EXPECT_EQ(issue.WorkflowStages().second, 0);
  // The step counts single fields and the stage groups them, so the stage index, which starts at
  // 0, moves more slowly: step 2 is in stage 1 and step 5 in stage 3. Field progress starts at 1
  // instead.
  issue.step = 2;
  EXPECT_EQ(issue.WorkflowStages().second, 1);
  issue.step = 5;
  EXPECT_EQ(issue.WorkflowStages().second, 3);
  EXPECT_EQ(issue.WorkflowFieldProgress(), std::make_pair(3, 4));
  issue.screen = Screen::kBatchResult;
  EXPECT_EQ(issue.WorkflowStages().second, 5);
  issue.batch_running = true;
  EXPECT_THAT(Plain(issue.WorkflowLines(96)[0]), HasSubstr("Working…"));
}

TEST(FormViewTest, ThreeColumnsFromWidth112AndHeight24) {
  // Both limits must hold for three columns. Boxes side by side put three top corners on the first
  // line, while one column or one row less leaves a single box.
  Model m = Feed(Sized(200, 60), Named("3"));
  // Steps, field and request side by side; one boxed field otherwise.
  EXPECT_EQ(CountOf(Lines(m.FormView(112, 24))[0], "╭"), 3);
  EXPECT_EQ(CountOf(Lines(m.FormView(111, 24))[0], "╭"), 1);
  EXPECT_EQ(CountOf(Lines(m.FormView(112, 23))[0], "╭"), 1);
  EXPECT_THAT(Plain(m.StepsView(24)), HasSubstr("› WORKFLOW"));
  EXPECT_THAT(Plain(m.StepsView(24)), HasSubstr(" › 1.1 Context"));
}

TEST(BusyAndResultTest, TitlesByStateAndHighlight) {
  Model m = Sized(100, 30);
  m.busy = true;
  m.screen = Screen::kList;
  EXPECT_THAT(Plain(m.BusyView(60)), HasSubstr("⠋ Loading accounts"));
  // On the summary screen the title depends on the action as well, so both fields are set; the
  // list and access review screens have titles of their own.
  m.screen = Screen::kSummary;
  m.action = Action::kRevoke;
  EXPECT_THAT(Plain(m.BusyView(60)), HasSubstr("Deleting account and revoking credentials"));
  m.screen = Screen::kAccessReview;
  EXPECT_THAT(Plain(m.BusyView(60)), HasSubstr("Applying access plan"));

  Model r = Sized(100, 30);
  r.screen = Screen::kResult;
  r.message = "Deleted account team/alice.";
  EXPECT_THAT(
      Trimmed(r.ResultView(40).Text()),
      ElementsAre("╭──────────────────────────────────────╮", "│                                      │",
                  "│  ✓ Completed                         │", "│                                      │",
                  "│  Deleted account team/alice.         │", "│                                      │",
                  "│  [ Enter ] home                      │", "│                                      │",
                  "╰──────────────────────────────────────╯"));
  r.result_error = true;
  EXPECT_THAT(Plain(r.ResultView(40).Text()), HasSubstr("! Incomplete; check details"));
}

TEST(InlineActionsTest, PackingAndDetailRows) {
  Model m = Sized(100, 30);
  const std::vector<InlineAction> actions = {
      {"Enter", "accept", false}, {"Esc", "back", false}, {"x", "delete everything", true}};
  EXPECT_EQ(Plain(m.ActionRow(100, actions)),
            "\n\n[ Enter ] accept   [ Esc ] back   [ x ] delete everything\n");
  // The first two actions need 16 + 3 + 12 = 31 cells, so they share a line at 31 and split at 30.
  // An action too wide for a line of its own is cut instead of wrapped, as at 12.
  EXPECT_EQ(Plain(m.ActionRow(31, actions)),
            "\n\n[ Enter ] accept   [ Esc ] back\n[ x ] delete everything\n");
  EXPECT_EQ(Plain(m.ActionRow(30, actions)), "\n\n[ Enter ] accept\n[ Esc ] back\n[ x ] delete everything\n");
  EXPECT_EQ(Plain(m.ActionRow(12, {{"Enter", "accept", false}})), "\n\n[ Enter ] a…\n");
  // With no actions the result is empty, without the blank lines that otherwise surround the row.
  EXPECT_EQ(m.ActionRow(30, {}), "");
  // The home screen adds no actions here, and the trailing blank line is dropped as well.
  EXPECT_THAT(m.AppendBodyActions({"a", ""}, 40), ElementsAre("a"));
  m.screen = Screen::kBatchReview;
  // The batch review screen gets one leading newline where the calls above got two.
  EXPECT_EQ(Plain(m.ActionRow(30, {{"Esc", "back", false}})), "\n[ Esc ] back\n");

  // At 40 columns label and value stack, and an empty value shows as a dash; at 60 they share a
  // line.
  EXPECT_THAT(Trimmed(m.Detail("Namespace", "", 40)), ElementsAre("Namespace", "—"));
  EXPECT_THAT(Trimmed(m.Detail("Namespace", "team", 60)), ElementsAre("Namespace           team"));
}

TEST(IconsTest, VisualTextAndKeyLabels) {
  const Model m = NewWithLocale("", "en");
  EXPECT_EQ(m.VisualText("result.success"), "✓ Completed");
  EXPECT_EQ(m.VisualText("result.failure"), "! Incomplete; check details");
  EXPECT_EQ(m.VisualText("help.title"), "? Keyboard shortcuts");
  EXPECT_EQ(m.VisualText("key.quit"), m.Text("key.quit"));
  EXPECT_EQ(m.KeyLabel("empty_continue"), m.Text("issue.grants.empty_continue"));
  EXPECT_EQ(m.KeyLabel("credentials"), m.Text("credentials.title"));
  // An id without a catalog text comes back unchanged, so an unmapped key still gets a visible
  // label.
  EXPECT_EQ(m.KeyLabel("unknown-id"), "unknown-id");
}

}  // namespace
}  // namespace tessary::tui

namespace tessary::tui {
namespace {

// An account with one managed grant (view in team) and one external binding.
Model GrantedWorkspace() {
  Model m = Feed(NewWithLocale("", "en"), term::WindowSize{100, 30});
  m.screen = Screen::kAccess;
  m.action = Action::kAccess;
  m.access_state.account = {"tessary-users", "alice", "uid-1"};
  service::Grant managed;
  managed.spec = {"namespace", "team", "ClusterRole", "view"};
  managed.binding_name = "tessary-alice-1";
  managed.managed = true;
  managed.source = "tessary";
  service::Grant external;
  external.spec = {"cluster", "", "ClusterRole", "admin"};
  external.binding_name = "legacy-admin";
  external.source = "external";
  m.access_state.grants = {external, managed};
  // The draft equals the managed grant, so nothing is staged. The external binding is left out of
  // it on purpose: that must count neither as a change nor as a removal.
  m.desired = {managed.spec};
  return m;
}

TEST(AccessRowsTest, StatusOrderAndTheKeysTheyOffer) {
  Model m = GrantedWorkspace();
  std::vector<AccessRow> rows = m.AccessRows();
  ASSERT_EQ(rows.size(), 2u);
  // The fixture stores the external grant first, so KEEP in row 0 shows that AccessRows sets its
  // own order. Since grant_menu indexes these rows, the order also decides which grant the keys
  // act on.
  EXPECT_EQ(rows[0].status, "KEEP");
  EXPECT_EQ(rows[1].status, "EXTERNAL");
  EXPECT_FALSE(m.AccessDirty());
  EXPECT_EQ(Plain(m.Footer(200)),
            "v Credentials   a Add grant   e Replace grant   d Remove grant   enter Review changes   x "
            "Discard draft   "
            "c Check permissions   esc Account list");
  EXPECT_EQ(Plain(m.BodyActions(200)), "\n\n[ a ] Add grant   [ e ] Replace grant   [ d ] Remove grant\n");

  m.grant_menu = 5;  // past the end: the last row, which is external
  // Replace and remove disappear for the external row, in the footer and in the body actions
  // alike, while adding stays possible.
  EXPECT_EQ(Plain(m.Footer(200)), "↑↓ select   a Add grant   c Check permissions   esc Account list");
  EXPECT_EQ(Plain(m.BodyActions(200)), "\n\n[ a ] Add grant\n");

  // Staging the removal and an addition.
  m.grant_menu = 1;
  // Replacing the draft stages two changes at once: the managed grant is no longer wanted and
  // becomes REMOVE, and the new spec becomes ADD. The external grant keeps its status, so two
  // grants give three rows.
  m.desired = {{"namespace", "dev", "Role", "edit"}};
  rows = m.AccessRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].status, "EXTERNAL");  // "cluster-wide · …" sorts before "dev · …"
  EXPECT_EQ(rows[1].status, "ADD");
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test. The rest of the generated name is left open.
  EXPECT_EQ(rows[1].binding_name.rfind("tessary-alice-", 0), 0u);
  EXPECT_EQ(rows[1].matched_subjects.size(), 1u);
  EXPECT_EQ(rows[2].status, "REMOVE");
  EXPECT_TRUE(m.AccessDirty());
  EXPECT_EQ(m.WorkflowStages().second, 0);
  EXPECT_THAT(Plain(m.BodyActions(200)), HasSubstr("[ Enter ] Review changes"));
  // Row 2 is the staged removal, where the same d key takes the removal back.
  m.grant_menu = 2;
  EXPECT_THAT(Plain(m.Footer(200)), HasSubstr("d Undo grant removal"));
}

}  // namespace
}  // namespace tessary::tui
