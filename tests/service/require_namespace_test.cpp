/*
 * Pins down what RequireNamespace reports for a namespace that is present, missing, unreadable,
 * being deleted, badly named or out of reach. The fixture creates team-a and then empties the
 * request log, so a test counts just the requests of its own call. An Error is true when something
 * failed, so EXPECT_FALSE on one means success.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "connection_fixture.h"
#include "service/records/validate_name.h"

namespace tessary::service::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Ends in a colon and a space because the text of the underlying error is appended directly to it.
constexpr const char* kMustExist =
    "namespace \"%s\" must already exist; only issuance may create the account namespace: ";

std::string MustExist(const std::string& name) { return Sprintf(kMustExist, name); }

class RequireNamespaceTest : public ConnectionTest {
 protected:
  void SetUp() override {
    ConnectionTest::SetUp();
    Create("namespaces", {{"metadata", {{"name", "team-a"}}}});
    // Drops whatever the setup sent; the tests expect exact totals of one and zero requests.
    server_->ClearRequests();
  }
};

TEST_F(RequireNamespaceTest, ExistingNamespaceIsOneRead) {
  const Service service = Operator();
  EXPECT_FALSE(service.RequireNamespace(ctx_, "team-a"));
  // The total is checked beside the specific path, so a second lookup of another kind would fail
  // too.
  EXPECT_EQ(server_->CountRequests(), 1u);
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/namespaces/team-a"), 1u);
}

TEST_F(RequireNamespaceTest, InvalidNameIsRefusedWithoutARequest) {
  const Service service = Operator();
  for (const char* name : {"", "Team-A", "team_a", "-team"}) {
    SCOPED_TRACE(name);
    Error err = service.RequireNamespace(ctx_, name);
    // The expected text comes from ValidateName itself, which ties the two together without
    // repeating its wording. The assertion that follows makes sure the name really is invalid.
    Error want = ValidateName(name);
    ASSERT_TRUE(want);
    EXPECT_EQ(err.Message(), want.Message());
  }
  EXPECT_EQ(server_->CountRequests(), 0u);
}

// A missing namespace wraps NotFound; an operator who may not read it learns
// why, not merely that it is "missing".
TEST_F(RequireNamespaceTest, MissingOrUnreadableNamespaceKeepsTheCause) {
  struct Case {
    const char* name;
    bool outsider;  // the operator may not read namespaces
    std::string ns;
    std::string wantPrefix;
    // Tests the kind of the wrapped error, which a matching message alone would not prove.
    bool (*kind)(const Error&);
  };
  const Case cases[] = {
      {"missing", false, "nope", MustExist("nope") + "namespaces \"nope\" not found", IsNotFound},
      {"unreadable", true, "team-a",
       MustExist("team-a") + "namespaces \"team-a\" is forbidden: ", IsForbidden},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // team-a does exist here, so the outsider's failure can come only from the missing permission.
    const Service service = c.outsider ? AsServiceAccount("team-a", "outsider") : Operator();
    const Error err = service.RequireNamespace(ctx_, c.ns);
    EXPECT_THAT(err.Message(), StartsWith(c.wantPrefix));
    EXPECT_TRUE(c.kind(err));
  }
  // Nothing follows the Status of the missing namespace.
  EXPECT_EQ(Operator().RequireNamespace(ctx_, "nope").Message(), cases[0].wantPrefix);
}

// Failures that say nothing about the namespace are not reported as a
// missing namespace.
TEST_F(RequireNamespaceTest, OtherFailuresSayWhatTheyWere) {
  struct Case {
    const char* name;
    testcluster::FaultRule fault;
    const char* cause;
  };
  // A dropped connection brings no response from the server, so that case is recognised by the
  // "Get " of the failed request.
  const Case cases[] = {
      {"unreachable", {.path = "/api/v1/namespaces/team-a", .drop = true}, "Get "},
      {"unauthorized", {.path = "/api/v1/namespaces/team-a", .status = 401}, "injected fault"},
      {"server error", {.path = "/api/v1/namespaces/team-a", .status = 500}, "injected fault"},
  };
  const Service service = Operator();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All the rules match the same path, so the previous round's fault must go before the next is
    // added.
    server_->ClearFaults();
    server_->AddFault(c.fault);
    Error err = service.RequireNamespace(ctx_, "team-a");
    ASSERT_TRUE(err);
    EXPECT_THAT(err.Message(), StartsWith("read namespace \"team-a\": "));
    EXPECT_THAT(err.Message(), HasSubstr(c.cause));
    EXPECT_THAT(err.Message(), Not(HasSubstr("must already exist")));
  }
}

TEST_F(RequireNamespaceTest, TerminatingNamespaceIsRefused) {
  Create("namespaces", {{"metadata", {{"name", "leaving"}}}});
  // The namespace can still be read after this delete, so the refusal has to come from its state:
  // the expected text differs from that of a missing namespace.
  ASSERT_TRUE(server_->Delete("namespaces", "", "leaving"));
  const Service service = Operator();
  EXPECT_EQ(service.RequireNamespace(ctx_, "leaving").Message(), "namespace \"leaving\" is being deleted");
}

}  // namespace
}  // namespace tessary::service::testing
