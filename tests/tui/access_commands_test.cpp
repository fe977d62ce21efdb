// The access workspace's commands against the in-memory API server: load,
// plan, apply and check each answer with one message that Update folds in,
// and the workspace hands over to account deletion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/service.h"
#include "support/cluster_test.h"
#include "testcluster/server.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using ::testing::HasSubstr;
using testutil::Feed;
using testutil::Named;
using testutil::Press;

class AccessCommandsTest : public testsupport::ClusterTest {
 protected:
  void SetUp() override {
    ClusterTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SeedCluster());
  }

  // Alice in "tessary-users", issued with view in team-a; opened from the list.
  Model Opened() {
    Expected<service::Service> svc = service::Connect(kubeconfig_, "");
    EXPECT_TRUE(svc) << svc.error().Message();
    service::Options o;
    o.username = "alice";
    o.namespace_name = "tessary-users";
    o.duration = "1h";
    o.mode = "namespace";
    o.role_name = "view";
    o.role_namespace = "team-a";
    o.output = dir_ + "/alice.kubeconfig";
    service::Result result;
    const Error err = svc->Issue(Context::Background(), o, result);
    EXPECT_FALSE(err) << err.Message();
    Model m = Feed(NewWithLocale(kubeconfig_, "en"), term::WindowSize{120, 40});
    m.screen = Screen::kList;
    m.action = Action::kList;
    m = Feed(m, Run<AccountsLoadedMsg>(m.LoadAccounts()));
    EXPECT_EQ(m.accounts.size(), 1u);
    m = Feed(m, Named("enter"));
    EXPECT_TRUE(m.busy);
    return m;
  }

  // The load a command started together with the spinner's tick.
  static AccessLoadedMsg RunLoad(const term::Cmd& cmd) {
    const term::Msg msg = cmd(Context::Background());
    const auto* batch = std::any_cast<term::BatchMsg>(&msg);
    EXPECT_NE(batch, nullptr);
    return batch ? Run<AccessLoadedMsg>(batch->cmds.at(0)) : AccessLoadedMsg{};
  }

  template <typename T>
  static T Run(const term::Cmd& cmd) {
    const term::Msg msg = cmd(Context::Background());
    EXPECT_EQ(msg.type(), typeid(T));
    return std::any_cast<T>(msg);
  }
};

TEST_F(AccessCommandsTest, RemoveReviewApplyReloadAndCheck) {
  Model m = Opened();
  m = Feed(m, Run<AccessLoadedMsg>(m.LoadAccess("tessary-users", "alice", m.accounts[0].uid)));
  ASSERT_FALSE(m.busy);
  ASSERT_EQ(m.AccessRows().size(), 1u);
  EXPECT_EQ(m.AccessRows()[0].status, "KEEP");

  // Allowed now: alice may list pods in team-a.
  m.operation = {"team-a", "", "pods", "list", ""};
  m = Feed(m, Run<AccessCheckedMsg>(m.CheckAccess()));
  EXPECT_THAT(m.check_result, HasSubstr("ALLOWED"));

  m = Press(m, {"d"});
  m = Feed(m, Run<AccessPlannedMsg>(m.PlanAccess()));
  ASSERT_EQ(m.screen, Screen::kAccessReview) << m.message;
  EXPECT_THAT(testutil::Plain(m.AccessReviewView(120).Text()), HasSubstr("REMOVE team-a · ClusterRole/view"));
  const std::size_t before = CountRequests("DELETE");
  m = Feed(m, Run<AccessAppliedMsg>(m.ApplyAccess()));
  ASSERT_EQ(m.screen, Screen::kAccessResult);
  EXPECT_FALSE(m.result_error) << m.message;
  EXPECT_THAT(m.message, HasSubstr("DONE REMOVE team-a · ClusterRole/view"));
  EXPECT_EQ(CountRequests("DELETE"), before + 1);

  // Enter reloads; the draft is what the cluster now holds, and the check
  // tells the same.
  auto [reloading, cmd] = m.Update(Named("enter"));
  ASSERT_TRUE(reloading.busy);
  m = Feed(reloading,
           Run<AccessLoadedMsg>(reloading.LoadAccess("tessary-users", "alice", m.access_state.account.uid)));
  EXPECT_TRUE(m.AccessRows().empty());
  EXPECT_FALSE(m.AccessDirty());
  m = Feed(m, Run<AccessCheckedMsg>(m.CheckAccess()));
  EXPECT_THAT(m.check_result, HasSubstr("DENIED"));
}

TEST_F(AccessCommandsTest, ReloadAfterAFailedFirstLoadStaysPinnedToTheListedUID) {
  Model m = Opened();
  const std::string uid = m.accounts[0].uid;
  m = Feed(m, AccessLoadedMsg{{}, Error::New("injected"), m.access_generation});
  ASSERT_TRUE(m.access_state.account.username.empty());
  auto [reloading, cmd] = m.Update(Named("ctrl+r"));
  ASSERT_TRUE(reloading.busy);
  const auto loaded = RunLoad(cmd);
  ASSERT_FALSE(loaded.err) << loaded.err.Message();
  m = Feed(reloading, loaded);
  EXPECT_FALSE(m.busy);
  EXPECT_EQ(m.access_state.account.uid, uid);
  EXPECT_EQ(m.AccessRows().size(), 1u);

  // The account listed under that name was replaced since: the reload refuses
  // it instead of following the name to another account.
  Model replaced = reloading;
  replaced.access_state = service::AccessState();
  replaced.accounts[0].uid = "an-earlier-uid";
  EXPECT_TRUE(RunLoad(replaced.ReloadAccess()).err);
}

TEST_F(AccessCommandsTest, DeletionFromTheWorkspace) {
  Model m = Opened();
  m = Feed(m, Run<AccessLoadedMsg>(m.LoadAccess("tessary-users", "alice", m.accounts[0].uid)));
  m = Feed(m, Named("r"));
  ASSERT_EQ(m.screen, Screen::kSummary);
  auto [deleting, cmd] = m.Update(Named("enter"));
  ASSERT_TRUE(deleting.busy);
  m = Feed(deleting, Run<DoneMsg>(deleting.Apply()));
  EXPECT_EQ(m.screen, Screen::kResult);
  EXPECT_FALSE(m.result_error) << m.message;
  EXPECT_FALSE(GetObject("serviceaccounts", "tessary-users", "alice"));
}

}  // namespace
}  // namespace tessary::tui
