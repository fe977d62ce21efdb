// The picker under every field: filtering, browsing, the window of rows, the
// status line and the labels of choice values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "i18n/catalog.h"
#include "term/ansi.h"
#include "term/width.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testutil::BodyText;
using testutil::Feed;
using testutil::Named;
using testutil::Plain;
using testutil::Type;

// The revoke form on `step` with these suggestions loaded, in a w × h terminal.
Model WithSuggestions(int step, std::vector<std::string> values, int w = 100, int h = 40,
                      const std::string& saved = "tessary-users") {
  Model m = NewWithLocale("/nonexistent/kubeconfig", "en");
  m = Feed(m, term::WindowSize{w, h});
  m.action = Action::kRevoke;
  // The saved value has to be set before Focus, which copies it into the input. Tests that want an
  // empty query therefore reset the input afterwards.
  m.options.namespace_name = saved;
  m.step = step;
  (void)m.Focus();
  SuggestionsMsg s;
  // Taken after Focus, so that the message belongs to the field now focused and is not dropped as
  // stale.
  s.generation = m.generation;
  s.values = std::move(values);
  return Feed(m, s);
}

// Returns ns-01, ns-02 and so on up to n. For n up to 99 the names have equal length, so none is
// contained in another and a substring search finds exactly the row meant.
std::vector<std::string> Numbered(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) {
    out.push_back(std::string(i < 10 ? "ns-0" : "ns-") + std::to_string(i));
  }
  return out;
}

TEST(PickerTest, TypingFiltersBySubsequence) {
  Model m = WithSuggestions(1, {"cluster-admin", "edit", "view"});
  // The input starts with the saved namespace, which would otherwise be part of the query.
  m.input.Reset();
  // The letters must occur in order but need not be adjacent: "cad" matches c, a and d in
  // cluster-admin. Adding "x" leaves no match.
  m = Type(m, "cad");
  EXPECT_THAT(m.Candidates(), ElementsAre("cluster-admin"));
  m = Type(m, "x");
  EXPECT_TRUE(m.Candidates().empty());
  // Matching ignores case, and the result keeps the spelling of the list.
  EXPECT_THAT(Filter({"Cluster-Admin"}, "CAD"), ElementsAre("Cluster-Admin"));
}

TEST(PickerTest, ArrowsEnterTheListAtEitherEnd) {
  // The saved tessary-users is not among the suggestions, so no row is current and Down begins at
  // the first one.
  EXPECT_EQ(Feed(WithSuggestions(1, {"alpha", "beta", "gamma"}), Named("down")).input.Value(), "alpha");
  Model typed = WithSuggestions(1, {"alpha", "beta", "gamma"});
  typed.input.Reset();
  // All three names contain an "a", so the filter removes nothing and Up can enter at the last
  // row, gamma.
  typed = Type(typed, "a");
  EXPECT_EQ(Feed(typed, Named("up")).input.Value(), "gamma");
  EXPECT_EQ(Feed(typed, Named("down")).input.Value(), "alpha");
}

TEST(PickerTest, BrowsingKeepsTheTypedQuery) {
  Model m = WithSuggestions(1, {"team-a", "team-b", "tools", "web", "team-c"});
  m.input.Reset();
  // "tm" keeps the three team names, because tools and web have no "m" after a "t". The order of
  // the suggestions is preserved, so team-c moves up to third place.
  m = Type(m, "tm");
  ASSERT_THAT(m.Candidates(), ElementsAre("team-a", "team-b", "team-c"));
  // Each Down writes its row into the input, yet the list stays filtered by "tm". If the new text
  // became the query, the list would shrink to one row after the first step.
  m = testutil::Press(m, {"down", "down", "down"});
  EXPECT_EQ(m.input.Value(), "team-c");
  EXPECT_THAT(m.Candidates(), ElementsAre("team-a", "team-b", "team-c"));
  // Tab completes from the same list.
  EXPECT_EQ(Feed(m, Named("tab")).input.Value(), "team-c");
  // Typing again filters by what is now in the input.
  m = Type(m, "x");
  // The input held "team-c", so the query is now "team-cx", which matches nothing.
  EXPECT_TRUE(m.Candidates().empty());
}

TEST(PickerTest, TheSavedValueShowsTheWholeListWithItHighlighted) {
  Model m = WithSuggestions(1, {"alpha", "tessary-users", "zeta"});
  ASSERT_EQ(m.input.Value(), "tessary-users");
  // A saved value is not used as a query. Otherwise only tessary-users would remain and the
  // alternatives would be hidden.
  EXPECT_EQ(m.Candidates().size(), 3u);
  // Rows are counted from zero, so 1 is the second row.
  EXPECT_EQ(m.selected, 1);
  EXPECT_THAT(BodyText(m), HasSubstr("› tessary-users"));
}

TEST(PickerTest, TheWindowKeepsTheCurrentRowAtTheBottom) {
  // ns-10 is current and seven rows fit, so the window runs from 10 - 7 + 1 = 4 to 10, with the
  // current row last.
  Model m = WithSuggestions(1, Numbered(20), 100, 40, "ns-10");
  const std::string body = BodyText(m);
  EXPECT_THAT(body, HasSubstr("4–10 OF 20 OPTIONS"));
  EXPECT_THAT(body, HasSubstr("ns-04"));
  EXPECT_THAT(body, HasSubstr("› ns-10"));
  EXPECT_THAT(body, Not(HasSubstr("ns-03")));
  EXPECT_THAT(body, Not(HasSubstr("ns-11")));

  // A short list names its size.
  EXPECT_THAT(BodyText(WithSuggestions(1, {"a1", "b2"})), HasSubstr("2 OPTIONS"));
}

TEST(PickerTest, RowsShrinkWithTheHeight) {
  // Rows available at each body height: never fewer than one, never above seven.
  for (int height : {18, 20, 24, 26, 30, 60}) {
    // The last of the twenty names is saved, so the window ends at row 20 whatever its height is.
    Model m = WithSuggestions(1, Numbered(20), 100, height, "ns-20");
    const std::string body = BodyText(m);
    int rows = 0;
    for (int i = 1; i <= 20; ++i) {
      // The comparison adds 0 or 1, so a name counts once however often the body shows it.
      rows += body.find(std::string(i < 10 ? "ns-0" : "ns-") + std::to_string(i)) != std::string::npos;
    }
    EXPECT_GE(rows, 1) << height;
    EXPECT_LE(rows, 7) << height;
    // The first visible row follows from the count: seven rows give 21 - 7 = 14, hence "14–20"; a
    // single row gives "20–20".
    EXPECT_THAT(body, HasSubstr(Sprintf("%d–20 OF 20 OPTIONS", 21 - rows))) << height;
  }
}

TEST(PickerTest, HintSitsAtTheBottomOnShortBodies) {
  // BodyText height 17: the hint is not on top but in full below.
  int height = 18;
  // Searches for the terminal height that leaves a body of 17 rows, so the test does not depend on
  // how many rows the frame takes.
  while (WithSuggestions(1, {"alpha"}, 100, height).ContentSize().second < 17) {
    ++height;
  }
  Model m = WithSuggestions(1, {"alpha"}, 100, height);
  // The loop stops at 17 or more; this makes sure that it did not jump past 17.
  ASSERT_EQ(m.ContentSize().second, 17);
  const std::vector<std::string> lines = testutil::Trimmed(BodyText(m));
  // The search below uses the first 20 bytes of the hint, because the full sentence may be wrapped
  // over several lines.
  const std::string hint = m.Text("hint.revoke_namespace");
  std::size_t at = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(hint.substr(0, 20)) != std::string::npos) {
      at = i;
    }
  }
  // Index 5 is where the hint stands on a tall body, so any later line means that it has moved
  // down.
  EXPECT_GT(at, 5u);
  // Taller: the hint is under the title.
  Model tall = WithSuggestions(1, {"alpha"}, 100, 40);
  const std::vector<std::string> tallLines = testutil::Trimmed(BodyText(tall));
  EXPECT_THAT(tallLines[5], HasSubstr(hint.substr(0, 20)));
  // Numbered within its stage: the second field of the first stage.
  EXPECT_THAT(tallLines[2], HasSubstr("1.2 " + tall.Text("nav.namespace")));
}

TEST(PickerTest, TlsChoicesAreLabelledNeverRaw) {
  for (const std::string locale : {"en", "zh-CN", "ja"}) {
    Model m = NewWithLocale("/nonexistent/kubeconfig", locale);
    m = Feed(m, term::WindowSize{100, 40});
    m.action = Action::kIssue;
    m.StartIssue();
    // Step 5 of the issuance is the TLS choice. Focus puts its stored value, embed-ca, into the
    // input, which is why the raw word could leak into the view.
    m.step = 5;
    (void)m.Focus();
    const std::string body = BodyText(m);
    EXPECT_THAT(body, HasSubstr(m.Text("choice.verify"))) << locale;
    EXPECT_THAT(body, HasSubstr(m.Text("choice.insecure"))) << locale;
    // The stored values are meant for the program. Neither may appear in any language; the labels
    // checked around these lines take their place.
    EXPECT_THAT(body, Not(HasSubstr("embed-ca"))) << locale;
    EXPECT_THAT(body, Not(HasSubstr("insecure-skip"))) << locale;
    EXPECT_THAT(body, HasSubstr(m.Text("option.short.tls.embed-ca"))) << locale;
    EXPECT_THAT(body, HasSubstr("4.3")) << locale;  // the third field of the settings stage
    // Japanese and Chinese labels are two columns wide per character, so a label that fits in
    // English can still overflow here.
    for (const std::string& line : testutil::Lines(body)) {
      EXPECT_LE(term::StringWidth(line), m.ContentSize().first) << locale << ": " << line;
    }
  }
}

TEST(PickerTest, StatusLineSaysWhatEnterDoes) {
  Model base = WithSuggestions(1, {"alpha"});
  // Takes the model by value and asks for the status of its focused field, so the cases below can
  // go on changing their own copy.
  const auto status = [](Model m) {
    const std::optional<Field> f = m.FocusedField();
    return m.InputStatus(*f);
  };
  Model m = base;
  // Both flags are set, and the running check wins over the loading list. The cases that follow
  // remove one condition at a time, from the highest priority to the lowest.
  m.validating_step = true;
  m.loading = true;
  EXPECT_EQ(status(m), "Validating this selection…");
  m.validating_step = false;
  EXPECT_EQ(status(m), "Loading suggestions…");
  m.loading = false;
  // The input still holds tessary-users, which is not in the list. The failed fetch is reported
  // first, since without a list no statement about a match is possible.
  m.fetch_error = "down";
  EXPECT_EQ(status(m), "Cannot verify; you can still type a value.");
  m.fetch_error.clear();
  m.input.Reset();
  EXPECT_EQ(status(m), "Enter confirms; leave blank for the default where supported.");
  // With no flag or error left, the text decides: "alpha" is in the list, "beta" is not.
  m.input.SetValue("alpha");
  EXPECT_EQ(status(m), "Existing option");
  m.input.SetValue("beta");
  EXPECT_EQ(status(m), "No exact match; validated on submission.");

  Model issue = NewWithLocale("/nonexistent/kubeconfig", "en");
  issue.action = Action::kIssue;
  issue.StartIssue();
  issue.step = 3;
  (void)issue.Focus();
  // Step 3 is the duration, prefilled with the default of 24h. A value outside the presets, such
  // as 36h below, gets the neutral text instead.
  EXPECT_EQ(status(issue), "Matches a duration preset.");
  issue.input.SetValue("36h");
  EXPECT_EQ(status(issue), "Enter confirms the input.");
  issue.step = 1;
  (void)issue.Focus();
  // Focus starts a new load, and its status line would cover the one tested here.
  issue.loading = false;
  issue.input.SetValue("new-ns");
  // While issuing, an unknown namespace can be created, so the line differs from the "No exact
  // match" that the revoke form shows.
  EXPECT_EQ(status(issue), "Enter to confirm; create if missing.");
}

TEST(PickerTest, OutsideTextIsSanitizedInRows) {
  // The first name carries a sequence that sets the window title, ended by BEL, and the second one
  // that erases the screen. Printed unchanged, a resource name could control the terminal.
  Model m = WithSuggestions(1, {"evil\x1b]0;pwned\x07name", "ok\x1b[2Jns"});
  // The raw view is searched, because Plain and BodyText strip escapes and the test would then
  // pass in any case.
  const std::string view = m.View();
  EXPECT_EQ(view.find("\x1b]0"), std::string::npos);
  EXPECT_EQ(view.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(view.find('\x07'), std::string::npos);
}

TEST(PickerTest, IssuanceAccountRowsCarryTheirStatus) {
  Model m = NewWithLocale("/nonexistent/kubeconfig", "en");
  m = Feed(m, term::WindowSize{100, 40});
  m.action = Action::kIssue;
  m.StartIssue();
  // "ann" is known only from the issuance list and "bob" only from the suggestions. The picker
  // merges the two, with the accounts already chosen at the front.
  m.issue_names = std::vector<std::string>{"ann"};
  m.account_adding = true;
  m.step = 2;
  (void)m.Focus();
  SuggestionsMsg s;
  s.generation = m.generation;
  s.values = {"bob"};
  m = Feed(m, s);
  EXPECT_THAT(m.Candidates(), ElementsAre("ann", "bob"));
  const std::string body = BodyText(m);
  EXPECT_THAT(body, HasSubstr("✓ ann"));
  EXPECT_THAT(body, HasSubstr("[Selected · Not checked]"));
  EXPECT_THAT(body, HasSubstr("[Existing]"));
  m.input.SetValue("ann");
  // A name that is already chosen gets its own status, so adding it a second time is noticed
  // before Enter.
  EXPECT_EQ(m.InputStatus(*m.FocusedField()), "Already in the issuance list.");
}

}  // namespace
}  // namespace tessary::tui
