/*
 * Checks that service operations send their independent reads in parallel without changing what a
 * caller sees. One test delays every response and requires the reads to overlap while their number
 * stays fixed. The other makes two reads fail in reverse order of time and requires the error that
 * sequential code would report. Both drive the service through tables of callables that reduce
 * each outcome to an Error, empty on success.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "access_fixture.h"
#include "grant_specs.h"
#include "service/batch/batch.h"
#include "service/issue/issue_steps.h"
#include "service/records/options.h"

namespace tessary::service::testing {
namespace {

using namespace std::chrono_literals;

// A second grant in another namespace and with another kind of role, so that a plan has two
// namespaces and two roles to look up.
const GrantSpec kViewB{"namespace", "team-b", "ClusterRole", "view"};

class ConcurrentReadsTest : public AccessClusterTest {
 protected:
  // Every request waits `delay` on the server, so reads sent one after the
  // other could not overlap.
  void Slow(std::chrono::milliseconds delay) {
    // Earlier rules are dropped first, so calling this for each row does not pile up delays.
    server_->ClearFaults();
    server_->AddFault({"", "*", 0, "", delay, false, -1});
  }
  // Builds a path per account name, so two requests of one batch do not share an output file.
  // Nothing is written here.
  std::string Output(const std::string& name) const { return dir_.path() + "/" + name + ".kubeconfig"; }

  testsupport::TempDir dir_;
};

// The reads of one operation that do not depend on each other are all in
// flight at once; how many there are does not change.
TEST_F(ConcurrentReadsTest, IndependentReadsOverlap) {
  const AccountRef alice = Account("team-a", "alice");
  ManagedBinding(alice, kReader);
  Account("team-b", "bob");
  const auto batchRequest = [this](const std::string& ns, const std::string& username) {
    Options o;
    o.username = username;
    o.namespace_name = ns;
    o.duration = "24h";
    o.mode = "none";
    o.output = Output(username);
    return o;
  };
  // This request goes to ValidateIssue with two grants: two namespaces and two roles make its 4
  // requests. Planning the same grants adds the 3 reads of the access state, hence 7.
  Options twoGrants = batchRequest("team-a", "carol");
  twoGrants.grants = std::vector<GrantSpec>{kReader, kViewB};
  struct Case {
    const char* name;
    std::function<Error()> run;
    std::size_t requests;
  };
  const std::vector<Case> cases = {
      {"list: accounts and both binding lists",
       [&] {
         // The value itself is dropped: success becomes an empty Error, which the loop tests as
         // false.
         auto listed = service_->List(ctx_, "");
         return listed ? Error() : listed.error();
       },
       3},
      {"access: the account and both binding lists",
       [&] {
         auto state = service_->Access(ctx_, "team-a", "alice", "");
         return state ? Error() : state.error();
       },
       3},
      {"plan: access state, namespaces and roles",
       [&] {
         auto plan = service_->PlanAccess(ctx_, "team-a", "alice", "", {kReader, kViewB});
         return plan ? Error() : plan.error();
       },
       7},
      {"issue preflight: namespaces and roles of the grants",
       [&] { return internal::ValidateIssue(*service_, ctx_, twoGrants); }, 4},
      {"batch preflight: two accounts",
       [&] {
         auto planned =
             service_->PlanBatchIssue(ctx_, {batchRequest("team-a", "alice"), batchRequest("team-b", "bob")});
         return planned ? Error() : planned.error();
       },
       6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slow(500ms);
    // Must come right before the run, since the count is exact.
    server_->ClearRequests();
    EXPECT_FALSE(c.run());
    // Count and overlap are checked together: sequential reads would give the same count but not
    // be in flight together, and duplicate reads might overlap but raise the count.
    EXPECT_EQ(server_->CountRequests(), c.requests);
    EXPECT_TRUE(AllInFlightTogether());
  }
}

// Whichever read fails first in time, the error is the one reading step by
// step would have met first; the reads after it are cancelled.
TEST_F(ConcurrentReadsTest, FirstErrorInProgramOrderWins) {
  Account("team-a", "alice");
  const std::string rbac = kRbac;
  struct Case {
    const char* name;
    std::vector<testcluster::FaultRule> faults;
    std::function<Error()> run;
    std::string want;
  };
  // In each row the read that comes first in program order fails after 200 ms and the later one at
  // once. Returning whichever error arrives first would therefore give the wrong message every
  // time.
  const std::vector<Case> cases = {
      {"the account fails late, a list fails at once",
       {{"GET", "/api/v1/namespaces/team-a/serviceaccounts/alice", 404, "", 200ms, false, -1},
        {"GET", rbac + "/rolebindings", 500, "", 0ms, false, -1}},
       [&] {
         auto state = service_->Access(ctx_, "team-a", "alice", "");
         return state ? Error() : state.error();
       },
       "find account: "},
      {"the first list fails late, the second at once",
       {{"GET", rbac + "/clusterrolebindings", 403, "", 200ms, false, -1},
        {"GET", rbac + "/rolebindings", 500, "", 0ms, false, -1}},
       [&] {
         auto listed = service_->List(ctx_, "");
         return listed ? Error() : listed.error();
       },
       "list cluster bindings: "},
      {"a role fails late, a later namespace at once",
       {{"GET", rbac + "/namespaces/team-a/roles/reader", 404, "", 200ms, false, -1},
        {"GET", "/api/v1/namespaces/team-b", 404, "", 0ms, false, -1}},
       [&] {
         auto plan = service_->PlanAccess(ctx_, "team-a", "alice", "", {kReader, kViewB});
         return plan ? Error() : plan.error();
       },
       "Role team-a/reader must exist: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rules of the last row would otherwise still answer requests of this one.
    server_->ClearFaults();
    for (const auto& fault : c.faults) {
      server_->AddFault(fault);
    }
    const Error err = c.run();
    // ASSERT, because the message below means nothing without an error.
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message().rfind(c.want, 0), 0u) << err.Message();
  }
}

}  // namespace
}  // namespace tessary::service::testing
