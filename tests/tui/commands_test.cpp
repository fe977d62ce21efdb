// The commands the UI starts, run against the in-memory API server: each
// returns exactly one message, and Update folds it into the model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "i18n/catalog.h"
#include "service/service.h"
#include "support/cluster_test.h"
#include "testcluster/server.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testutil::Feed;
using testutil::Named;

class CommandsTest : public testsupport::ClusterTest {
 protected:
  // Issues a credential so that `name` is a managed account in "team".
  std::string Account(const std::string& name) const {
    // The account goes through the real service, so it carries whatever marks the UI later relies
    // on to list it. The checks use EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    Expected<service::Service> svc = service::Connect(kubeconfig_, "");
    EXPECT_TRUE(svc) << svc.error().Message();
    service::Options o;
    o.username = name;
    o.namespace_name = "team";
    o.duration = "1h";
    o.mode = "none";
    o.output = dir_ + "/" + name + ".kubeconfig";
    service::Result result;
    const Error err = svc->Issue(Context::Background(), o, result);
    EXPECT_FALSE(err) << err.Message();
    return result.uid;
  }

  // Runs the command on the test's own thread and unpacks its message. With a wrong type the check
  // fails first, then any_cast throws and ends the test. The command must not be empty.
  template <typename T>
  static T Run(const term::Cmd& cmd) {
    const term::Msg msg = cmd(Context::Background());
    EXPECT_EQ(msg.type(), typeid(T));
    return std::any_cast<T>(msg);
  }
};

TEST_F(CommandsTest, OperatorIdentityComesFromTheKubeconfig) {
  const Model m = NewWithLocale(kubeconfig_, "en");
  const auto msg = Run<OperatorLoadedMsg>(m.LoadOperator());
  ASSERT_FALSE(msg.err) << msg.err.Message();
  ASSERT_NE(msg.info, nullptr);
  EXPECT_EQ(msg.info->context, "lab");
  const Model loaded = Feed(m, msg);
  EXPECT_THAT(testutil::Plain(loaded.View()), HasSubstr("User: "));

  // An unreadable kubeconfig is reported inside the message, so the UI still gets its one answer.
  const auto missing = Run<OperatorLoadedMsg>(NewWithLocale(dir_ + "/none", "en").LoadOperator());
  EXPECT_TRUE(missing.err);
}

TEST_F(CommandsTest, ListThenDeleteAnAccount) {
  const std::string uid = Account("alice");
  Model m = NewWithLocale(kubeconfig_, "en");
  m.screen = Screen::kList;
  m.action = Action::kList;
  m.busy = true;
  m = Feed(m, Run<AccountsLoadedMsg>(m.LoadAccounts()));
  ASSERT_EQ(m.accounts.size(), 1u);
  EXPECT_EQ(m.accounts[0].username, "alice");
  EXPECT_EQ(m.accounts[0].uid, uid);

  m = Feed(m, Named("r"));
  ASSERT_EQ(m.screen, Screen::kSummary);
  // The returned command is only checked for presence. Calling Apply below gives the deletion's
  // DoneMsg directly, and the account exists until then.
  auto [busy, cmd] = m.Update(Named("enter"));
  EXPECT_TRUE(busy.busy);
  EXPECT_TRUE(static_cast<bool>(cmd));
  const DoneMsg done = Run<DoneMsg>(busy.Apply());
  ASSERT_FALSE(done.err) << done.err.Message();
  Model result = Feed(busy, done);
  EXPECT_EQ(result.screen, Screen::kResult);
  EXPECT_FALSE(result.result_error);
  EXPECT_EQ(result.message, i18n::Text("en", "result.revoked", "team", "alice", uid));
  // F2 switches the language, and the finished message is rendered again in Chinese instead of
  // staying in English.
  EXPECT_EQ(Feed(result, Named("f2")).message, i18n::Text("zh-CN", "result.revoked", "team", "alice", uid));

  // Deleting again fails and says why on the result screen.
  const DoneMsg again = Run<DoneMsg>(busy.Apply());
  ASSERT_TRUE(again.err);
  Model failed = Feed(busy, again);
  EXPECT_TRUE(failed.result_error);
  EXPECT_EQ(failed.message, i18n::Text("en", "error.details", again.err.Message()));
}

TEST_F(CommandsTest, DeletionRefusesAnAccountWithAnotherUID) {
  Account("alice");
  Model m = NewWithLocale(kubeconfig_, "en");
  m.action = Action::kRevoke;
  m.options.namespace_name = "team";
  m.options.username = "alice";
  // A name can be reused by a new account after a deletion. The uid ties the request to the
  // account the operator saw, so a mismatch must refuse.
  m.revoke_uid = "not-the-uid";
  const DoneMsg done = Run<DoneMsg>(m.Apply());
  EXPECT_TRUE(done.err);
  Expected<service::Service> svc = service::Connect(kubeconfig_, "");
  ASSERT_TRUE(svc);
  // The account is still listed, so the refusal came before anything was deleted.
  EXPECT_TRUE(svc->List(Context::Background(), "team").value().size() == 1u);
}

TEST_F(CommandsTest, StepChecksAskTheCluster) {
  Model m = NewWithLocale(kubeconfig_, "en");
  m.action = Action::kRevoke;
  // The id is handed back with the answer, which lets a late answer be told apart from that of the
  // current check.
  m.step_validation_id = 7;
  const auto ok = Run<StepValidatedMsg>(m.ValidateStep("context", "lab"));
  EXPECT_FALSE(ok.err) << ok.err.Message();
  EXPECT_EQ(ok.id, 7);
  EXPECT_EQ(ok.key, "context");
  // A successful context check also brings the operator's identity for that context.
  ASSERT_NE(ok.operator_, nullptr);
  EXPECT_TRUE(Run<StepValidatedMsg>(m.ValidateStep("context", "nope")).err);
  EXPECT_TRUE(Run<StepValidatedMsg>(m.ValidateStep("namespace", "missing")).err);
  EXPECT_FALSE(Run<StepValidatedMsg>(m.ValidateStep("namespace", "default")).err);
  EXPECT_TRUE(Run<StepValidatedMsg>(m.ValidateStep("username", "nobody")).err);
}

TEST_F(CommandsTest, StepCheckGivesUpAfterFifteenSeconds) {
  testcluster::FaultRule slow;
  slow.method = "GET";
  slow.path = "/api/v1/namespaces/*";
  // The reply takes 16 seconds, one more than the check allows, so the check has to end first.
  slow.delay = std::chrono::milliseconds(16000);
  server_->AddFault(slow);
  Model m = NewWithLocale(kubeconfig_, "en");
  m.action = Action::kRevoke;
  const auto msg = Run<StepValidatedMsg>(m.ValidateStep("namespace", "default"));
  ASSERT_TRUE(msg.err);
  // A cancellation shows that the time limit ended the check and not an error answered by the
  // server.
  EXPECT_TRUE(IsCanceled(msg.err)) << msg.err.Message();
}

TEST_F(CommandsTest, SuggestionsCarryTheGeneration) {
  Model m = NewWithLocale(kubeconfig_, "en");
  // Like the step id, the generation is copied into the answer to mark which request it belongs
  // to.
  m.generation = 3;
  const auto contexts = Run<SuggestionsMsg>(m.LoadSuggestions("context"));
  EXPECT_EQ(contexts.generation, 3);
  EXPECT_EQ(contexts.values, std::vector<std::string>{"lab"});
  // For contexts the server field holds the name "lab", while for namespaces it holds the server's
  // URL.
  EXPECT_EQ(contexts.server, "lab");
  const auto namespaces = Run<SuggestionsMsg>(m.LoadSuggestions("namespace"));
  EXPECT_FALSE(namespaces.err) << namespaces.err.Message();
  EXPECT_THAT(namespaces.values, ::testing::Contains("default"));
  EXPECT_EQ(namespaces.server, server_->URL());
}

// Runs a command and every command of the batches it returns; the messages
// that are not batches, in order.
std::vector<term::Msg> RunAll(const term::Cmd& cmd) {
  std::vector<term::Msg> out;
  // An empty command is valid and yields no messages.
  if (!cmd) {
    return out;
  }
  term::Msg msg = cmd(Context::Background());
  // The pointer form of any_cast gives null for another type instead of throwing, so it serves as
  // the test for a batch.
  if (const auto* batch = std::any_cast<term::BatchMsg>(&msg)) {
    // Batches may be nested, hence the recursion. The commands run one after another, which keeps
    // the order of messages fixed.
    for (const term::Cmd& c : batch->cmds) {
      for (term::Msg& m : RunAll(c)) {
        out.push_back(std::move(m));
      }
    }
  } else {
    out.push_back(std::move(msg));
  }
  return out;
}

TEST_F(CommandsTest, ChoosingAKubeconfigLoadsTheOperatorForTheNewFocus) {
  // The model starts with a path that does not exist, so an operator loaded later can only come
  // from the newly chosen file.
  Model m = NewWithLocale(dir_ + "/missing.kubeconfig", "en");
  m.action = Action::kList;
  (void)m.Focus();
  (void)m.OpenKubeconfig(Screen::kForm, Error());
  m.input.SetValue(kubeconfig_);
  auto [next, cmd] = m.Update(Named("enter"));
  // The file is loaded first; only a file with contexts is taken.
  ASSERT_EQ(next.screen, Screen::kKubeconfig);
  // Filled only when the loaded file is accepted. Messages of other types from the first command
  // are left out.
  term::Cmd operatorCmd;
  for (const term::Msg& msg : RunAll(cmd)) {
    if (msg.type() == typeid(KubeconfigLoadedMsg)) {
      std::tie(next, operatorCmd) = next.Update(msg);
    }
  }
  ASSERT_EQ(next.screen, Screen::kForm);
  EXPECT_EQ(next.path, kubeconfig_);
  // Without this flag the test could not tell a missing operator message from one that was
  // handled.
  bool seen = false;
  for (const term::Msg& msg : RunAll(operatorCmd)) {
    if (msg.type() == typeid(OperatorLoadedMsg)) {
      seen = true;
      next = Feed(next, msg);
    }
  }
  ASSERT_TRUE(seen);
  ASSERT_NE(next.operator_, nullptr);
  EXPECT_EQ(next.operator_->context, "lab");
}

TEST_F(CommandsTest, GrantStepsCheckEveryTargetNamespace) {
  for (const std::string ns : {"team-a", "team-b"}) {
    ASSERT_TRUE(server_->Create("namespaces", {{"metadata", {{"name", ns}}}}));
  }
  // The lambda returns nothing, which is what lets it use ASSERT. A failure there leaves the
  // lambda, not the test.
  const auto role = [&](const std::string& ns, const std::string& name) {
    ASSERT_TRUE(server_->Create(
        "roles", {{"metadata", {{"name", name}, {"namespace", ns}}}, {"rules", nlohmann::json::array()}}));
  };
  role("team-a", "deployer");
  role("team-a", "reader");
  role("team-a", "only-a");
  role("team-b", "reader");
  role("team-b", "deployer");

  Model m = NewWithLocale(kubeconfig_, "en");
  m.action = Action::kGrant;
  m.grant_draft = {"namespace", "team-a", "Role", "reader"};
  m.grant_targets = {"team-a", "team-b"};
  // Role suggestions: the names in both namespaces, in the first one's order.
  const auto common = Run<SuggestionsMsg>(m.LoadSuggestions("role"));
  ASSERT_FALSE(common.err) << common.err.Message();
  // The role only-a is dropped because team-b does not have it, and a grant to both targets would
  // fail there.
  EXPECT_EQ(common.values, (std::vector<std::string>{"deployer", "reader"}));

  EXPECT_FALSE(Run<StepValidatedMsg>(m.ValidateStep("role", "reader")).err);
  EXPECT_TRUE(Run<StepValidatedMsg>(m.ValidateStep("role", "only-a")).err);
  EXPECT_FALSE(Run<StepValidatedMsg>(m.ValidateStep("role-namespace", "team-a, team-b")).err);
  // One missing namespace fails the whole list, even though team-a exists.
  EXPECT_TRUE(Run<StepValidatedMsg>(m.ValidateStep("role-namespace", "team-a, ghost")).err);
  EXPECT_FALSE(Run<StepValidatedMsg>(m.ValidateStep("grant-kind", "Role")).err);

  // The namespace an issuance will create passes only for a ClusterRole.
  m.issue_editing = true;
  // This namespace is not in the cluster yet. A ClusterRole exists outside namespaces and can be
  // checked now, but a Role inside it cannot exist before the namespace does.
  m.pending_namespace = "tessary-users";
  m.grant_draft.role_kind = "ClusterRole";
  EXPECT_FALSE(Run<StepValidatedMsg>(m.ValidateStep("role-namespace", "team-a, tessary-users")).err);
  m.grant_draft.role_kind = "Role";
  EXPECT_TRUE(Run<StepValidatedMsg>(m.ValidateStep("role-namespace", "team-a, tessary-users")).err);

  // Suggestions offer it, marked, under the same allowance.
  m.grant_draft.role_kind = "ClusterRole";
  // The suggestion takes the pending name from the options of the issuance, and it is both listed
  // and reported as proposed.
  m.options.namespace_name = "tessary-users";
  const auto offered = Run<SuggestionsMsg>(m.LoadSuggestions("role-namespace"));
  EXPECT_EQ(offered.proposed_namespace, "tessary-users");
  EXPECT_THAT(offered.values, ::testing::Contains("tessary-users"));
  m.grant_draft.role_kind = "Role";
  EXPECT_EQ(Run<SuggestionsMsg>(m.LoadSuggestions("role-namespace")).proposed_namespace, "");
}

}  // namespace
}  // namespace tessary::tui
