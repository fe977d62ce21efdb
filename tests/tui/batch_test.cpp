// The issuance screens: the account list, the shared grants step, the batch
// review, the strictly sequential run with its row states, retry, a clean
// stop, and the rendering of the results.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "i18n/catalog.h"
#include "term/width.h"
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
using testutil::Press;

// Runs the command to learn the type of its message, so it should only be given commands that are
// cheap to run. An empty command counts as no quit.
bool IsQuit(const term::Cmd& cmd) {
  return cmd && cmd(Context::Background()).type() == typeid(term::QuitMsg);
}

// The file name follows the pattern <name>.lab.kubeconfig, matching the context "lab" that
// Reviewing sets. The existing flag decides whether the review labels the row [Reuse] or [Create].
service::BatchIssueEntry Entry(const std::string& name, bool existing = false) {
  service::BatchIssueEntry e;
  e.options.username = name;
  e.options.namespace_name = "tessary-users";
  e.options.duration = "24h";
  e.options.output = "/home/op/" + name + ".lab.kubeconfig";
  e.existing = existing;
  return e;
}

// The outcome of a complete issuance, with its operations in the order they happen: reserve the
// file, create the account, issue the token, write the file. Tests derive other outcomes from it,
// for example by clearing output to act out a token that never reached its file.
service::Result Written(const std::string& name) {
  service::Result r;
  r.operations = {{"created", "kubeconfig", "", "/home/op/" + name + ".lab.kubeconfig", "reserved"},
                  {"created", "ServiceAccount", "tessary-users", name, "labels"},
                  {"issued", "TokenRequest", "tessary-users", name + "/token", ""},
                  {"updated", "kubeconfig", "", "/home/op/" + name + ".lab.kubeconfig", "written"}};
  r.credential.id = "cred-" + name;
  r.credential.kubeconfig_user = name + "-user";
  r.credential.subject = "system:serviceaccount:tessary-users:" + name;
  r.output = "/home/op/" + name + ".lab.kubeconfig";
  return r;
}

// An issuance of the given accounts, planned and on the review screen.
Model Reviewing(const std::vector<std::string>& names, const std::string& locale = "en") {
  // The window is 120 columns wide, and the line width check in the results test relies on that
  // number.
  Model m = Feed(NewWithLocale("/k/config", locale), term::WindowSize{120, 40});
  m.StartIssue();
  m.context_name = "lab";
  m.issue_names = names;
  // The indices stay empty in a first plan, where the entries become the rows as they are. Only a
  // retry fills them, to say which row each entry belongs to.
  BatchPlannedMsg planned;
  for (const std::string& n : names) {
    planned.entries.push_back(Entry(n, n == "alice"));
  }
  // Puts the model in the state of waiting for a plan, so the hand-made answer can be fed in
  // without running the planning command.
  m.busy = true;
  return Feed(m, planned);
}

// Collects the statuses in row order, so that one assertion covers every row and also catches a
// change to a row that should have been left alone.
std::vector<std::string> Statuses(const Model& m) {
  std::vector<std::string> out;
  for (const BatchIssueRow& r : m.batch_rows) {
    out.push_back(r.status);
  }
  return out;
}

TEST(IssueAccountsTest, KeysOfTheAccountList) {
  Model m = Feed(NewWithLocale("/k/config", "en"), term::WindowSize{100, 30});
  m.StartIssue();
  m.issue_names = std::vector<std::string>{"alice", "bob", "carol"};
  m.screen = Screen::kIssueAccounts;

  // Three steps down in a list of three stop at index 2. A cursor that wrapped around would be
  // back at 0.
  m = Press(m, {"j", "j", "j"});
  EXPECT_EQ(m.account_menu, 2);
  // Removing carol at index 2 leaves two names, so the cursor has to move back to 1 to stay on a
  // row.
  m = Press(m, {"d"});
  EXPECT_THAT(*m.issue_names, ElementsAre("alice", "bob"));
  EXPECT_EQ(m.account_menu, 1);
  // The cursor goes up to alice and removes her. The single-account options must follow the list,
  // so the username becomes bob, the name that is left.
  m = Press(m, {"k", "d"});
  EXPECT_THAT(*m.issue_names, ElementsAre("bob"));
  EXPECT_EQ(m.options.username, "bob");

  // A failed load of existing access holds Enter until a reload succeeds.
  m.issue_access_error = true;
  EXPECT_EQ(Press(m, {"enter"}).screen, Screen::kIssueAccounts);
  m.issue_access_error = false;
  // Press returns a changed copy, so m itself stays on the account list and the checks below can
  // go on from there.
  const Model grants = Press(m, {"enter"});
  EXPECT_EQ(grants.screen, Screen::kIssueGrants);
  EXPECT_EQ(grants.step, 3);

  // Removing the last name leaves an empty list; Enter does nothing.
  m = Press(m, {"d"});
  EXPECT_TRUE(m.issue_names->empty());
  EXPECT_EQ(Press(m, {"enter"}).screen, Screen::kIssueAccounts);
  // Adding must work from an empty list, since Enter is blocked there and the operator needs a way
  // forward.
  const Model adding = Press(m, {"a"});
  EXPECT_EQ(adding.screen, Screen::kForm);
  EXPECT_EQ(adding.FocusedField()->key, "username");
}

TEST(IssueAccountsTest, ListShowsLabelsAndExistingAccess) {
  // Tall enough for all three rows (the body keeps 19 lines for the rest).
  Model m = Feed(NewWithLocale("/k/config", "en"), term::WindowSize{100, 40});
  m.StartIssue();
  m.issue_names = std::vector<std::string>{"alice", "bob", "carol"};
  // The three accounts cover the three labels. A state with a uid means the account exists and is
  // reused, a state without one means it will be created, and no state at all (carol) means it was
  // not checked.
  service::AccessState alice;
  alice.account.uid = "uid-a";
  service::Grant g;
  // The fields are scope, namespace, role kind and role name, which the view joins to "team-a ·
  // Role/reader".
  g.spec = {"namespace", "team-a", "Role", "reader"};
  alice.grants.push_back(g);
  m.issue_account_states["alice"] = alice;
  m.issue_account_states["bob"] = service::AccessState();
  m.screen = Screen::kIssueAccounts;
  const std::string view = Plain(m.View());
  EXPECT_THAT(view, HasSubstr("Accounts (3)"));
  EXPECT_THAT(view, HasSubstr("› alice  [Reuse]"));
  EXPECT_THAT(view, HasSubstr("bob  [Create]"));
  EXPECT_THAT(view, HasSubstr("carol  [Not checked]"));
  EXPECT_THAT(view, HasSubstr("Existing access retained for alice"));
  EXPECT_THAT(view, HasSubstr("team-a · Role/reader"));
}

TEST(IssueGrantsTest, NewGrantsShowInTheAccessTable) {
  Model m = Feed(NewWithLocale("/k/config", "en"), term::WindowSize{120, 40});
  m.StartIssue();
  m.issue_names = std::vector<std::string>{"alice"};
  m.screen = Screen::kIssueGrants;
  // A cluster grant carries an empty namespace. The table must describe it as cluster-wide instead
  // of leaving a gap.
  m.options.grants = std::vector<service::GrantSpec>{{"namespace", "team-a", "ClusterRole", "view"},
                                                     {"cluster", "", "ClusterRole", "edit"}};
  m.grant_menu = 1;
  const std::string view = Plain(m.View());
  // The workspace's table: its header, one ADD row per grant, the cursor on
  // the second, and its description under the table.
  EXPECT_THAT(view, HasSubstr("CHANGE"));
  EXPECT_THAT(view, HasSubstr("ROLE"));
  EXPECT_THAT(view, HasSubstr("ADD"));
  EXPECT_THAT(view, HasSubstr("ClusterRole/view"));
  EXPECT_THAT(view, HasSubstr("› ADD"));
  EXPECT_THAT(view, HasSubstr("cluster-wide · ClusterRole/edit"));
}

TEST(IssueGrantsTest, RemoveEditAndTheEmptyConfirmation) {
  Model m = Feed(NewWithLocale("/k/config", "en"), term::WindowSize{100, 30});
  m.StartIssue();
  m.issue_names = std::vector<std::string>{"alice"};
  m.screen = Screen::kIssueGrants;
  const service::GrantSpec view{"namespace", "team-a", "ClusterRole", "view"};
  const service::GrantSpec edit{"cluster", "", "ClusterRole", "edit"};
  // The same grant stands at index 0 and 2 with another between them, so one key press must take
  // the list from three entries to one.
  m.options.grants = std::vector<service::GrantSpec>{view, edit, view};

  // d removes every copy of the grant under the cursor.
  m = Press(m, {"d"});
  EXPECT_THAT(*m.options.grants, ElementsAre(edit));
  // The cursor is still at 0 and now points at the remaining grant, so the same key empties the
  // list.
  m = Press(m, {"d"});
  EXPECT_TRUE(m.options.grants->empty());
  // d and e on an empty list do nothing.
  EXPECT_EQ(Press(m, {"e"}).screen, Screen::kIssueGrants);

  // Enter without grants asks first; Esc closes; a goes to the grant form.
  m = Press(m, {"enter"});
  EXPECT_TRUE(m.grant_empty_confirm);
  const std::string modal = Plain(m.View());
  EXPECT_THAT(modal, HasSubstr("Continue without adding grants?"));
  EXPECT_THAT(modal, HasSubstr("Continue without new grants"));
  // Esc, a and Enter are each pressed on the same model with the question open. They are
  // alternative answers, not a sequence.
  EXPECT_FALSE(Press(m, {"esc"}).grant_empty_confirm);
  const Model adding = Press(m, {"a"});
  // The grant form is shared with the standalone grant action. The issue_editing flag records that
  // it was entered from an issuance.
  EXPECT_EQ(adding.action, Action::kGrant);
  EXPECT_TRUE(adding.issue_editing);
  EXPECT_EQ(adding.screen, Screen::kForm);
  // A second Enter accepts having no grants and moves on to the credential settings, which start
  // with the duration.
  const Model settings = Press(m, {"enter"});
  EXPECT_EQ(settings.FocusedField()->key, "duration");
}

TEST(BatchRunTest, AccountsRunOneAfterAnotherAndStopAtTheFirstFailure) {
  Model m = Reviewing({"alice", "bob", "carol", "dave"});
  ASSERT_EQ(m.screen, Screen::kBatchReview);
  EXPECT_THAT(Plain(m.View()), HasSubstr("Issue 4 credentials"));

  // The returned command would issue for alice. It is only checked for presence and not run, and
  // its answer is fed by hand below.
  auto [running, cmd] = m.Update(Named("enter"));
  ASSERT_TRUE(cmd);
  EXPECT_THAT(Statuses(running), ElementsAre("running", "pending", "pending", "pending"));
  EXPECT_TRUE(running.batch_running);
  EXPECT_EQ(running.screen, Screen::kBatchResult);
  // Keys other than stopping are ignored while an account runs.
  EXPECT_EQ(Press(running, {"r"}).busy, false);
  EXPECT_THAT(Plain(running.View()), Not(HasSubstr("[ r ]")));

  // The success of row 0 both closes that row and returns the command for row 1. This chaining
  // keeps the run sequential, with at most one row running.
  auto [second, next] = running.Update(BatchIssuedMsg{0, Written("alice"), Error()});
  EXPECT_TRUE(next);
  EXPECT_THAT(Statuses(second), ElementsAre("success", "running", "pending", "pending"));
  // A message for a row that is not running is ignored.
  EXPECT_THAT(Statuses(Feed(second, BatchIssuedMsg{3, {}, Error::New("late")})),
              ElementsAre("success", "running", "pending", "pending"));

  // The service account was created but no token was issued, so the row counts as failed and may
  // be retried. Compare the attention status in the next test.
  service::Result partial;
  partial.operations = {{"created", "ServiceAccount", "tessary-users", "bob", "labels"}};
  auto [stopped, none] = second.Update(BatchIssuedMsg{1, partial, Error::New("TokenRequest failed: boom")});
  // No further command is returned, so carol and dave stay pending and nothing else is issued
  // after a failure.
  EXPECT_FALSE(none);
  EXPECT_THAT(Statuses(stopped), ElementsAre("success", "failed", "pending", "pending"));
  EXPECT_FALSE(stopped.batch_running);
  // The cursor jumps to the failed row, so its error is on screen without any key press.
  EXPECT_EQ(stopped.batch_menu, 1);
  const std::string view = Plain(stopped.View());
  EXPECT_THAT(view, HasSubstr("1 / 4 succeeded · 1 need attention"));
  EXPECT_THAT(view, HasSubstr("Incomplete; check details"));
  EXPECT_THAT(view, HasSubstr("TokenRequest failed: boom"));
  EXPECT_THAT(view, HasSubstr("[ r ] Retry unfinished"));

  // Retry re-plans rows 2, 3 and 4 only; the result maps back onto them.
  auto [replanning, plan] = stopped.Update(Named("r"));
  EXPECT_TRUE(replanning.busy);
  ASSERT_TRUE(plan);
  // Entry i belongs to row indices[i], so bob, the first entry, lands on row 1. Without the
  // mapping he would overwrite alice's finished row 0.
  BatchPlannedMsg replanned;
  replanned.indices = {1, 2, 3};
  replanned.entries = {Entry("bob"), Entry("carol"), Entry("dave")};
  const Model retry = Feed(replanning, replanned);
  EXPECT_EQ(retry.screen, Screen::kBatchReview);
  // Bob goes from failed back to pending, while the success of alice is kept.
  EXPECT_THAT(Statuses(retry), ElementsAre("success", "pending", "pending", "pending"));
  // The title counts the three accounts of this plan, not the four rows of the batch.
  EXPECT_THAT(Plain(retry.View()), HasSubstr("Issue 3 credentials"));
  // Esc on the review after a partial run goes back to the results.
  EXPECT_EQ(Press(retry, {"esc"}).screen, Screen::kBatchResult);
}

TEST(BatchRunTest, ATokenIssuedBeforeTheFailureNeedsAttentionAndIsNeverRetried) {
  Model m = Reviewing({"alice", "bob"});
  m = Press(m, {"enter"});
  // The operations still list the issued token, but output is empty because the file was never
  // written. A live token may now exist that nobody holds, and a plain retry would issue another
  // one.
  service::Result r = Written("alice");
  r.output.clear();
  m = Feed(m, BatchIssuedMsg{0, r, Error::New("write kubeconfig: disk full")});
  EXPECT_THAT(Statuses(m), ElementsAre("attention", "pending"));
  const std::string view = Plain(m.View());
  EXPECT_THAT(view, HasSubstr("! Needs attention"));
  EXPECT_THAT(view, HasSubstr("Automatic retries skip this account"));
  auto [next, cmd] = m.Update(Named("r"));
  // Bob is still pending, so a retry has work to do even though alice is left out of it.
  ASSERT_TRUE(next.busy);
  // The retry asks only for the pending account.
  EXPECT_THAT(Statuses(Feed(next, BatchPlannedMsg{{Entry("bob")}, {1}, Error()})),
              ElementsAre("attention", "pending"));
}

TEST(BatchRunTest, AFailedRetryPlanKeepsTheResults) {
  Model m = Reviewing({"alice", "bob"});
  m = Press(m, {"enter"});
  m = Feed(m, BatchIssuedMsg{0, {}, Error::New("boom")});
  m = Press(m, {"r"});
  // The failed plan brings no entries and only names the rows it was for. Those rows must keep
  // their old status, so alice stays failed and is not reset to pending.
  m = Feed(m, BatchPlannedMsg{{}, {0, 1}, Error::New("forbidden")});
  EXPECT_EQ(m.screen, Screen::kBatchResult);
  EXPECT_THAT(Statuses(m), ElementsAre("failed", "pending"));
  EXPECT_THAT(m.message, HasSubstr("Batch check failed: forbidden. No credentials issued."));
}

TEST(BatchStopTest, CtrlCAndQCancelTheRunningAccountAndQuitOnlyAfterItsCleanUp) {
  for (const std::string key : {"ctrl+c", "q"}) {
    Model m = Reviewing({"alice", "bob", "carol"});
    m = Press(m, {"enter"});
    // Alice finishes first, so at the stop there is one issued credential to report, one running
    // account to cancel and one that has not started.
    m = Feed(m, BatchIssuedMsg{0, Written("alice"), Error()});
    ASSERT_TRUE(m.batch_running);

    auto [stopping, cmd] = m.Update(Named(key));
    // Quitting at once would drop the answer of the running account, and with it the outcome of
    // its clean-up.
    EXPECT_FALSE(IsQuit(cmd)) << key;
    EXPECT_TRUE(stopping.batch_stopping);
    EXPECT_THAT(Plain(stopping.View()), HasSubstr("Stopping")) << key;
    // The running command's context is cancelled, also when it registers
    // only after the stop.
    bool cancelled = false;
    stopping.batch_cancel_run->Arm([&] { cancelled = true; });
    EXPECT_TRUE(cancelled) << key;
    // A second press does not quit before the clean-up has reported.
    EXPECT_FALSE(IsQuit(stopping.Update(Named("ctrl+c")).second)) << key;

    service::Result cleaned;
    // Bob's file was reserved and then deleted again, so nothing of his is left for the exit
    // report to list.
    cleaned.operations = {{"created", "kubeconfig", "", "/home/op/bob.lab.kubeconfig", "reserved"},
                          {"deleted", "kubeconfig", "", "/home/op/bob.lab.kubeconfig", "cleanup"}};
    auto [done, quit] = stopping.Update(BatchIssuedMsg{1, cleaned, Error::New("context canceled")});
    // The answer of the running row ends the program even though it is an error. No command for
    // carol follows, so she stays pending.
    EXPECT_TRUE(IsQuit(quit)) << key;
    EXPECT_THAT(Statuses(done), ElementsAre("success", "failed", "pending"));
    const std::string report = done.BatchExitReport();
    // The report is text kept for after the screen is gone. It lists the account and file of each
    // issued credential, here one of three.
    EXPECT_THAT(report, HasSubstr("Batch stopped: 1 / 3 accounts issued before the stop."));
    EXPECT_THAT(report, HasSubstr("tessary-users/alice  /home/op/alice.lab.kubeconfig"));
    EXPECT_THAT(report, Not(HasSubstr("bob")));
  }
  // Without a stop there is nothing to report.
  EXPECT_EQ(Reviewing({"alice"}).BatchExitReport(), "");
}

TEST(BatchViewTest, ResultOfTheSelectedAccountInEnglishAndChinese) {
  for (const std::string locale : {"en", "zh-CN"}) {
    Model m = Reviewing({"alice", "bob", "carol"}, locale);
    m = Press(m, {"enter"});
    m = Feed(m, BatchIssuedMsg{0, Written("alice"), Error()});
    m = Feed(m, BatchIssuedMsg{1, {}, Error::New("boom")});
    // The failure left the cursor on bob at row 1, so one step up selects alice and shows her
    // result.
    m = Press(m, {"k"});
    // The whole body; the frame shows its top and scrolls.
    const auto [w, h] = m.ContentSize();
    const std::string view = Plain(m.BatchResultView(w, h));
    // The arguments are the succeeded, total and attention counts. Taking the text from the
    // catalog lets one expectation serve both languages.
    EXPECT_THAT(view, HasSubstr(i18n::Text(locale, "batch.progress", 1, 3, 1))) << locale;
    EXPECT_THAT(view, HasSubstr("/home/op/alice.lab.kubeconfig")) << locale;
    EXPECT_THAT(view, HasSubstr("tessary revoke")) << locale;
    EXPECT_THAT(view, HasSubstr(i18n::Text(locale, "result.cluster"))) << locale;
    // Width is measured in terminal columns, where a Chinese character takes two, so a byte or
    // character count would not do.
    for (const std::string& line : Lines(m.View())) {
      EXPECT_LE(term::StringWidth(line), 120) << locale << ": " << line;
    }
  }
}

TEST(BatchViewTest, ReviewShowsFilesLabelsAndWarnings) {
  Model m = Reviewing({"alice", "bob"});
  // The grants and the insecure flag are set after the plan, as the review reads them from the
  // options each time it is drawn. Each of the two triggers its own warning.
  m.options.grants = std::vector<service::GrantSpec>{{"cluster", "", "ClusterRole", "cluster-admin"}};
  m.options.insecure = true;
  const std::string view = Plain(m.View());
  EXPECT_THAT(view, HasSubstr("Review issuance for 2 accounts"));
  EXPECT_THAT(view, HasSubstr("/home/op/"));
  // The rows show only the file name, as the directory is shown separately.
  EXPECT_THAT(view, HasSubstr("› alice [Reuse]  alice.lab.kubeconfig"));
  EXPECT_THAT(view, HasSubstr("bob [Create]  bob.lab.kubeconfig"));
  EXPECT_THAT(view, HasSubstr("cluster-wide · ClusterRole/cluster-admin"));
  EXPECT_THAT(view, HasSubstr("cluster-admin grants full control"));
  EXPECT_THAT(view, HasSubstr("Server identity will not be verified"));
}

TEST(BatchViewTest, OperationTableHasAHeaderFromSeventyColumns) {
  const Model m = NewWithLocale("", "en");
  const std::vector<service::IssueOperation> ops = {
      {"created", "ServiceAccount", "tessary-users", "alice", ""}};
  // At 69 columns a single operation takes two lines and has no header. One column more switches
  // to the table of header, rule and row, hence three lines.
  const std::vector<std::string> narrow = Lines(m.OperationTable(ops, 69));
  EXPECT_EQ(narrow.size(), 2u);
  EXPECT_THAT(narrow[0], HasSubstr("CREATED  ServiceAccount"));
  const std::vector<std::string> wide = Lines(m.OperationTable(ops, 70));
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_THAT(wide[0], HasSubstr("ACTION"));
  EXPECT_THAT(wide[0], HasSubstr("NAMESPACE / NAME"));
  // The rule character takes several bytes in UTF-8, so the string is built by appending it 70
  // times and not with a fill constructor.
  std::string rule;
  for (int i = 0; i < 70; ++i) {
    rule += "─";
  }
  EXPECT_EQ(wide[1], rule);
}

TEST(BatchViewTest, ResultFieldsAlignFromSixtyColumns) {
  for (const std::string locale : {"en", "zh-CN"}) {
    const Model m = NewWithLocale("", locale);
    const std::vector<std::pair<std::string, std::string>> pairs = {{"Subject", "system:serviceaccount:a:b"},
                                                                    {"Expires", ""}};
    // One column below the limit the two pairs are stacked over five lines. From 60 on each pair
    // takes a single line.
    EXPECT_EQ(Lines(m.ResultFields(pairs, 59)).size(), 5u) << locale;
    const std::vector<std::string> wide = Lines(m.ResultFields(pairs, 60));
    ASSERT_EQ(wide.size(), 2u) << locale;
    // Calling rfind with position 0 tests for a prefix, so padding after the value does not
    // matter.
    EXPECT_EQ(wide[0].rfind("Subject  system:serviceaccount:a:b", 0), 0u) << wide[0];
    // An empty value is shown as a dash, so that the field does not look cut off.
    EXPECT_EQ(wide[1].rfind("Expires  —", 0), 0u) << wide[1];
  }
}

TEST(BatchViewTest, TextFromOutsideIsSanitized) {
  Model m = Reviewing({"alice"});
  // One escape sequence arrives through a path and one through an error text, since both end up on
  // the results screen.
  m.batch_rows[0].entry.options.output = "/home/op/evil\x1b[31m.kubeconfig";
  m = Press(m, {"enter"});
  m = Feed(m, BatchIssuedMsg{0, {}, Error::New("bad\x1b]0;title\x07 answer")});
  const std::string view = m.View();
  // The view is searched without Plain, because stripping escapes first would hide what the test
  // looks for.
  EXPECT_THAT(view, Not(HasSubstr("\x1b]0;")));
  EXPECT_THAT(view, Not(HasSubstr("\x1b[31m.kubeconfig")));
}

TEST(BatchInputsTest, OneFilePerAccountInTheChosenDirectory) {
  Model m = NewWithLocale("", "en");
  m.StartIssue();
  m.issue_names = std::vector<std::string>{"alice", "bob"};
  // The slash in the cluster name has to be encoded as %2F, or the path would gain a directory
  // level.
  m.cluster_name = "prod/eu";
  // The trailing slash must not be doubled when the file name is appended.
  m.batch_directory = "/srv/creds/";
  service::AccessState alice;
  alice.account.uid = "uid-a";
  m.issue_account_states["alice"] = alice;
  const std::vector<service::Options> in = m.BatchInputs();
  ASSERT_EQ(in.size(), 2u);
  EXPECT_EQ(in[0].output, "/srv/creds/alice.prod%2Feu.kubeconfig");
  // The uid seen when the access was loaded travels with the request. Bob has no loaded state, so
  // his stays empty.
  EXPECT_EQ(in[0].expected_uid, "uid-a");
  EXPECT_EQ(in[1].output, "/srv/creds/bob.prod%2Feu.kubeconfig");
  EXPECT_EQ(in[1].expected_uid, "");
  EXPECT_EQ(in[1].username, "bob");
}

TEST(BatchPreviewTest, TheRequestAsTypedSoFar) {
  Model m = Feed(NewWithLocale("", "en"), term::WindowSize{130, 40});
  m.StartIssue();
  m.context_name = "lab";
  m.cluster_name = "lab";
  m.issue_names = std::vector<std::string>{"alice", "bob"};
  m.batch_directory = "/srv/creds";
  // Focus has to follow each change of step, because it ties the input to the field of that step.
  // Text set afterwards then counts as typed into it.
  m.step = 3;
  (void)m.Focus();
  m.input.SetValue("8h");
  std::string preview = Plain(m.PreviewView(24));
  EXPECT_THAT(preview, HasSubstr("alice, bob"));
  EXPECT_THAT(preview, HasSubstr("8h"));
  EXPECT_THAT(preview, HasSubstr("Token only"));
  // The directory field has not been reached yet, so showing file paths would present an
  // unconfirmed choice.
  EXPECT_THAT(preview, Not(HasSubstr("alice.lab.kubeconfig")));
  // A half-typed duration shows why it is not valid instead of the pairs.
  m.input.SetValue("5m");
  preview = Plain(m.PreviewView(24));
  EXPECT_THAT(preview, HasSubstr("duration"));
  EXPECT_THAT(preview, Not(HasSubstr("alice, bob")));
  // On the last field the files appear.
  m.step = 6;
  (void)m.Focus();
  m.input.SetValue("/srv/creds");
  preview = Plain(m.PreviewView(60));
  EXPECT_THAT(preview, HasSubstr("/srv/creds/alice.lab.kubeconfig"));
  EXPECT_THAT(preview, HasSubstr("/srv/creds/bob.lab.kubeconfig"));
}

}  // namespace
}  // namespace tessary::tui
