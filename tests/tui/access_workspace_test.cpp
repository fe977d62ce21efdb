// The access workspace: its grant table, the staged draft and its keys, the
// answers of its commands, and the texts of plans, reports and checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "i18n/catalog.h"
#include "service/records/grant_id.h"
#include "term/width.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testutil::Feed;
using testutil::Named;
using testutil::Plain;
using testutil::Press;
using testutil::Trimmed;

// Builds a grant as if it had been loaded from the cluster and belonged to this tool. An empty
// namespace makes it cluster-wide, and the role is always a ClusterRole. The ID is simply "id-"
// plus the binding name, so expected texts can be written out by hand; it is not what
// service::GrantID would compute.
service::Grant Managed(const std::string& ns, const std::string& role, const std::string& binding) {
  service::Grant g;
  g.spec = {ns.empty() ? "cluster" : "namespace", ns, "ClusterRole", role};
  g.binding_name = binding;
  g.id = "id-" + binding;
  g.managed = true;
  g.source = "tessary";
  g.matched_subjects = {{"ServiceAccount", "", "alice", "tessary-users"}};
  return g;
}

// The same grant, but held by a group and not managed. Such grants are shown in the table yet stay
// out of the draft.
service::Grant External(const std::string& ns, const std::string& role, const std::string& binding) {
  service::Grant g = Managed(ns, role, binding);
  g.managed = false;
  g.source = "external";
  g.matched_subjects = {{"Group", "rbac.authorization.k8s.io", "ops", ""}};
  return g;
}

// Alice's workspace, loaded: a managed view grant in "team" and an external
// cluster-wide admin binding.
Model Workspace(const std::string& locale = "en", int width = 100, int height = 30) {
  Model m = Feed(NewWithLocale("", locale), term::WindowSize{width, height});
  m.screen = Screen::kAccess;
  m.action = Action::kAccess;
  m.options.namespace_name = "tessary-users";
  m.options.username = "alice";
  m.access_state.account = {"tessary-users", "alice", "uid-1"};
  // The external grant has index 0 here, but rows put KEEP first: the managed grant is row 0 and
  // the external one row 1. Tests that use both grants and grant_menu must keep the two orders
  // apart.
  m.access_state.grants = {External("", "admin", "ops-admin"), Managed("team", "view", "tessary-alice-1")};
  // The draft starts as a copy of the managed specs, so the workspace begins without staged
  // changes. This has to follow the assignment of the grants.
  m.desired = m.CurrentManagedSpecs();
  return m;
}

// n must not be negative, because the cast would turn it into a huge length.
std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST(AccessTableTest, ColumnsByWidthInEnglishAndChinese) {
  struct Case {
    std::string locale;
    int width;
    std::string header;
  };
  // Columns start at the same cell in both languages: CHANGE takes 6 cells plus 6 spaces, 变更 takes
  // 4 plus 8, and the target begins at 12 either way. The source column appears from a width of
  // 75, and the 120-cell table also has the binding.
  const std::vector<Case> cases = {
      {"en", 74, "CHANGE" + Spaces(6) + "TARGET" + Spaces(10) + "ROLE"},
      {"en", 75, "CHANGE" + Spaces(6) + "TARGET" + Spaces(10) + "ROLE" + Spaces(13) + "SOURCE"},
      {"en", 120,
       "CHANGE" + Spaces(6) + "TARGET" + Spaces(10) + "ROLE" + Spaces(34) + "SOURCE" + Spaces(20) +
           "BINDING"},
      {"zh-CN", 74, "变更" + Spaces(8) + "目标" + Spaces(12) + "角色"},
      {"zh-CN", 75, "变更" + Spaces(8) + "目标" + Spaces(12) + "角色" + Spaces(13) + "来源"},
      {"zh-CN", 120,
       "变更" + Spaces(8) + "目标" + Spaces(12) + "角色" + Spaces(34) + "来源" + Spaces(22) + "绑定"},
  };
  for (const Case& c : cases) {
    const Model m = Workspace(c.locale);
    const std::vector<AccessRow> rows = m.AccessRows();
    const std::string table = m.AccessTable(rows, 0, c.width, 10);
    const std::vector<std::string> lines = Trimmed(table);
    ASSERT_EQ(lines.size(), 3u) << c.locale << " " << c.width;
    EXPECT_EQ(lines[0], c.header) << c.locale << " " << c.width;
    // The untrimmed lines must fill the width exactly, counted in terminal cells and not bytes: 变更
    // is six bytes in UTF-8 but four cells. A shorter or longer line would break the frame around
    // the table.
    for (const std::string& line : testutil::Lines(table)) {
      EXPECT_EQ(term::StringWidth(line), c.width) << c.locale << " " << c.width << ": " << line;
    }
  }
  const Model en = Workspace();
  // The second argument is the selected row, which gets the "›" marker; the others are indented by
  // two spaces so that the text lines up.
  const std::vector<std::string> wide = Trimmed(en.AccessTable(en.AccessRows(), 0, 120, 10));
  EXPECT_EQ(wide[1], "› KEEP" + Spaces(6) + "team" + Spaces(12) + "ClusterRole/view" + Spaces(22) +
                         "tessary-users/alice" + Spaces(7) + "tessary-alice-1");
  EXPECT_EQ(wide[2], "  EXTERNAL" + Spaces(2) + "cluster-wide" + Spaces(4) + "ClusterRole/admin" +
                         Spaces(21) + "ops" + Spaces(23) + "ops-admin");
  const Model zh = Workspace("zh-CN");
  EXPECT_THAT(Trimmed(zh.AccessTable(zh.AccessRows(), 1, 74, 10))[2], HasSubstr("› 外部      集群范围"));
}

TEST(AccessTableTest, LongCellsAreCutAndControlsNeverReachTheScreen) {
  Model m = Workspace();
  // The binding name carries a colour sequence and a bell. Both must vanish as a whole: dropping
  // only the escape byte would leave "[31m" visible.
  m.access_state.grants = {Managed("team", std::string(60, 'r'), "tessary-\x1b[31mbad\x07-name")};
  m.desired = m.CurrentManagedSpecs();
  const std::string table = m.AccessTable(m.AccessRows(), 0, 120, 10);
  const std::vector<std::string> lines = Trimmed(table);
  // The role cell holds 36 cells at this width: 12 for "ClusterRole/", 23 letters and the
  // ellipsis.
  EXPECT_THAT(lines[1], HasSubstr("ClusterRole/" + std::string(23, 'r') + "…"));
  EXPECT_THAT(lines[1], HasSubstr("tessary-bad-name"));
  EXPECT_THAT(table, Not(HasSubstr("[31m")));
  EXPECT_THAT(table, Not(HasSubstr("\x07")));
  // The details below the table are just as safe.
  const std::string view = m.AccessView(120, 30);
  EXPECT_THAT(Plain(view), HasSubstr("RoleBinding/team/tessary-bad-name"));
  EXPECT_THAT(view, Not(HasSubstr("[31m")));
}

TEST(AccessTableTest, TheWindowFollowsTheSelection) {
  Model m = Workspace("en", 100, 30);
  m.access_state.grants.clear();
  for (int i = 0; i < 30; ++i) {
    // Zero padding makes the text order equal to the numeric one, so row i is namespace i.
    const std::string n = (i < 10 ? "ns-0" : "ns-") + std::to_string(i);
    m.access_state.grants.push_back(Managed(n, "view", "b-" + n));
  }
  m.desired = m.CurrentManagedSpecs();
  // Ten rows fit at this height. With row 14 selected the window ends there and starts at 14 - 10
  // + 1 = 5.
  m.grant_menu = 14;
  const std::string view = Plain(m.AccessView(100, 30));
  for (int i = 0; i < 30; ++i) {
    const std::string n = (i < 10 ? "ns-0" : "ns-") + std::to_string(i);
    const bool shown = i >= 5 && i <= 14;
    // The two spaces match a padded table cell; the details line names the selected namespace too,
    // but with a single space after it.
    EXPECT_EQ(view.find(n + "  ") != std::string::npos, shown) << n;
  }
  EXPECT_THAT(view, HasSubstr("› KEEP      ns-14"));
  // A selection within the first ten rows needs no scrolling, so the window starts at row 0 again.
  m.grant_menu = 3;
  EXPECT_THAT(Plain(m.AccessView(100, 30)), HasSubstr("ns-00  "));
}

TEST(AccessRowsTest, SortedKeepFirstThenBySpecTextAndBinding) {
  Model m = Workspace();
  // Both bindings of "b" carry the same spec, and a single entry in the draft keeps them both. The
  // grant in "c" is missing from the draft and becomes REMOVE, while the spec without a binding
  // becomes ADD. After the KEEP rows the other statuses are not ranked among themselves; only the
  // spec text and binding decide.
  m.access_state.grants = {Managed("b", "view", "x2"), Managed("b", "view", "x1"),
                           External("a", "view", "e1"), Managed("c", "edit", "c1")};
  m.desired = {m.access_state.grants[0].spec, {"namespace", "a", "Role", "new"}};
  std::vector<std::string> order;
  for (const AccessRow& r : m.AccessRows()) {
    // Eight characters cut the planned name down to "tessary-" and leave the computed ID out of
    // the comparison; the other names are shorter and stay whole.
    order.push_back(r.status + " " + r.spec.namespace_name + " " + r.binding_name.substr(0, 8));
  }
  // "a · ClusterRole/…" sorts before "a · Role/…".
  EXPECT_THAT(order, ElementsAre("KEEP b x1", "KEEP b x2", "EXTERNAL a e1", "ADD a tessary-", "REMOVE c c1"));
  const AccessRow added = m.AccessRows()[3];
  // The ID follows from the account and the spec alone, so the binding's name is known before
  // anything is created.
  EXPECT_EQ(added.id, service::GrantID(m.access_state.account, added.spec));
  EXPECT_EQ(added.binding_name, "tessary-alice-" + added.id);
}

TEST(AccessDraftTest, RemoveUndoAndCancel) {
  Model m = Workspace();
  m.grant_menu = 0;  // the KEEP row
  m = Feed(m, Named("d"));
  // Without KEEP the row sorts behind the cluster-wide external one. The cursor has to follow it,
  // or a second d would hit another grant; hence the lookup through grant_menu and not a fixed
  // index.
  ASSERT_EQ(m.AccessRows()[m.grant_menu].status, "REMOVE");
  // Staging only takes the spec out of the draft. The loaded grant stays, so the row still knows
  // its binding and the removal can be undone.
  EXPECT_EQ(m.AccessRows()[m.grant_menu].binding_name, "tessary-alice-1");
  EXPECT_EQ(m.message, i18n::Text("en", "access.remove_staged"));
  EXPECT_TRUE(m.AccessDirty());
  m = Feed(m, Named("d"));
  EXPECT_EQ(m.AccessRows()[m.grant_menu].status, "KEEP");
  EXPECT_EQ(m.message, "Removal undone.");
  EXPECT_FALSE(m.AccessDirty());

  // A staged addition disappears when cancelled; the cursor stays in range.
  m.desired.push_back({"namespace", "zz", "Role", "edit"});
  // Row 0 is KEEP, row 1 EXTERNAL and row 2 the addition. Cancelling it leaves two rows, so the
  // cursor has to move back to 1.
  m.grant_menu = 2;
  ASSERT_EQ(m.AccessRows()[2].status, "ADD");
  m = Feed(m, Named("d"));
  EXPECT_EQ(m.message, "New grant cancelled.");
  EXPECT_EQ(m.AccessRows().size(), 2u);
  EXPECT_EQ(m.grant_menu, 1);
  EXPECT_FALSE(m.AccessDirty());
}

TEST(AccessDraftTest, ExternalRowsAreReadOnly) {
  Model m = Workspace();
  m.grant_menu = 1;
  // Bindings that only look like ours are as read-only as foreign ones.
  for (const auto& [source, shown] : std::vector<std::pair<std::string, std::string>>{
           {"external", "external"},
           {"stale account UID", "stale account UID"},
           {"conflicting grant metadata", "conflicting grant metadata"}}) {
    Model other = m;
    other.access_state.grants[0].source = source;
    // With no matched subject to show, the source column falls back to the source text.
    other.access_state.grants[0].matched_subjects.clear();
    EXPECT_EQ(Trimmed(other.AccessTable(other.AccessRows(), 1, 100, 10))[2].substr(0, 12), "› EXTERNAL")
        << source;
    EXPECT_THAT(Plain(other.AccessTable(other.AccessRows(), 1, 100, 10)), HasSubstr(shown)) << source;
    for (const char* key : {"d", "e"}) {
      const Model after = Feed(other, Named(key));
      EXPECT_EQ(after.message, i18n::Text("en", "access.read_only")) << source << " " << key;
      // The message alone would not prove much; the draft must also be untouched and no form
      // opened.
      EXPECT_EQ(after.desired, m.desired) << source << " " << key;
      EXPECT_EQ(after.screen, Screen::kAccess) << source << " " << key;
    }
  }
  // On an external row Enter starts no plan: there is no command, no busy state, only an
  // explanation.
  auto [enter, cmd] = m.Update(Named("enter"));
  EXPECT_FALSE(enter.busy);
  EXPECT_FALSE(static_cast<bool>(cmd));
  EXPECT_EQ(enter.message, i18n::Text("en", "access.external_confirm"));
  const std::string view = Plain(m.AccessView(100, 30));
  EXPECT_THAT(view, HasSubstr("External grant is read-only. Enter, e and d are disabled."));
  EXPECT_THAT(view, Not(HasSubstr("Stage removal of this grant only")));
  EXPECT_THAT(view, Not(HasSubstr("Review staged changes before applying")));
}

TEST(AccessDraftTest, LeavingDiscardingAndDeletingNeedACleanDraft) {
  Model m = Workspace();
  m = Press(m, {"d"});
  ASSERT_TRUE(m.AccessDirty());
  // Leaving, deleting the account and reloading would each lose the staged changes, so with a
  // dirty draft they do nothing but say why.
  for (const char* key : {"esc", "r", "ctrl+r"}) {
    auto [after, cmd] = m.Update(Named(key));
    EXPECT_EQ(after.screen, Screen::kAccess) << key;
    EXPECT_FALSE(after.busy) << key;
    EXPECT_FALSE(static_cast<bool>(cmd)) << key;
  }
  EXPECT_EQ(Feed(m, Named("esc")).message, i18n::Text("en", "access.staged"));
  EXPECT_EQ(Feed(m, Named("r")).message, i18n::Text("en", "access.revoke_dirty"));
  EXPECT_EQ(Feed(m, Named("ctrl+r")).message, i18n::Text("en", "access.refresh_dirty"));
  // The key hint disappears together with the action, and returns once the draft is clean.
  EXPECT_THAT(Plain(m.AccessView(100, 40)), Not(HasSubstr("[ r ]")));

  // q quits at once, draft or not.
  auto [quitting, quit] = m.Update(Named("q"));
  EXPECT_TRUE(static_cast<bool>(quit));

  m = Feed(m, Named("x"));
  EXPECT_FALSE(m.AccessDirty());
  EXPECT_EQ(m.message, "Staged changes discarded.");
  EXPECT_THAT(Plain(m.AccessView(100, 40)), HasSubstr("[ r ] Delete account"));

  const Model deleting = Feed(m, Named("r"));
  EXPECT_EQ(deleting.screen, Screen::kSummary);
  EXPECT_EQ(deleting.action, Action::kRevoke);
  // The deletion carries the UID of the loaded account, not just its name, so it refers to the
  // account the user was looking at.
  EXPECT_EQ(deleting.revoke_uid, "uid-1");
  // A step equal to the number of fields lies past the last one, which is where the summary
  // stands.
  EXPECT_EQ(deleting.step, static_cast<int>(deleting.Fields().size()));
  EXPECT_THAT(Plain(deleting.SummaryView(100).Text()), HasSubstr("uid-1"));
  const Model back = Feed(deleting, Named("esc"));
  EXPECT_EQ(back.screen, Screen::kAccess);
  EXPECT_EQ(back.action, Action::kAccess);

  const Model left = Feed(m, Named("esc"));
  EXPECT_EQ(left.screen, Screen::kList);
  EXPECT_TRUE(left.message.empty());
}

TEST(AccessDraftTest, NoRowsAtAll) {
  Model m = Workspace();
  m.access_state.grants.clear();
  m.desired.clear();
  // Moving in an empty list must leave the cursor at 0, and d and e must not index a row that does
  // not exist.
  m = Press(m, {"j", "j", "k", "d", "e"});
  EXPECT_EQ(m.grant_menu, 0);
  EXPECT_EQ(m.screen, Screen::kAccess);
  EXPECT_TRUE(m.message.empty());
  EXPECT_THAT(Plain(m.AccessView(100, 30)), HasSubstr("No known assignments. Press a to add a grant."));
  auto [planning, cmd] = m.Update(Named("enter"));
  // Enter still asks for a plan when there are no rows. The raised generation marks answers to
  // earlier requests as outdated.
  EXPECT_TRUE(planning.busy);
  EXPECT_TRUE(static_cast<bool>(cmd));
  EXPECT_GT(planning.access_generation, m.access_generation);
}

TEST(AccessFormsTest, GrantAndReplaceSaveToTheDraft) {
  Model m = Workspace();
  m = Feed(m, Named("a"));
  ASSERT_EQ(m.screen, Screen::kForm);
  ASSERT_EQ(m.action, Action::kGrant);
  EXPECT_EQ(m.grant_draft, (service::GrantSpec{"namespace", "", "ClusterRole", "view"}));
  // SaveAccessField returns an error that is false on success, so ASSERT_FALSE means that the
  // value was accepted and EXPECT_TRUE that it was refused.
  ASSERT_FALSE(m.SaveAccessField("grant-scope", "cluster"));
  // A cluster-wide grant has no target namespace, and its role can only be a ClusterRole, so those
  // two questions drop out.
  EXPECT_EQ(m.Fields().size(), 2u);  // scope and the ClusterRole
  EXPECT_EQ(m.grant_draft.role_kind, "ClusterRole");

  // Replacing the managed grant with one Role in two namespaces.
  m = Workspace();
  m = Feed(m, Named("e"));
  ASSERT_EQ(m.action, Action::kReplace);
  // A list of namespaces becomes one spec for each, with the same role: "dev, prod" ends up as two
  // entries in the draft.
  ASSERT_FALSE(m.SaveAccessField("role-namespace", "dev, prod"));
  ASSERT_FALSE(m.SaveAccessField("grant-kind", "Role"));
  ASSERT_FALSE(m.SaveAccessField("role", "edit"));
  // The refused empty value must not overwrite "edit", which the specs below still contain.
  EXPECT_TRUE(m.SaveAccessField("role", ""));
  // Puts the form past its last field, as if every answer had been confirmed, so that it can be
  // finished.
  m.step = static_cast<int>(m.Fields().size());
  (void)m.FinishAccessForm();
  EXPECT_EQ(m.screen, Screen::kAccess);
  EXPECT_EQ(m.message, i18n::Text("en", "access.more"));
  // The replaced grant in "team" is gone from the draft, which stages its removal next to the two
  // additions.
  EXPECT_THAT(m.desired, ElementsAre(service::GrantSpec{"namespace", "dev", "Role", "edit"},
                                     service::GrantSpec{"namespace", "prod", "Role", "edit"}));
  EXPECT_EQ(m.grant_menu, 0);
  m.grant_menu = 1;  // the addition in dev, after the external cluster-wide row
  const std::string view = Plain(m.AccessView(120, 40));
  EXPECT_THAT(view, HasSubstr("RoleBinding/dev/tessary-alice-"));
  // The binding does not exist yet; its name is already shown, marked as planned.
  EXPECT_THAT(view, HasSubstr("(planned)"));
  EXPECT_THAT(view, HasSubstr("tessary · ServiceAccount/tessary-users/alice"));
  EXPECT_THAT(view, HasSubstr("Cancel the pending grant."));
}

TEST(AccessFormsTest, CheckFormStartsFromTheSelectedRow) {
  Model m = Workspace();
  m.grant_menu = 0;  // RoleBinding in team
  Model form = Feed(m, Named("c"));
  ASSERT_EQ(form.action, Action::kCheck);
  // The form starts with reading pods in the core group, and only the namespace comes from the
  // selected row.
  EXPECT_EQ(form.operation, (service::Operation{"team", "", "pods", "get", ""}));
  EXPECT_EQ(form.FocusedField()->key, "operation-namespace");
  EXPECT_EQ(form.input.Value(), "team");
  m.grant_menu = 1;  // cluster-wide
  EXPECT_EQ(Feed(m, Named("c")).operation.namespace_name, "");

  EXPECT_TRUE(form.SaveAccessField("verb", ""));
  EXPECT_TRUE(form.SaveAccessField("resource", ""));
  EXPECT_TRUE(form.SaveAccessField("operation-namespace", "Bad_NS"));
  // An empty namespace is valid, unlike an empty verb or resource: it asks about the cluster-wide
  // scope.
  ASSERT_FALSE(form.SaveAccessField("operation-namespace", ""));
  // The field accepts this text, and the fault is only found when the whole operation is checked
  // at the end. One subresource, as in "pods/log", is allowed; a second slash is not.
  ASSERT_FALSE(form.SaveAccessField("resource", "pods/log/x"));
  form.step = static_cast<int>(form.Fields().size());
  auto cmd = form.FinishAccessForm();
  EXPECT_FALSE(static_cast<bool>(cmd));
  EXPECT_EQ(form.step, 4);
  EXPECT_FALSE(form.message.empty());

  ASSERT_FALSE(form.SaveAccessField("resource", "pods/log"));
  form.step = static_cast<int>(form.Fields().size());
  cmd = form.FinishAccessForm();
  EXPECT_TRUE(static_cast<bool>(cmd));
  // A valid operation leaves the form at once, and the workspace stays busy until the answer
  // arrives.
  EXPECT_TRUE(form.busy);
  EXPECT_EQ(form.screen, Screen::kAccess);
}

TEST(AccessMessagesTest, WhileBusyOnlyQuitAndLanguageAct) {
  Model m = Workspace();
  m.busy = true;
  const Model after = Press(m, {"d", "x", "esc", "enter", "ctrl+r", "a", "j"});
  // Nothing may change while a request is under way: an edit to the draft or a second request
  // would no longer fit the answer that is still to come.
  EXPECT_EQ(after.desired, m.desired);
  EXPECT_EQ(after.screen, Screen::kAccess);
  EXPECT_EQ(after.grant_menu, 0);
  EXPECT_EQ(after.access_generation, m.access_generation);
  EXPECT_EQ(Feed(m, Named("f2")).locale, "zh-CN");
  EXPECT_TRUE(static_cast<bool>(m.Update(Named("ctrl+c")).second));
}

TEST(AccessMessagesTest, LoadPlanAndApplyAnswers) {
  Model m = Workspace();
  // Takes the workspace back to the state before its first load, with no account and no grants.
  m.access_state = service::AccessState();
  m.desired.clear();
  m.busy = true;
  // A failed first load leaves no account; Ctrl+R still reloads.
  m = Feed(m, AccessLoadedMsg{{}, Error::New("injected outage"), m.access_generation});
  EXPECT_FALSE(m.busy);
  EXPECT_EQ(m.message, "Error: injected outage");
  // No account is loaded, so the name in the title comes from the options.
  EXPECT_THAT(Plain(m.AccessView(100, 30)), HasSubstr("Manage access · alice"));
  auto [reloading, reload] = m.Update(Named("ctrl+r"));
  EXPECT_TRUE(reloading.busy);
  EXPECT_TRUE(static_cast<bool>(reload));

  // An answer to an earlier request is dropped.
  const Model loaded = Workspace();
  Model stale =
      Feed(reloading, AccessLoadedMsg{loaded.access_state, Error(), reloading.access_generation - 1});
  // The outdated answer must neither end the busy state nor fill in its grants, since the newer
  // request is still open.
  EXPECT_TRUE(stale.busy);
  EXPECT_TRUE(stale.access_state.account.username.empty());

  m = Feed(reloading, AccessLoadedMsg{loaded.access_state, Error(), reloading.access_generation});
  EXPECT_FALSE(m.busy);
  EXPECT_TRUE(m.message.empty());
  // A successful load rebuilds the draft from the managed grants it brought.
  EXPECT_EQ(m.desired, loaded.desired);

  // A refused plan keeps the draft and says why.
  m = Press(m, {"d"});
  const auto draft = m.desired;
  m = Feed(m, AccessPlannedMsg{{},
                               Error::New("access changed since review; reload and review a new plan"),
                               m.access_generation});
  EXPECT_EQ(m.screen, Screen::kAccess);
  // The staged removal survives the refusal, so the user does not have to enter it again.
  EXPECT_EQ(m.desired, draft);
  EXPECT_THAT(m.message, HasSubstr("reload and review a new plan"));

  service::AccessPlan plan;
  plan.account = m.access_state.account;
  // Index 1 is the managed grant in loading order, although the table lists it first.
  service::AccessChange removal{"REMOVE", m.access_state.grants[1]};
  plan.changes = {removal};
  m = Feed(m, AccessPlannedMsg{plan, Error(), m.access_generation});
  ASSERT_EQ(m.screen, Screen::kAccessReview);
  // Update returns a new model and leaves m as it was, so both Enter and Esc can be tried from the
  // same review.
  auto [applying, apply] = m.Update(Named("enter"));
  EXPECT_TRUE(applying.busy);
  EXPECT_TRUE(static_cast<bool>(apply));
  EXPECT_EQ(Feed(m, Named("esc")).screen, Screen::kAccess);

  service::AccessReport report;
  report.failed = removal.String();
  m = Feed(applying, AccessAppliedMsg{report, Error::New("binding changed"), applying.access_generation});
  EXPECT_EQ(m.screen, Screen::kAccessResult);
  EXPECT_TRUE(m.result_error);
  // The message joins the report, the error and the advice with blank lines, so the failed step is
  // named before its cause.
  EXPECT_EQ(m.message,
            "FAILED " + removal.String() + "\n\nError: binding changed\n\nReload grants before editing.");
  // After applying, the loaded grants may be out of date, so Enter goes back to the workspace by
  // way of a reload.
  auto [after, again] = m.Update(Named("enter"));
  EXPECT_TRUE(after.busy);
  EXPECT_EQ(after.screen, Screen::kAccess);
  EXPECT_TRUE(static_cast<bool>(again));
}

TEST(AccessMessagesTest, CheckResultFollowsTheLanguage) {
  Model m = Workspace();
  m.operation = {"", "", "nodes", "list", ""};
  m = Feed(
      m, AccessCheckedMsg{
             {"ALLOWED", "RBAC: allowed by ClusterRoleBinding \"x\"\x1b[2J"}, Error(), m.access_generation});
  // The reason comes from the server and may hold control sequences; the one for clearing the
  // screen must not survive.
  EXPECT_EQ(m.check_result, "ALLOWED: RBAC: allowed by ClusterRoleBinding \"x\"");
  const std::string view = Plain(m.AccessView(100, 40));
  EXPECT_THAT(view, HasSubstr("OPERATION CHECK (current access)"));
  // No namespace: the line ends after "in".
  EXPECT_THAT(view, testing::ContainsRegex("list nodes in +│"));
  m = Press(m, {"f2", "f2", "f2", "f2"});  // en -> zh-CN -> zh-TW -> ja -> fr
  ASSERT_EQ(m.locale, "fr");
  // The answer is put together anew for each language, punctuation included: French has a no-break
  // space before the colon, and Chinese below uses a full-width one. The reason itself is not
  // translated.
  EXPECT_EQ(m.check_result, "AUTORISÉ\u00a0: RBAC: allowed by ClusterRoleBinding \"x\"");
  m = Feed(m, AccessCheckedMsg{{"UNAVAILABLE", ""}, Error::New("no route"), m.access_generation});
  // When the check fails, the error takes the place of the missing reason.
  EXPECT_EQ(m.check_result, "INDISPONIBLE\u00a0: no route");
  m = Press(m, {"f2", "f2", "f2", "f2"});  // fr -> de -> en -> zh-CN -> zh-TW
  ASSERT_EQ(m.locale, "zh-TW");
  EXPECT_EQ(m.check_result, i18n::Text("zh-TW", "status.unavailable") + "：no route");
  m = Feed(m, AccessCheckedMsg{{"DENIED", ""}, Error(), m.access_generation});
  // Without a reason or an error the status stands alone, with no colon after it.
  EXPECT_EQ(m.check_result, i18n::Text("zh-TW", "status.denied"));

  // A new check form edits the operation, so the old answer goes, also when
  // the form is left without checking.
  m = Press(m, {"c", "esc"});
  EXPECT_EQ(m.screen, Screen::kAccess);
  EXPECT_TRUE(m.check_result.empty());
  EXPECT_THAT(Plain(m.AccessView(100, 40)), Not(HasSubstr("list nodes")));
}

TEST(AccessTextsTest, PlanDescriptionAndReport) {
  Model m = Workspace("de");
  service::AccessPlan plan;
  plan.account = m.access_state.account;
  plan.kept = {m.access_state.grants[1]};
  service::Grant admin = Managed("", "cluster-admin", "b");
  // A change to the cluster-admin role brings a warning right below its line. No removal is among
  // these changes, so the note on their order must be absent.
  plan.changes = {{"LABEL", m.access_state.grants[1]}, {"ADD", admin}};
  plan.external = {m.access_state.grants[0]};
  const std::string text = m.PlanDescription(plan);
  EXPECT_THAT(text, HasSubstr("\nLABEL team · ClusterRole/view [id-tessary-alice-1]\n"));
  EXPECT_THAT(text, HasSubstr(i18n::Text("de", "status.add") + " " + i18n::Text("de", "scope.cluster") +
                              " · ClusterRole/cluster-admin [id-b]\n" + i18n::Text("de", "plan.admin")));
  EXPECT_THAT(text, Not(HasSubstr(i18n::Text("de", "plan.order"))));
  m.locale = "en";
  plan.changes = {};
  // External grants are listed without an ID and marked as unchanged, because applying the plan
  // does not touch them.
  EXPECT_EQ(m.PlanDescription(plan),
            "Account: system:serviceaccount:tessary-users:alice\nUID: uid-1\n"
            "KEEP team · ClusterRole/view [id-tessary-alice-1]\n"
            "EXTERNAL (unchanged) cluster-wide · ClusterRole/admin\nNo changes.\n\n"
            "Account UID and credential expiry remain unchanged.\n"
            "All valid credentials use the updated access. External grants may still authorize operations.");
  // One removal is enough to bring in the note on the order.
  plan.changes = {{"REMOVE", m.access_state.grants[1]}};
  EXPECT_THAT(m.PlanDescription(plan), HasSubstr("\nRemovals run before additions"));

  service::AccessReport report;
  EXPECT_EQ(m.ReportDescription(report), "No changes.");
  report.completed = {"REMOVE a"};
  report.failed = "ADD b";
  report.pending = {"ADD c"};
  // Steps appear in the order done, failed, pending, so it is clear where the run stopped and what
  // was not tried.
  EXPECT_EQ(m.ReportDescription(report), "DONE REMOVE a\nFAILED ADD b\nPENDING ADD c");

  m.screen = Screen::kAccessReview;
  EXPECT_THAT(Trimmed(m.AccessReviewView(80).Text()), testing::Contains(HasSubstr("No access plan loaded.")));
  // Without a plan there is nothing to apply, so the Enter hint must not be offered.
  EXPECT_THAT(Plain(m.AccessReviewView(80).Text()), Not(HasSubstr("Enter")));
  // The model shares the plan as const, so what was reviewed cannot be altered through it before
  // it is applied.
  m.access_plan = std::make_shared<const service::AccessPlan>(plan);
  const std::string review = Plain(m.AccessReviewView(100).Text());
  EXPECT_THAT(review, HasSubstr("Review access changes"));
  EXPECT_THAT(review, HasSubstr("[ Enter ] Apply changes"));
}

TEST(AccessViewTest, LoadedAccountHeader) {
  Model m = Workspace();
  const std::string view = Plain(m.AccessView(100, 40));
  EXPECT_THAT(view, HasSubstr("Manage access · alice"));
  EXPECT_THAT(view, HasSubstr("system:serviceaccount:tessary-users:alice"));
  EXPECT_THAT(view, HasSubstr("UID uid-1"));
  // This account was built without an expiry, which has to be shown as unknown and not as
  // unlimited.
  EXPECT_THAT(view, HasSubstr("Unknown (no recorded expiry)"));
  EXPECT_THAT(view, HasSubstr("Selected: team · ClusterRole/view"));
  EXPECT_THAT(view, HasSubstr("ID: id-tessary-alice-1"));
  EXPECT_THAT(view, HasSubstr("Stage removal of this grant only."));
  EXPECT_THAT(view, HasSubstr("[ r ] Delete account"));
}

TEST(AccessViewTest, FormPreviewShowsTheFieldsReached) {
  Model m = Workspace("en", 130, 40);
  m.grant_menu = 1;  // cluster-wide: the check starts without a namespace
  m = Feed(m, Named("c"));
  // The preview stops at the field that has focus. At step 1 the namespace and the group are
  // shown, but the preset resource "pods" is not yet.
  m.step = 1;
  std::string preview = Plain(m.AccessPreview(60));
  EXPECT_THAT(preview, HasSubstr("system:serviceaccount:tessary-users:alice"));
  // An empty namespace is spelled out as the cluster-wide scope and not left blank.
  EXPECT_THAT(preview, testing::ContainsRegex("Target namespace *\ncluster-wide"));
  EXPECT_THAT(preview, HasSubstr("Core API (empty group)"));
  EXPECT_THAT(preview, Not(HasSubstr("pods")));
  EXPECT_THAT(preview, HasSubstr("Checks current permissions"));
  EXPECT_THAT(Plain(m.View()), HasSubstr("Checks current"));

  m = Workspace("en", 130, 40);
  m = Feed(m, Named("e"));
  ASSERT_FALSE(m.SaveAccessField("grant-scope", "cluster"));
  ASSERT_FALSE(m.SaveAccessField("clusterrole", "cluster-admin"));
  // With cluster scope the role is the second field, so step 1 already reaches it.
  m.step = 1;
  preview = Plain(m.AccessPreview(60));
  EXPECT_THAT(preview, HasSubstr("CURRENT GRANT TO REPLACE"));
  // The grant being replaced stays on view unchanged while the draft beside it already names
  // cluster-admin, so the two can be compared before saving.
  EXPECT_THAT(preview, HasSubstr("team · ClusterRole/view"));
  EXPECT_THAT(preview, HasSubstr("ClusterRole/cluster-admin"));
  EXPECT_THAT(preview, HasSubstr("cluster-admin grants full control of this cluster."));
  EXPECT_THAT(preview, HasSubstr("Save to draft, then review before applying."));
}

}  // namespace
}  // namespace tessary::tui
