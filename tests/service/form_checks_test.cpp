/*
 * Runs the service's RequireAccount and RequireRole against the fixture's test cluster. Both
 * return an Error that tests false when the requirement holds, so EXPECT_FALSE means success here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "access_fixture.h"

namespace tessary::service::testing {
namespace {

using ::testing::StartsWith;

using FormChecksTest = AccessClusterTest;

TEST_F(FormChecksTest, RequireAccount) {
  const std::string uid = Account("team-a", "alice").uid;
  // Created directly on the cluster without labels, bob exists but does not count as managed,
  // which sets his case apart from carol's, who does not exist.
  MustCreate("serviceaccounts", {{"metadata", {{"name", "bob"}, {"namespace", "team-a"}}}});
  struct Case {
    const char* name;
    const char* username;
    std::string expectedUID;
    std::string want;  // empty: success; a prefix when it ends in ": "
  };
  const Case cases[] = {
      {"managed", "alice", "", ""},
      {"managed with its UID", "alice", uid, ""},
      {"replaced since it was read", "alice", "other-uid",
       "account UID changed; reload before editing access"},
      {"not managed", "bob", "", "account is not managed by tessary"},
      {"missing", "carol", "", "find account: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Error err = service_->RequireAccount(ctx_, "team-a", c.username, c.expectedUID);
    if (c.want.empty()) {
      EXPECT_FALSE(err) << err.Message();
    } else if (c.want.ends_with(": ")) {
      // Only the service's own prefix is compared; the text after it comes from the failed lookup.
      EXPECT_THAT(err.Message(), StartsWith(c.want));
    } else {
      EXPECT_EQ(err.Message(), c.want);
    }
  }
}

TEST_F(FormChecksTest, RequireAccountRefusesAnInvalidNameWithoutARequest) {
  // Clearing the log first makes the zero below count this call alone. The capital letter in
  // "Alice" is what makes the name invalid.
  server_->ClearRequests();
  EXPECT_TRUE(service_->RequireAccount(ctx_, "team-a", "Alice", ""));
  EXPECT_EQ(server_->CountRequests(), 0u);
}

TEST_F(FormChecksTest, RequireRole) {
  EXPECT_FALSE(service_->RequireRole(ctx_, {"namespace", "team-a", "Role", "reader"}));
  EXPECT_FALSE(service_->RequireRole(ctx_, {"cluster", "", "ClusterRole", "view"}));
  // The same role name passes in team-a and fails in team-b, so the lookup must respect the
  // namespace.
  EXPECT_THAT(service_->RequireRole(ctx_, {"namespace", "team-b", "Role", "reader"}).Message(),
              StartsWith("Role team-b/reader must exist: "));
  EXPECT_THAT(service_->RequireRole(ctx_, {"cluster", "", "ClusterRole", "ghost"}).Message(),
              StartsWith("ClusterRole ghost must exist: "));
}

}  // namespace
}  // namespace tessary::service::testing
