/*
 * Drives the model through its Update function and checks the state it returns, from start-up and
 * the home menu to forms, lists and results. Update gives back a new model and a command; Feed
 * keeps the model and drops the command, so background work does not run and its answers are
 * handed in as messages. Such an answer carries the generation or validation id it was requested
 * under, and the model ignores it once the focus, the text or the screen has moved on. Tests
 * therefore read these numbers after the Focus or Enter that starts the request. Messages are
 * expected to follow the language when F2 switches it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "i18n/catalog.h"
#include "term/events.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using testutil::Feed;
using testutil::Home;
using testutil::Named;
using testutil::Press;
using testutil::Quits;

// A model on the form of the "list" workflow, focused on the context field,
// with suggestion loading out of the way.
Model ListForm() {
  Model m = Home();
  m.action = Action::kList;
  m.step = 0;
  (void)m.Focus();
  // Focus marks the suggestions as loading, and no answer will come because the command is
  // dropped.
  m.loading = false;
  return m;
}

TEST(UpdateWindowTest, SizeIsKeptAtLeastOneAndResetsScroll) {
  Model m = Home();
  m.scroll = 4;
  // A terminal can report a size of zero. Keeping at least one row and column spares the layout
  // code from dividing or cutting by zero or less.
  m = Feed(m, term::WindowSize{0, 0});
  EXPECT_EQ(m.width, 1);
  EXPECT_EQ(m.height, 1);
  EXPECT_EQ(m.scroll, 0);
  m = Feed(m, term::WindowSize{200, 60});
  // The frame stops growing at 144 columns, and on this wide screen another 64 are taken off,
  // which leaves 70 for the input.
  EXPECT_EQ(m.input.Width(), 144 - 10 - 64);
  m = Feed(m, term::WindowSize{115, 30});
  // Below the cap the frame is the terminal width minus 4: 115 gives 111, and minus 10 the input
  // has 101. The 64 columns are not taken off at this width.
  EXPECT_EQ(m.input.Width(), 111 - 10);
}

TEST(UpdateWindowTest, BackgroundColourPicksThePalette) {
  Model m = Home();
  // White counts as a light background and black as a dark one; a new model assumes dark until the
  // terminal answers.
  m = Feed(m, term::BackgroundColor{term::Color("#FFFFFF")});
  EXPECT_FALSE(m.dark);
  m = Feed(m, term::BackgroundColor{term::Color("#000000")});
  EXPECT_TRUE(m.dark);
}

TEST(UpdateKeysTest, CtrlCQuitsAndF2SwitchesEvenWhileBusy) {
  Model m = Home();
  m.busy = true;
  // The message is stored by its key and argument, so it can be rebuilt in another language while
  // "boom" stays as it is.
  m.SetErrorMessage("error.details", Error::New("boom"));
  EXPECT_TRUE(Quits(m.Update(Named("ctrl+c")).second));
  m = Feed(m, Named("f2"));
  EXPECT_EQ(m.locale, "zh-CN");
  EXPECT_EQ(m.message, i18n::Text("zh-CN", "error.details", "boom"));
  // Everything else waits.
  const Model after = Press(m, {"f1", "down", "q", "enter"});
  EXPECT_FALSE(after.show_help);
  EXPECT_EQ(after.menu, 0);
  // On an idle home screen q quits. While work is running only Ctrl+C does, so a stray key cannot
  // end the program midway.
  EXPECT_FALSE(Quits(m.Update(Named("q")).second));
}

TEST(UpdateKeysTest, HelpPageScrollsClosesWithEscAndIgnoresEnter) {
  // The small window makes the help longer than the body; otherwise PgDn would have nothing to
  // scroll.
  Model m = Feed(Home(), term::WindowSize{60, 18});
  m = Feed(m, Named("f1"));
  ASSERT_TRUE(m.show_help);
  m = Feed(m, Named("pgdown"));
  EXPECT_GT(m.scroll, 0);
  // The home screen lies behind the help, and Enter would open a workflow there. It must not get
  // through while the help is shown.
  m = Feed(m, Named("enter"));
  EXPECT_TRUE(m.show_help);
  EXPECT_EQ(m.screen, Screen::kHome);
  m = Feed(m, Named("esc"));
  EXPECT_FALSE(m.show_help);
  // Help and the screen behind it share one scroll position, so closing the help has to reset it.
  EXPECT_EQ(m.scroll, 0);
  m = Feed(m, Named("f1"));
  m = Feed(m, Named("f1"));
  EXPECT_FALSE(m.show_help);
}

TEST(UpdateKeysTest, PgDnOnShortBodyKeepsScrollAtZero) {
  // The home screen fits into 60 rows, so the largest possible scroll is zero. PgDn must stop
  // there and PgUp must not go below it.
  Model m = Feed(Home(), term::WindowSize{120, 60});
  m = Feed(m, Named("pgdown"));
  EXPECT_EQ(m.scroll, 0);
  m = Feed(m, Named("pgup"));
  EXPECT_EQ(m.scroll, 0);
}

TEST(UpdateHomeTest, MenuWrapsAndDigitsOpen) {
  struct Case {
    std::vector<std::string_view> keys;
    int menu;
  };
  // The menu has three entries, 0 to 2. Up, k, h and left step back, so one step from 0 wraps to
  // 2; down, j, l and right step forward, so three steps return to 0.
  const std::vector<Case> cases = {
      {{"up"}, 2},   {{"k"}, 2},           {{"h"}, 2},          {{"left"}, 2},
      {{"down"}, 1}, {{"j", "j", "j"}, 0}, {{"l", "right"}, 2}, {{"up", "up"}, 1},
  };
  for (const Case& c : cases) {
    Model m = Home();
    for (std::string_view k : c.keys) {
      m = Feed(m, Named(k));
    }
    EXPECT_EQ(m.menu, c.menu);
  }
  // Digits count from one and open the entry at once, without Enter: 2 is the list at index 1.
  Model list = Feed(Home(), Named("2"));
  EXPECT_EQ(list.action, Action::kList);
  EXPECT_EQ(list.screen, Screen::kForm);
  EXPECT_EQ(list.step, 0);
  EXPECT_TRUE(list.loading);
  Model issue = Feed(Home(), Named("1"));
  EXPECT_EQ(issue.action, Action::kIssue);
  // An engaged issue_names, even when empty, tells the issuing workflow from the others; a new
  // model leaves it unset.
  ASSERT_TRUE(issue.issue_names.has_value());
  EXPECT_TRUE(issue.options.grants.has_value());
  EXPECT_TRUE(Quits(Home().Update(Named("q")).second));
  EXPECT_TRUE(Quits(Home().Update(Named("esc")).second));
}

TEST(UpdateHomeTest, EnterWithListCursorPastTheCardsStillOpensOne) {
  Model m = Home();
  // The account list uses the same menu field as its cursor, so a value from a longer list can
  // still be there on the home screen. Index 7 has no card, and Enter falls back to the first.
  m.menu = 7;
  m = Feed(m, Named("enter"));
  EXPECT_EQ(m.screen, Screen::kForm);
  EXPECT_EQ(m.action, Action::kIssue);
  EXPECT_EQ(m.menu, 0);
}

TEST(UpdateHomeTest, EnterResetsTheRequest) {
  Model m = Home();
  // Leftovers from an earlier request. Opening a workflow must replace them with the defaults,
  // above all the uid, which belongs to one particular account.
  m.options.namespace_name = "elsewhere";
  m.revoke_uid = "uid-1";
  m = Feed(m, Named("3"));
  EXPECT_EQ(m.action, Action::kRevoke);
  EXPECT_EQ(m.options.namespace_name, "tessary-users");
  EXPECT_EQ(m.options.duration, "24h");
  EXPECT_EQ(m.options.role_name, "cluster-admin");
  EXPECT_EQ(m.revoke_uid, "");
}

TEST(StaleResultsTest, OperatorIdentityNeedsCurrentGenerationAndContext) {
  Model m = Home();
  auto info =
      std::make_shared<const service::OperatorInfo>(service::OperatorInfo{"lab", "lab-cluster", "me", {}});
  // A new model has an empty context name and generation 0, so this answer matches. The two below
  // each differ in one of these values and are dropped.
  Model applied = Feed(m, OperatorLoadedMsg{"", 0, info, Error()});
  EXPECT_EQ(applied.operator_, info);
  EXPECT_FALSE(applied.operator_unavailable);

  EXPECT_EQ(Feed(m, OperatorLoadedMsg{"", 1, info, Error()}).operator_, nullptr);
  EXPECT_EQ(Feed(m, OperatorLoadedMsg{"other", 0, info, Error()}).operator_, nullptr);
  // A field that got focus first makes the start-up answer stale.
  Model focused = Feed(m, Named("2"));
  // Opening the list form focused a field and moved the generation past 0.
  EXPECT_EQ(Feed(focused, OperatorLoadedMsg{"", 0, info, Error()}).operator_, nullptr);

  Model failed = Feed(m, OperatorLoadedMsg{"", 0, nullptr, Error::New("no kubeconfig")});
  EXPECT_TRUE(failed.operator_unavailable);
}

TEST(StaleResultsTest, SuggestionsOnlyForTheCurrentFocus) {
  Model m = ListForm();
  m.action = Action::kRevoke;
  m.step = 1;
  (void)m.Focus();
  // Read after Focus, which is what started the request being answered.
  const int gen = m.generation;
  Model stale = Feed(m, SuggestionsMsg{"", gen - 1, {"a", "b"}, "", Error()});
  EXPECT_TRUE(stale.suggestions.empty());
  // The stale answer must not end the loading state, since the current request is still open.
  EXPECT_TRUE(stale.loading);

  Model fresh = Feed(m, SuggestionsMsg{"", gen, {"a", "b"}, "", Error()});
  EXPECT_EQ(fresh.suggestions, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(fresh.loading);

  Model failed = Feed(m, SuggestionsMsg{"", gen, {}, "", Error::New("dial tcp: refused")});
  EXPECT_EQ(failed.fetch_error, i18n::Text("en", "error.suggestions", "dial tcp: refused"));
  // The error from the cluster is kept apart from the sentence around it, so only the sentence is
  // translated.
  EXPECT_EQ(Feed(failed, Named("f2")).fetch_error,
            i18n::Text("zh-CN", "error.suggestions", "dial tcp: refused"));

  Model away = m;
  // The generation is still the current one, but the form is no longer on screen. The number alone
  // is not enough to accept an answer.
  away.screen = Screen::kHome;
  EXPECT_TRUE(Feed(away, SuggestionsMsg{"", gen, {"a"}, "", Error()}).suggestions.empty());
}

TEST(StaleResultsTest, EmptyContextListOpensTheChooser) {
  Model m = ListForm();
  // No contexts and no error means that the kubeconfig offers nothing to choose, so the form gives
  // way to the file chooser.
  Model chooser = Feed(m, SuggestionsMsg{"", m.generation, {}, "", Error()});
  EXPECT_EQ(chooser.screen, Screen::kKubeconfig);
  EXPECT_EQ(chooser.kubeconfig_parent, Screen::kHome);
  EXPECT_EQ(chooser.message, i18n::Text("en", "kubeconfig.empty"));
  // Leaving the form raises the generation, so an answer still under way for the old field is
  // ignored.
  EXPECT_GT(chooser.generation, m.generation);
}

TEST(StaleResultsTest, ContextSuggestionsPrefillTheCurrentContext) {
  Model m = ListForm();
  // The fourth value is the current context. It is put into the input as a browsed choice and its
  // row, index 1, is highlighted.
  Model filled = Feed(m, SuggestionsMsg{"", m.generation, {"dev", "lab"}, "lab", Error()});
  EXPECT_EQ(filled.input.Value(), "lab");
  EXPECT_TRUE(filled.picker_browsing);
  EXPECT_EQ(filled.selected, 1);
}

TEST(StepValidationTest, EnterTwiceStartsOneCheckAndStaleAnswersAreDropped) {
  Model m = ListForm();
  m.input.SetValue("lab");
  auto [first, cmd1] = m.Update(Named("enter"));
  EXPECT_TRUE(first.validating_step);
  EXPECT_TRUE(static_cast<bool>(cmd1));
  const int id = first.step_validation_id;
  // While a check is in flight Enter does nothing: no second command, and the id stays, so the
  // first answer is still accepted.
  auto [second, cmd2] = first.Update(Named("enter"));
  EXPECT_FALSE(static_cast<bool>(cmd2));
  EXPECT_EQ(second.step_validation_id, id);

  // Esc drops the check in flight; its late answer changes nothing.
  Model back = Feed(second, Named("esc"));
  EXPECT_EQ(back.screen, Screen::kHome);
  // The content of this answer is correct; it is dropped because Esc has given up the check with
  // this id.
  Model late = Feed(back, StepValidatedMsg{id, "context", "lab", "lab-cluster", nullptr, Error()});
  EXPECT_EQ(late.context_name, "");
  EXPECT_EQ(late.screen, Screen::kHome);

  // Typing changes the text: the answer for the old text is dropped.
  Model typed = Feed(second, term::CharKey('x'));
  EXPECT_FALSE(typed.validating_step);
  EXPECT_EQ(Feed(typed, StepValidatedMsg{id, "context", "lab", "", nullptr, Error()}).context_name, "");
  // The id is right but the field key is not. The next line has the right key with an older id. An
  // answer must match in both.
  EXPECT_EQ(Feed(second, StepValidatedMsg{id, "namespace", "lab", "", nullptr, Error()}).context_name, "");
  EXPECT_EQ(Feed(second, StepValidatedMsg{id - 1, "context", "lab", "", nullptr, Error()}).context_name, "");
}

TEST(StepValidationTest, MatchingAnswerSavesAndMovesOn) {
  Model m = ListForm();
  m.input.SetValue("lab");
  m = Feed(m, Named("enter"));
  auto info = std::make_shared<const service::OperatorInfo>(service::OperatorInfo{"lab", "c", "me", {}});
  auto [done, cmd] = m.Update(StepValidatedMsg{m.step_validation_id, "context", "lab", "c", info, Error()});
  EXPECT_EQ(done.context_name, "lab");
  EXPECT_EQ(done.cluster_name, "c");
  EXPECT_EQ(done.operator_, info);
  // The context is the only field of the list workflow, so a valid answer leads straight to the
  // list, which is busy until the accounts arrive.
  EXPECT_EQ(done.screen, Screen::kList);
  EXPECT_TRUE(done.busy);
  EXPECT_TRUE(static_cast<bool>(cmd));

  // Starts again from m, which is still waiting, because Update did not change it. On failure the
  // form stays open so that the value can be corrected.
  Model failed =
      Feed(m, StepValidatedMsg{m.step_validation_id, "context", "lab", "", nullptr, Error::New("x509")});
  EXPECT_EQ(failed.screen, Screen::kForm);
  EXPECT_EQ(failed.message, i18n::Text("en", "step.validation_failed", "lab", "x509"));
  EXPECT_FALSE(failed.validating_step);
}

TEST(FormTest, FailedSaveKeepsValuesAndExplainsInEveryLanguage) {
  Model m = Home();
  m.action = Action::kRevoke;
  m.step = 1;
  (void)m.Focus();
  // Capitals and an underscore break the name rule. The form finds this by itself, so no cluster
  // check is started and the saved namespace stays.
  m.input.SetValue("Bad_Name");
  m = Feed(m, Named("enter"));
  EXPECT_EQ(m.options.namespace_name, "tessary-users");
  EXPECT_FALSE(m.validating_step);
  EXPECT_EQ(
      m.message,
      "\"Bad_Name\" must be a DNS-1123 label (lowercase letters, digits or hyphens, max 63): a lowercase "
      "RFC 1123 label must consist of lower case alphanumeric characters or '-', and must start and end "
      "with an alphanumeric character (e.g. 'my-name',  or '123-abc', regex used for validation is "
      "'[a-z0-9]([-a-z0-9]*[a-z0-9])?')");
  // The fifth press reaches German. The detailed rule text exists in English only, so other
  // languages show their own short explanation.
  Model de = Press(m, {"f2", "f2", "f2", "f2", "f2"});
  EXPECT_EQ(de.locale, "de");
  EXPECT_EQ(de.message, i18n::Text("de", "error.validation", i18n::Text("de", "error.name")));
}

TEST(FormTest, TabPutsTheFirstCandidateWhenTextIsNotOne) {
  Model m = ListForm();
  m.suggestions = {"dev", "lab", "alpha"};
  m.input.SetValue("a");  // not a candidate itself; filters to lab and alpha
  m = Feed(m, Named("tab"));
  EXPECT_EQ(m.input.Value(), "lab");
  EXPECT_TRUE(m.picker_browsing);
  // Walking keeps the filtered list of the typed query.
  m = Feed(m, Named("down"));
  EXPECT_EQ(m.input.Value(), "alpha");
  m = Feed(m, Named("down"));
  // The list does not wrap while walking: Down on the last row stays there, unlike the home menu.
  EXPECT_EQ(m.input.Value(), "alpha");
  m = Feed(m, Named("up"));
  EXPECT_EQ(m.input.Value(), "lab");
  // The index counts within the filtered list, where lab is 0, although it is 1 among all
  // suggestions.
  EXPECT_EQ(m.selected, 0);
}

TEST(FormTest, PastedNamesAreJoinedWithSingleBlanks) {
  Model m = Feed(Home(), Named("1"));
  m.step = 2;
  (void)m.Focus();
  const int id = m.step_validation_id;
  m = Feed(m, term::Paste{"alice\n\n  bob\t carol \n"});
  EXPECT_EQ(m.input.Value(), "alice bob carol");
  // A paste changes the text just as typing does, so the id moves on and an answer for the old
  // text no longer fits.
  EXPECT_GT(m.step_validation_id, id);
}

TEST(FormTest, CtrlUClearsAndEscGoesBackOneField) {
  Model m = Home();
  m.action = Action::kRevoke;
  m.step = 2;
  (void)m.Focus();
  m.input.SetValue("alice");
  m = Feed(m, Named("ctrl+u"));
  EXPECT_EQ(m.input.Value(), "");
  m = Feed(m, Named("esc"));
  EXPECT_EQ(m.step, 1);
  // Focus fills the input with the value saved for the field it returns to, so the cleared account
  // name does not follow along.
  EXPECT_EQ(m.input.Value(), "tessary-users");
}

TEST(MessagesTest, AccountsLoadedAndDone) {
  Model m = Home();
  m.screen = Screen::kList;
  m.busy = true;
  // The cursor stands on a third row, but the new list has just one account. It has to go back to
  // 0 to stay inside the list.
  m.menu = 2;
  service::ManagedAccount a;
  a.username = "alice";
  a.namespace_name = "team";
  Model loaded = Feed(m, AccountsLoadedMsg{{a}, Error()});
  EXPECT_FALSE(loaded.busy);
  EXPECT_EQ(loaded.menu, 0);
  ASSERT_EQ(loaded.accounts.size(), 1u);
  Model failed = Feed(m, AccountsLoadedMsg{{}, Error::New("forbidden")});
  EXPECT_EQ(failed.message, i18n::Text("en", "error.details", "forbidden"));

  Model revoking = Home();
  revoking.busy = true;
  revoking.screen = Screen::kSummary;
  // Localized keeps the function that builds the text. F2 runs it again, so the finished result
  // changes language too, with its values unchanged.
  const LocalizedText done =
      revoking.Localized([](const Model& x) { return x.Text("result.revoked", "n", "a", "u"); });
  Model result = Feed(revoking, DoneMsg{nullptr, "", done, "", Error()});
  EXPECT_EQ(result.screen, Screen::kResult);
  EXPECT_FALSE(result.result_error);
  EXPECT_EQ(Feed(result, Named("f2")).message, i18n::Text("zh-CN", "result.revoked", "n", "a", "u"));
  Model broken = Feed(revoking, DoneMsg{nullptr, "", {}, "", Error::New("conflict")});
  EXPECT_TRUE(broken.result_error);
  EXPECT_EQ(broken.message, i18n::Text("en", "error.details", "conflict"));
  EXPECT_EQ(Feed(broken, Named("enter")).screen, Screen::kHome);
}

TEST(MessagesTest, SpinnerTurnsOnlyWhileSomethingRuns) {
  Model m = Home();
  const term::Cmd tick = m.spinner.Tick();
  // The spinner's tick fires after one interval; run it to get the message.
  const term::Msg msg = tick(Context::Background());
  // When idle the tick is not answered with another one, so the animation stops by itself and does
  // not wake the program for nothing.
  EXPECT_FALSE(static_cast<bool>(m.Update(msg).second));
  m.busy = true;
  // The same message now yields the next tick and moves the frame on, because something is
  // running.
  auto [next, cmd] = m.Update(msg);
  EXPECT_TRUE(static_cast<bool>(cmd));
  EXPECT_NE(next.spinner.Frame(), m.spinner.Frame());
}

TEST(ListKeysTest, RevokeFromListGoesToSummaryAndBack) {
  Model m = Home();
  m.screen = Screen::kList;
  m.action = Action::kList;
  service::ManagedAccount a;
  a.username = "alice";
  a.namespace_name = "team";
  a.uid = "uid-1";
  m.accounts = {a};
  m = Feed(m, Named("r"));
  EXPECT_EQ(m.screen, Screen::kSummary);
  EXPECT_EQ(m.revoke_uid, "uid-1");
  // The username is step 2 of the delete form, so 3 lies past its last field. Esc then returns to
  // the list, while a summary reached at step 2 goes back to the form.
  EXPECT_EQ(m.step, 3);
  m = Feed(m, Named("esc"));
  EXPECT_EQ(m.screen, Screen::kList);
  EXPECT_EQ(m.action, Action::kList);
  // Keys that need an account do nothing on an empty list.
  Model empty = Home();
  empty.screen = Screen::kList;
  EXPECT_EQ(Feed(empty, Named("enter")).screen, Screen::kList);
  EXPECT_EQ(Feed(empty, Named("r")).screen, Screen::kList);
}

}  // namespace
}  // namespace tessary::tui

namespace tessary::tui {
namespace {

TEST(InitTest, AsksForBackgroundAndOperatorTogether) {
  const Model m = NewWithLocale("/nonexistent/kubeconfig", "en");
  const term::Cmd init = m.Init();
  ASSERT_TRUE(static_cast<bool>(init));
  // Running the batch only hands back its commands; neither of the two is started here.
  const term::Msg msg = init(Context::Background());
  ASSERT_EQ(msg.type(), typeid(term::BatchMsg));
  EXPECT_EQ(std::any_cast<term::BatchMsg>(msg).cmds.size(), 2u);
  EXPECT_EQ(m.screen, Screen::kHome);
  EXPECT_EQ(m.selected, -1);
  EXPECT_EQ(m.width, 100);
  EXPECT_EQ(m.height, 30);
  EXPECT_TRUE(m.dark);
  EXPECT_FALSE(m.issue_names.has_value());
  EXPECT_EQ(m.input.Prompt(), "› ");
  EXPECT_EQ(m.input.CharLimit(), 4096);
  // The default width of 100 less 4 for the frame is 96, and the input gives up 10 more, as after
  // a resize.
  EXPECT_EQ(m.input.Width(), 96 - 10);
}

TEST(FormTest, ChoiceOnlyFieldIgnoresTyping) {
  Model m = testutil::Feed(NewWithLocale("", "en"), testutil::Named("1"));
  m.step = 5;
  (void)m.Focus();
  ASSERT_EQ(m.FocusedField()->key, "tls");
  // The field opens on its default choice, and letters leave it alone, so the input cannot hold a
  // value that is not offered.
  EXPECT_EQ(m.input.Value(), "embed-ca");
  m = testutil::Press(m, {"x", "y"});
  EXPECT_EQ(m.input.Value(), "embed-ca");
  m = testutil::Press(m, {"down"});
  EXPECT_EQ(m.input.Value(), "insecure-skip-tls-verify");
  m = testutil::Feed(m, testutil::Named("enter"));
  // The choice is stored as a flag. It needs no answer from the cluster, so Enter moves to step 6
  // at once.
  EXPECT_TRUE(m.options.insecure);
  EXPECT_EQ(m.step, 6);
}

}  // namespace
}  // namespace tessary::tui
