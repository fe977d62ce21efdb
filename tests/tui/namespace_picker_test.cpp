// The target-namespace picker of the grant form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

// The grant form on its target-namespace field with these suggestions.
Model Picker(std::vector<std::string> values, bool issuing = false, const std::string& locale = "en") {
  // Feed drops the commands Update returns, so the model never fetches suggestions by itself here.
  // They arrive through the message built at the end of this helper.
  Model m = NewWithLocale("/nonexistent/kubeconfig", locale);
  m = Feed(m, term::WindowSize{100, 40});
  // The issuance state has to be in place before the grant form opens on top of it. Its account
  // namespace, tessary-users, is the one the picker may later offer although it does not exist
  // yet.
  if (issuing) {
    m.action = Action::kIssue;
    m.StartIssue();
    m.options.namespace_name = "tessary-users";
    m.issue_editing = true;
  }
  (void)m.OpenGrantForm(Action::kGrant, std::nullopt);
  m = Feed(m, Named("enter"));  // scope "namespace"
  // gtest's ASSERT macros need a function that returns void, so a helper returning a Model has to
  // check with EXPECT.
  EXPECT_TRUE(m.MultiNamespaceField());
  SuggestionsMsg s;
  // The generation is read after Enter, because moving the focus makes answers for an earlier
  // generation stale and they would be dropped.
  s.generation = m.generation;
  s.values = std::move(values);
  // Stands in for a loader that proposes the issuance namespace. With {"prod"} the list becomes
  // {"prod", "tessary-users"} and the second is marked as proposed; if the caller already lists
  // it, it counts as existing and nothing is marked.
  if (issuing && std::find(s.values.begin(), s.values.end(), "tessary-users") == s.values.end()) {
    s.values.push_back("tessary-users");
    s.proposed_namespace = "tessary-users";
  }
  return Feed(m, s);
}

TEST(NamespacePickerTest, ParsesListsOfNames) {
  // ASCII commas, full-width commas and line breaks all separate names, and blanks around them are
  // dropped. The second team-a disappears and the first keeps its place, so four entries give
  // three names.
  Expected<std::vector<std::string>> names = ParseNamespaces("team-a, team-b，team-a\nteam-c");
  ASSERT_TRUE(names) << names.error().Message();
  EXPECT_THAT(*names, ElementsAre("team-a", "team-b", "team-c"));
  EXPECT_THAT(*ParseNamespaces("a, b，a"), ElementsAre("a", "b"));
  EXPECT_EQ(ParseNamespaces(" , ").error().Message(), "select at least one target namespace");
  EXPECT_EQ(ParseNamespaces("").error().Message(), "select at least one target namespace");
  // A semicolon is not a separator, so after the commas and the blank one entry remains, ";". It
  // must fail as a bad name, not as an empty selection.
  Expected<std::vector<std::string>> semicolon = ParseNamespaces(",, ;");
  ASSERT_FALSE(semicolon);
  EXPECT_THAT(semicolon.error().Message(), Not(HasSubstr("select at least one")));
}

TEST(NamespacePickerTest, SpaceAndTabToggle) {
  Model m = Picker({"a", "b", "c"});
  // The cursor starts on the first row, so Space without any movement checks "a".
  m = Feed(m, Named("space"));
  EXPECT_THAT(m.namespace_checked, ElementsAre("a"));
  m = Feed(Feed(m, Named("down")), Named("tab"));
  EXPECT_THAT(m.namespace_checked, ElementsAre("a", "b"));
  // Moving through this list leaves the input empty. In the single-value pickers the arrows write
  // the row into the input, but here the text is reserved for names typed in addition to the
  // checks.
  EXPECT_EQ(m.input.Value(), "");
  // The cursor goes back to "a", and a second toggle removes it while "b" stays checked.
  m = Feed(Feed(m, Named("up")), Named("space"));
  EXPECT_THAT(m.namespace_checked, ElementsAre("b"));

  // Without suggestions the typed names are toggled.
  Model typed = Feed(Picker({}), term::Paste{"a b"});
  typed = Feed(typed, Named("space"));
  EXPECT_THAT(typed.namespace_checked, ElementsAre("a", "b"));
  // This relies on the previous toggle having emptied the input. Had "a b" stayed, typing would
  // give "a bb" and the result would be b and bb; with an empty input only "b" is toggled off.
  typed = Feed(Type(typed, "b"), Named("space"));
  EXPECT_THAT(typed.namespace_checked, ElementsAre("a"));
  // With suggestions two typed names leave the list whole: the cursor's row toggles.
  Model listed = Feed(Feed(Picker({"x", "y"}), term::Paste{"a b"}), Named("space"));
  EXPECT_THAT(listed.namespace_checked, ElementsAre("x"));
  // Nothing valid typed and nothing listed: an error, nothing changed.
  Model bad = Feed(Type(Picker({}), ";"), Named("space"));
  // ";" is not a valid name and there is no row under the cursor to fall back on.
  EXPECT_TRUE(bad.namespace_checked.empty());
  EXPECT_EQ(bad.message, "Select at least one valid target namespace.");
}

TEST(NamespacePickerTest, EnterSavesCheckedThenTypedNames) {
  Model m = Picker({"a", "b"});
  // Checks "a", steps down and checks "b", so two names are checked before any text is typed.
  m = Feed(Feed(Feed(m, Named("space")), Named("down")), Named("space"));
  m = Type(m, "c");
  // Enter joins the checked names and the typed one, checked names first, writes the result into
  // the input and starts one check for the whole text.
  auto [checking, cmd] = m.Update(Named("enter"));
  ASSERT_TRUE(checking.validating_step);
  EXPECT_TRUE(static_cast<bool>(cmd));
  EXPECT_EQ(checking.input.Value(), "a, b, c");
  // The answer is accepted because its id, field key and value match the check in flight. The
  // value is the joined text "a, b, c", not just the "c" that was typed.
  const Model saved = Feed(checking, StepValidatedMsg{checking.step_validation_id, "role-namespace",
                                                      "a, b, c", "", nullptr, Error()});
  EXPECT_THAT(saved.grant_targets, ElementsAre("a", "b", "c"));
  // The draft holds a single namespace, the first target, while grant_targets carries the complete
  // list.
  EXPECT_EQ(saved.grant_draft.namespace_name, "a");
  EXPECT_EQ(saved.FocusedField()->key, "grant-kind");

  // The row under the cursor is not taken implicitly: with nothing checked or typed, Enter fails
  // although "a" is highlighted.
  Model none = Feed(Picker({"a"}), Named("enter"));
  EXPECT_EQ(none.message, "select at least one target namespace");
  // F2 switches the language, and the raw English message is replaced by the translated validation
  // text.
  none = Feed(none, Named("f2"));
  EXPECT_EQ(none.message, none.Text("error.validation", none.Text("namespace.multi_error")));
  EXPECT_FALSE(none.validating_step);
}

TEST(NamespacePickerTest, CtrlUClearsTextAndChecks) {
  // Leaves both a checked row and typed text behind, so the test shows that one key press clears
  // the two together.
  Model m = Type(Feed(Picker({"a"}), Named("space")), "zz");
  m = Feed(m, Named("ctrl+u"));
  EXPECT_TRUE(m.namespace_checked.empty());
  EXPECT_EQ(m.input.Value(), "");
}

TEST(NamespacePickerTest, PastedListsAreNormalised) {
  // Line breaks, tabs and runs of blanks each become one blank, and the trailing line break goes.
  // The input is a single line, and the names must stay separated for the toggle below.
  Model m = Feed(Picker({}), term::Paste{"team-a\n\n  team-b\tteam-c\n"});
  EXPECT_EQ(m.input.Value(), "team-a team-b team-c");
  m = Feed(m, Named("space"));
  EXPECT_THAT(m.namespace_checked, ElementsAre("team-a", "team-b", "team-c"));
}

TEST(NamespacePickerTest, TheIssuanceNamespaceIsOfferedOnlyForAClusterRole) {
  // Picker appends tessary-users as the proposed namespace, since the list given here holds only
  // "prod".
  Model m = Picker({"prod"}, true);
  EXPECT_EQ(m.pending_namespace, "tessary-users");
  EXPECT_THAT(BodyText(m), HasSubstr("tessary-users (created by this issuance)"));
  EXPECT_THAT(BodyText(m), HasSubstr("Only the issuance account namespace may be created."));
  // The pending namespace cannot be looked up before it is created, so alone it skips the check.
  // Once "prod" is in the same text the check is needed again.
  EXPECT_FALSE(m.NeedsStepValidation("role-namespace", "tessary-users"));
  EXPECT_TRUE(m.NeedsStepValidation("role-namespace", "tessary-users, prod"));
  // With kind Role the exemption ends and the hint about creation disappears; both hold only while
  // the grant refers to a ClusterRole.
  m.grant_draft.role_kind = "Role";
  EXPECT_TRUE(m.NeedsStepValidation("role-namespace", "tessary-users"));
  EXPECT_THAT(BodyText(m), Not(HasSubstr("Only the issuance account namespace may be created.")));

  // Enter on the pending namespace alone moves on without a cluster check.
  Model chosen = Picker({"prod"}, true);
  // "prod" is the first row and the appended namespace the second, so one Down reaches it.
  chosen = Feed(Feed(chosen, Named("down")), Named("space"));
  ASSERT_THAT(chosen.namespace_checked, ElementsAre("tessary-users"));
  chosen = Feed(chosen, Named("enter"));
  EXPECT_FALSE(chosen.validating_step);
  EXPECT_EQ(chosen.FocusedField()->key, "grant-kind");
}

TEST(NamespacePickerTest, ViewShowsChecksCountAndWindow) {
  std::vector<std::string> many;
  for (int i = 1; i <= 30; ++i) {
    // The padding gives every name two digits. Without it "ns-1" would also be found inside
    // "ns-13", and the substring checks below would prove nothing.
    many.push_back(std::string(i < 10 ? "ns-0" : "ns-") + std::to_string(i));
  }
  Model m = Feed(Picker(many), Named("space"));
  EXPECT_THAT(BodyText(m), HasSubstr("› [x] ns-01"));
  // Twelve steps from row 1 put the cursor on row 13, far enough for the first row to leave the
  // window.
  for (int i = 0; i < 12; ++i) {
    m = Feed(m, Named("down"));
  }
  const std::string body = BodyText(m);
  EXPECT_THAT(body, HasSubstr("Target namespaces"));
  EXPECT_THAT(body, HasSubstr("1 namespaces selected"));
  EXPECT_THAT(body, HasSubstr("› [ ] ns-13"));
  EXPECT_THAT(body, Not(HasSubstr("[x] ns-01")));  // scrolled past; the checked line still names it
  EXPECT_THAT(body, HasSubstr("OF 30 OPTIONS"));
  EXPECT_THAT(body, HasSubstr("[ Space ] toggle selection"));
  const std::string footer = Plain(m.Footer(96));
  EXPECT_THAT(footer, HasSubstr("space"));

  // Chinese characters take two terminal columns each, so widths are measured with StringWidth and
  // not by the number of bytes.
  Model cjk = Picker({"a", "b"}, false, "zh-CN");
  for (const std::string& line : testutil::Lines(BodyText(cjk))) {
    EXPECT_LE(term::StringWidth(line), cjk.ContentSize().first) << line;
  }
  EXPECT_THAT(BodyText(cjk), HasSubstr(cjk.Text("namespace.multi_title")));
}

TEST(NamespacePickerTest, DraftExpandsOneGrantPerTarget) {
  Model m = Picker({});
  // The values are scope, namespace, role kind and role name, in the order the struct declares
  // them.
  m.grant_draft = {"namespace", "a", "ClusterRole", "view"};
  // The repeated "a" yields no second grant: a, b, a becomes two grants, for a and then b.
  m.grant_targets = {"a", "b", "a"};
  ASSERT_EQ(m.DraftGrants().size(), 2u);
  EXPECT_EQ(m.DraftGrants()[1].namespace_name, "b");
  // A cluster-wide grant has no namespace to expand over, so the same three targets now produce
  // one grant.
  m.grant_draft.scope = "cluster";
  EXPECT_EQ(m.DraftGrants().size(), 1u);
}

}  // namespace
}  // namespace tessary::tui
