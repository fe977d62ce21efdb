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
    m.screen = Screen::List;
    m.action = Action::List;
    m = Feed(m, Run<AccountsLoadedMsg>(m.loadAccounts()));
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
  m = Feed(m, Run<AccessLoadedMsg>(m.loadAccess("tessary-users", "alice", m.accounts[0].uid)));
  ASSERT_FALSE(m.busy);
  ASSERT_EQ(m.accessRows().size(), 1u);
  EXPECT_EQ(m.accessRows()[0].Status, "KEEP");

  // Allowed now: alice may list pods in team-a.
  m.operation = {"team-a", "", "pods", "list", ""};
  m = Feed(m, Run<AccessCheckedMsg>(m.checkAccess()));
  EXPECT_THAT(m.checkResult, HasSubstr("ALLOWED"));

  m = Press(m, {"d"});
  m = Feed(m, Run<AccessPlannedMsg>(m.planAccess()));
  ASSERT_EQ(m.screen, Screen::AccessReview) << m.message;
  EXPECT_THAT(testutil::Plain(m.accessReviewView(120).text()), HasSubstr("REMOVE team-a · ClusterRole/view"));
  const std::size_t before = CountRequests("DELETE");
  m = Feed(m, Run<AccessAppliedMsg>(m.applyAccess()));
  ASSERT_EQ(m.screen, Screen::AccessResult);
  EXPECT_FALSE(m.resultError) << m.message;
  EXPECT_THAT(m.message, HasSubstr("DONE REMOVE team-a · ClusterRole/view"));
  EXPECT_EQ(CountRequests("DELETE"), before + 1);

  // Enter reloads; the draft is what the cluster now holds, and the check
  // tells the same.
  auto [reloading, cmd] = m.Update(Named("enter"));
  ASSERT_TRUE(reloading.busy);
  m = Feed(reloading,
           Run<AccessLoadedMsg>(reloading.loadAccess("tessary-users", "alice", m.accessState.account.uid)));
  EXPECT_TRUE(m.accessRows().empty());
  EXPECT_FALSE(m.accessDirty());
  m = Feed(m, Run<AccessCheckedMsg>(m.checkAccess()));
  EXPECT_THAT(m.checkResult, HasSubstr("DENIED"));
}

TEST_F(AccessCommandsTest, ReloadAfterAFailedFirstLoadStaysPinnedToTheListedUID) {
  Model m = Opened();
  const std::string uid = m.accounts[0].uid;
  m = Feed(m, AccessLoadedMsg{{}, Error::New("injected"), m.accessGeneration});
  ASSERT_TRUE(m.accessState.account.username.empty());
  auto [reloading, cmd] = m.Update(Named("ctrl+r"));
  ASSERT_TRUE(reloading.busy);
  const auto loaded = RunLoad(cmd);
  ASSERT_FALSE(loaded.err) << loaded.err.Message();
  m = Feed(reloading, loaded);
  EXPECT_FALSE(m.busy);
  EXPECT_EQ(m.accessState.account.uid, uid);
  EXPECT_EQ(m.accessRows().size(), 1u);

  // The account listed under that name was replaced since: the reload refuses
  // it instead of following the name to another account.
  Model replaced = reloading;
  replaced.accessState = service::AccessState();
  replaced.accounts[0].uid = "an-earlier-uid";
  EXPECT_TRUE(RunLoad(replaced.reloadAccess()).err);
}

TEST_F(AccessCommandsTest, DeletionFromTheWorkspace) {
  Model m = Opened();
  m = Feed(m, Run<AccessLoadedMsg>(m.loadAccess("tessary-users", "alice", m.accounts[0].uid)));
  m = Feed(m, Named("r"));
  ASSERT_EQ(m.screen, Screen::Summary);
  auto [deleting, cmd] = m.Update(Named("enter"));
  ASSERT_TRUE(deleting.busy);
  m = Feed(deleting, Run<DoneMsg>(deleting.apply()));
  EXPECT_EQ(m.screen, Screen::Result);
  EXPECT_FALSE(m.resultError) << m.message;
  EXPECT_FALSE(GetObject("serviceaccounts", "tessary-users", "alice"));
}

}  // namespace
}  // namespace tessary::tui
