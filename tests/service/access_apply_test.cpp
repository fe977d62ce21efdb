#include <gtest/gtest.h>

#include "access_fixture.h"
#include "grant_specs.h"
#include "service/encoding/digest.h"
#include "service/registry/internal.h"

namespace tessary::service::testing {
namespace {

const std::string kSA = "/api/v1/namespaces/team-a/serviceaccounts/alice";
const std::string kRBs = std::string(kRbac) + "/rolebindings";
const std::string kRetry = "; reload the account and review a new plan before retrying";

std::string Label(const std::string& action, const AccountRef& account, const GrantSpec& spec) {
  return action + " " + spec.String() + " [" + GrantID(account, spec) + "]";
}

class ApplyAccessTest : public AccessClusterTest {
 protected:
  void SeedCluster() override {
    AccessClusterTest::SeedCluster();
    alice_ = Account("team-a", "alice");
  }

  AccessPlan Plan(const std::vector<GrantSpec>& desired) {
    auto plan = service_->PlanAccess(ctx_, "team-a", "alice", "", desired);
    EXPECT_TRUE(plan) << plan.error().Message();
    return plan ? *plan : AccessPlan{};
  }

  // Applies `plan` with a clean request log.
  Error Apply(const AccessPlan& plan, AccessReport& report) {
    server_->ClearRequests();
    return service_->ApplyAccess(ctx_, plan, report);
  }

  AccountRef alice_;
};

TEST_F(ApplyAccessTest, NothingToChangeWritesNothing) {
  ManagedBinding(alice_, kReader);
  ManagedBinding(alice_, kView);
  const AccessPlan plan = Plan({kView, kReader});
  EXPECT_NE(plan.String().find("\nNo changes.\n\nAccount UID"), std::string::npos) << plan.String();

  AccessReport report;
  const Error err = Apply(plan, report);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(report.String(), "No changes.");
  const std::vector<std::vector<std::string>> want = {
      // plan again
      {"GET " + kSA, "GET " + kCRBs, "GET " + kRBs, "GET " + std::string(kRbac) + "/clusterroles/view",
       "GET /api/v1/namespaces/team-a", "GET " + std::string(kRbac) + "/namespaces/team-a/roles/reader"},
      // re-check
      {"GET " + kSA, "GET " + kCRBs, "GET " + kRBs},
  };
  EXPECT_EQ(LogGroups(want), Grouped(want));
}

TEST_F(ApplyAccessTest, ReplacingRemovesFirstAndCreatesTheBindingExactly) {
  ManagedBinding(alice_, kReader);
  Binding("team-a", "viewers", "ClusterRole", "view", json::array({SASubject("team-a", "alice")}));
  const AccessPlan plan = Plan({kEditB});
  const std::string removeReader = Label("REMOVE", alice_, kReader);
  const std::string addEdit = Label("ADD", alice_, kEditB);
  EXPECT_NE(plan.String().find(removeReader + "\n" + addEdit + "\n"), std::string::npos) << plan.String();
  EXPECT_EQ(plan.String().substr(plan.String().rfind('\n') + 1),
            "Removals run before additions; replacement may briefly interrupt access.");

  AccessReport report;
  const Error err = Apply(plan, report);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(report.String(), "DONE " + removeReader + "\nDONE " + addEdit);
  EXPECT_EQ(report.applied, plan.changes);

  const std::string readerBinding = "tessary-alice-" + GrantID(alice_, kReader);
  const std::string editBinding = "tessary-alice-" + GrantID(alice_, kEditB);
  const std::string roles = std::string(kRbac) + "/namespaces/";
  const std::vector<std::vector<std::string>> want = {
      // plan again
      {"GET " + kSA, "GET " + kCRBs, "GET " + kRBs, "GET /api/v1/namespaces/team-b",
       "GET " + std::string(kRbac) + "/clusterroles/edit"},
      // preflight
      {"GET /api/v1/namespaces/team-b"},
      {"POST " + roles + "team-b/rolebindings?dryRun=All"},
      // re-check
      {"GET " + kSA, "GET " + kCRBs, "GET " + kRBs},
      // removal: account, discovery, delete
      {"GET " + kSA},
      {"GET " + kSA, "GET " + kCRBs, "GET " + kRBs},
      {"DELETE " + roles + "team-a/rolebindings/" + readerBinding},
      // addition: account, role, namespace, create, account again
      {"GET " + kSA},
      {"GET " + std::string(kRbac) + "/clusterroles/edit"},
      {"GET /api/v1/namespaces/team-b"},
      {"POST " + roles + "team-b/rolebindings"},
      {"GET " + kSA},
  };
  EXPECT_EQ(LogGroups(want), Grouped(want));

  EXPECT_FALSE(server_->Get("rolebindings", "team-a", readerBinding));
  EXPECT_TRUE(server_->Get("rolebindings", "team-a", "viewers")) << "external grants are never touched";
  const json created = MustGet("rolebindings", "team-b", editBinding);
  EXPECT_EQ(created["metadata"]["labels"], json(GrantLabels(alice_, kEditB)));
  EXPECT_EQ(created["subjects"],
            json::parse(R"([{"kind":"ServiceAccount","name":"alice","namespace":"team-a"}])"));
  EXPECT_EQ(created["roleRef"],
            json::parse(R"({"apiGroup":"rbac.authorization.k8s.io","kind":"ClusterRole","name":"edit"})"));

  auto after = service_->Access(ctx_, "team-a", "alice", alice_.uid);
  ASSERT_TRUE(after);
  ASSERT_EQ(after->grants.size(), 2u);
  EXPECT_EQ(after->grants[0].binding_name, "viewers");
  EXPECT_EQ(after->grants[1].source, "tessary");
  EXPECT_EQ(after->grants[1].id, GrantID(alice_, kEditB));
}

TEST_F(ApplyAccessTest, LegacyGrantIsKeptAndOnlyRelabelled) {
  json labels = ManagedLabels("alice");
  labels[std::string(kAccountUIDLabel)] = alice_.uid;  // made before grant IDs
  labels["team"] = "platform";
  const json before =
      Binding("team-a", "old-reader", "Role", "reader", json::array({SASubject("team-a", "alice")}), labels);
  const AccessPlan plan = Plan({kReader});
  const std::string grantText = kReader.String() + " [" + GrantID(alice_, kReader) + "]";
  EXPECT_NE(plan.String().find("KEEP " + grantText + "\nLABEL " + grantText + "\n"), std::string::npos)
      << plan.String();

  AccessReport report;
  const Error err = Apply(plan, report);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(report.String(), "DONE LABEL " + grantText);
  EXPECT_EQ(Writes(), (std::vector<std::string>{"PUT " + std::string(kRbac) +
                                                "/namespaces/team-a/rolebindings/old-reader"}));
  const json after = MustGet("rolebindings", "team-a", "old-reader");
  EXPECT_EQ(after["metadata"]["uid"], before["metadata"]["uid"]) << "the binding is relabelled, not replaced";
  json want = json(GrantLabels(alice_, kReader));
  want["team"] = "platform";
  EXPECT_EQ(after["metadata"]["labels"], want);
  EXPECT_EQ(after["subjects"], before["subjects"]);
  EXPECT_EQ(after["roleRef"], before["roleRef"]);
}

TEST_F(ApplyAccessTest, EmptyAccessFileRemovesEveryManagedGrantAndNoExternalOne) {
  ManagedBinding(alice_, kReader);
  ManagedBinding(alice_, kView, /*legacy=*/true);
  Binding("", "everyone", "ClusterRole", "view",
          json::array({{{"kind", "Group"}, {"name", "system:authenticated"}}}));
  auto desired = ParseAccessManifest("grants: []\n");
  ASSERT_TRUE(desired) << desired.error().Message();
  const AccessPlan plan = Plan(*desired);
  AccessReport report;
  const Error err = Apply(plan, report);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(report.completed.size(), 2u);
  auto after = service_->Access(ctx_, "team-a", "alice", "");
  ASSERT_TRUE(after);
  ASSERT_EQ(after->grants.size(), 1u);
  EXPECT_EQ(after->grants[0].binding_name, "everyone");
}

TEST_F(ApplyAccessTest, PlansThatWereNotReviewedAsTheyAreAreRefusedWithoutARequest) {
  ManagedBinding(alice_, kReader);
  const AccessPlan reviewed = Plan({kView});
  struct Case {
    std::string name;
    std::function<void(AccessPlan&)> edit;
    std::string error;
  };
  const std::string modified = "reviewed plan was modified; create and review a new plan";
  const Case cases[] = {
      {"no plan", [](AccessPlan& p) { p = AccessPlan{}; }, "a reviewed access plan is required"},
      {"signature dropped", [](AccessPlan& p) { p.signature.clear(); }, "a reviewed access plan is required"},
      {"removal dropped", [](AccessPlan& p) { p.changes.erase(p.changes.begin()); }, modified},
      {"removal turned into a relabelling", [](AccessPlan& p) { p.changes[0].action = "LABEL"; }, modified},
      {"account swapped", [](AccessPlan& p) { p.account.username = "bob"; }, modified},
      {"role fingerprint replaced", [](AccessPlan& p) { p.roles.begin()->second = "x"; }, modified},
      {"baseline replaced", [](AccessPlan& p) { p.baseline = "x"; }, modified},
      {"external grant hidden", [](AccessPlan& p) { p.external.push_back(p.changes[0].grant); }, modified},
  };
  for (const Case& c : cases) {
    AccessPlan plan = reviewed;
    c.edit(plan);
    AccessReport report;
    report.failed = "left over";
    const Error err = Apply(plan, report);
    EXPECT_EQ(err.Message(), c.error) << c.name;
    EXPECT_EQ(report, AccessReport{}) << c.name;
    EXPECT_EQ(server_->CountRequests(), 0u) << c.name;
  }
}

TEST_F(ApplyAccessTest, ChangesAfterReviewAreRefusedBeforeAnyWrite) {
  const json reader = ManagedBinding(alice_, kReader);
  const std::string readerName = reader["metadata"]["name"];
  struct Case {
    std::string name;
    std::function<void()> edit;
    std::string error;
  };
  const std::string changed = "access or referenced roles changed; reload and review a new plan";
  const Case cases[] = {
      {"referenced role edited",
       [&] {
         MustEdit("clusterroles", "", "view", [](json& r) {
           r["rules"].push_back({{"verbs", {"get"}}, {"nonResourceURLs", {"/x"}}});
         });
       },
       changed},
      {"kept binding annotated",
       [&] {
         MustEdit("rolebindings", "team-a", readerName,
                  [](json& b) { b["metadata"]["annotations"]["n"] = "1"; });
       },
       changed},
      {"external binding added",
       [&] { Binding("team-b", "late", "ClusterRole", "view", json::array({SASubject("team-a", "alice")})); },
       changed},
      {"account annotated",
       [&] {
         MustEdit("serviceaccounts", "team-a", "alice",
                  [](json& sa) { sa["metadata"]["annotations"]["n"] = "1"; });
       },
       changed},
      {"account re-created",
       [&] {
         MustDelete("serviceaccounts", "team-a", "alice");
         Account("team-a", "alice");
       },
       "account UID changed; reload before editing access"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AccessPlan plan = Plan({kReader, kView});
    c.edit();
    const json before = Snapshot();
    AccessReport report;
    const Error err = Apply(plan, report);
    EXPECT_EQ(err.Message(), c.error);
    EXPECT_EQ(report, AccessReport{});
    EXPECT_TRUE(Writes().empty());
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(ApplyAccessTest, DryRunFailureOfTheSecondAdditionWritesNothing) {
  // Someone else's binding already has the name the second addition needs.
  const std::string taken = "tessary-alice-" + GrantID(alice_, kEditB);
  Binding("team-b", taken, "ClusterRole", "view", json::array({SASubject("team-b", "bob")}));
  const AccessPlan plan = Plan({kView, kEditB});
  const std::string addView = Label("ADD", alice_, kView);
  const std::string addEdit = Label("ADD", alice_, kEditB);
  const json before = Snapshot();

  AccessReport report;
  const Error err = Apply(plan, report);
  EXPECT_EQ(err.Message(),
            "grant preflight: rolebindings.rbac.authorization.k8s.io \"" + taken + "\" already exists");
  EXPECT_TRUE(IsAlreadyExists(err));
  EXPECT_EQ(report.String(), "FAILED PREFLIGHT " + addEdit + "\nPENDING " + addView + "\nPENDING " + addEdit);
  EXPECT_TRUE(report.completed.empty());
  EXPECT_TRUE(report.applied.empty());
  EXPECT_EQ(server_->CountRequests("POST", "*"), 2u) << "both dry runs were sent";
  EXPECT_TRUE(Writes().empty());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(ApplyAccessTest, ChangeDuringPreflightIsCaughtByTheRecheck) {
  const AccessPlan plan = Plan({kView});
  const std::string addView = Label("ADD", alice_, kView);
  server_->ClearRequests();
  // Held: the dry run; edit once planning again has read the namespace
  // bindings (its reads go out together, so the role may come first).
  EditInWindow window(*server_, {"POST", "*"}, 1, {"GET", kRBs}, 1, [&] {
    Binding("team-b", "sneaky", "ClusterRole", "admin", json::array({SASubject("team-a", "alice")}));
  });
  AccessReport report;
  const Error err = service_->ApplyAccess(ctx_, plan, report);
  ASSERT_TRUE(window.Join());
  EXPECT_EQ(err.Message(), "access changed during preflight; reload and review");
  EXPECT_EQ(report.String(), "FAILED RECHECK access\nPENDING " + addView);
  EXPECT_EQ(server_->CountRequests("POST", "*"), 1u);
  EXPECT_TRUE(Writes().empty());
  EXPECT_FALSE(server_->Get("clusterrolebindings", "", "tessary-alice-" + GrantID(alice_, kView)));
}

TEST_F(ApplyAccessTest, RecheckThatCannotReadReportsItsError) {
  const AccessPlan plan = Plan({kView});
  // The second account read of the run is the re-check's.
  server_->AddFault({"GET", kSA, 0, "", std::chrono::milliseconds(0), false, 1});
  server_->AddFault({"GET", kSA, 503, "", std::chrono::milliseconds(0), false, 1});
  AccessReport report;
  const Error err = Apply(plan, report);
  EXPECT_EQ(err.Message().rfind("find account: ", 0), 0u) << err.Message();
  EXPECT_EQ(report.String(), "FAILED RECHECK access\nPENDING " + Label("ADD", alice_, kView));
  EXPECT_TRUE(Writes().empty());
}

TEST_F(ApplyAccessTest, ChangesBetweenRecheckAndTheAdditionStopIt) {
  // Every case starts on a fresh cluster, so the account's UID, and with it
  // the grant ID and the binding name, are new each time.
  std::string binding;
  struct Case {
    std::string name;
    std::function<void()> edit;
    std::string cause;
    std::size_t writes;  // the refused create, when there is one
  };
  const Case cases[] = {
      {"account no longer managed",
       [&] {
         MustEdit("serviceaccounts", "team-a", "alice",
                  [](json& sa) { sa["metadata"]["labels"].erase("app.kubernetes.io/managed-by"); });
       },
       "account is not managed by tessary", 0},
      {"account re-created",
       [&] {
         MustDelete("serviceaccounts", "team-a", "alice");
         Account("team-a", "alice");
       },
       "account UID changed; reload before editing access", 0},
      {"role edited",
       [&] {
         MustEdit("clusterroles", "", "view", [](json& r) { r["metadata"]["annotations"]["n"] = "1"; });
       },
       "role changed during apply", 0},
      {"role deleted", [&] { MustDelete("clusterroles", "", "view"); },
       R"(ClusterRole view must exist: clusterroles.rbac.authorization.k8s.io "view" not found)", 0},
      {"binding name taken meanwhile",
       [&] { Binding("", binding, "ClusterRole", "edit", json::array({SASubject("team-b", "bob")})); },
       // BINDING stands for this run's binding name.
       "clusterrolebindings.rbac.authorization.k8s.io \"BINDING\" already exists", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    binding = "tessary-alice-" + GrantID(alice_, kView);
    const std::string addView = Label("ADD", alice_, kView);
    const AccessPlan plan = Plan({kView});
    server_->ClearRequests();
    // Held: the account check of the step (third account read); edit once
    // every read of planning again (4) and of the re-check (3) is answered,
    // whichever of a group comes last.
    EditInWindow window(*server_, {"GET", kSA}, 3, {"GET", "*"}, 7, c.edit);
    AccessReport report;
    const Error err = service_->ApplyAccess(ctx_, plan, report);
    ASSERT_TRUE(window.Join());
    std::string cause = c.cause;
    if (const auto at = cause.find("BINDING"); at != std::string::npos) {
      cause.replace(at, 7, binding);
    }
    EXPECT_EQ(err.Message(), addView + ": " + cause + kRetry);
    EXPECT_EQ(report.String(), "FAILED " + addView);
    EXPECT_EQ(Writes().size(), c.writes);
    auto created = server_->Get("clusterrolebindings", "", binding);
    EXPECT_TRUE(!created || (*created)["roleRef"]["name"] == "edit") << "no binding of ours was created";
  }
}

TEST_F(ApplyAccessTest, BindingDeletedByHandBeforeItsRemovalStep) {
  ManagedBinding(alice_, kView);
  ManagedBinding(alice_, kReader);
  const AccessPlan plan = Plan({kEditB});
  const std::string removeView = Label("REMOVE", alice_, kView);
  const std::string removeReader = Label("REMOVE", alice_, kReader);
  const std::string addEdit = Label("ADD", alice_, kEditB);
  const std::string readerBinding = "tessary-alice-" + GrantID(alice_, kReader);
  server_->ClearRequests();
  // Held: the second step's account check (fifth account read: plan again,
  // re-check, then check and discovery of the first step); edit once the
  // first removal is done.
  EditInWindow window(*server_, {"GET", kSA}, 5, {"DELETE", "*"}, 1,
                      [&] { MustDelete("rolebindings", "team-a", readerBinding); });
  AccessReport report;
  const Error err = service_->ApplyAccess(ctx_, plan, report);
  ASSERT_TRUE(window.Join());
  EXPECT_EQ(err.Message(), removeReader + ": binding changed; reload before applying" + kRetry);
  EXPECT_EQ(report.String(), "DONE " + removeView + "\nFAILED " + removeReader + "\nPENDING " + addEdit);
  ASSERT_EQ(report.applied.size(), 1u);
  EXPECT_EQ(report.applied[0], plan.changes[0]);
  EXPECT_EQ(Writes(),
            (std::vector<std::string>{"DELETE " + kCRBs + "/tessary-alice-" + GrantID(alice_, kView)}));
  EXPECT_FALSE(server_->Get("rolebindings", "team-b", "tessary-alice-" + GrantID(alice_, kEditB)));
}

TEST_F(ApplyAccessTest, WritesCarryPreconditionsAgainstTheLastMomentChange) {
  const std::string rbs = std::string(kRbac) + "/namespaces/team-a/rolebindings/";
  struct Case {
    std::string name;
    bool legacy;                  // a relabelling instead of a removal
    EditInWindow::Match held;     // the request the edit lands before
    EditInWindow::Match trigger;  // answered just before it
    std::size_t triggerCount;
    std::string cause;  // after the step label
  };
  const Case cases[] = {
      {"removal: binding written after the step's discovery", false, {"DELETE", "*"}, {"GET", kRBs}, 3, ""},
      {"relabelling: binding written after the step's discovery",
       true,
       {"GET", rbs + "*"},
       {"GET", kRBs},
       3,
       "binding changed"},
      {"relabelling: binding written between read and update", true, {"PUT", "*"}, {"GET", rbs + "*"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshCluster();
    const std::string binding = "tessary-alice-" + GrantID(alice_, kReader);
    const std::string name = c.legacy ? "old-reader" : binding;
    json legacyLabels = ManagedLabels("alice");
    legacyLabels[std::string(kAccountUIDLabel)] = alice_.uid;
    if (c.legacy) {
      Binding("team-a", name, "Role", "reader", json::array({SASubject("team-a", "alice")}), legacyLabels);
    } else {
      ManagedBinding(alice_, kReader);
    }
    const AccessPlan plan = Plan(c.legacy ? std::vector<GrantSpec>{kReader} : std::vector<GrantSpec>{});
    ASSERT_EQ(plan.changes.size(), 1u);
    const std::string label = plan.changes[0].String();
    server_->ClearRequests();
    EditInWindow window(*server_, c.held, 1, c.trigger, c.triggerCount, [&] {
      MustEdit("rolebindings", "team-a", name, [](json& b) { b["metadata"]["annotations"]["n"] = "1"; });
    });
    AccessReport report;
    const Error err = service_->ApplyAccess(ctx_, plan, report);
    ASSERT_TRUE(window.Join());
    EXPECT_EQ(report.String(), "FAILED " + label);
    if (c.cause.empty()) {
      EXPECT_TRUE(IsConflict(err)) << err.Message();
      EXPECT_EQ(err.Message().rfind(label + ": ", 0), 0u) << err.Message();
    } else {
      EXPECT_EQ(err.Message(), label + ": " + c.cause + kRetry);
    }
    const json after = MustGet("rolebindings", "team-a", name);
    EXPECT_EQ(after["metadata"]["annotations"]["n"], "1") << "the other writer's change stands";
    EXPECT_EQ(after["metadata"]["labels"], c.legacy ? legacyLabels : json(GrantLabels(alice_, kReader)))
        << "nothing of ours was written";
  }
}

// Recording a credential rewrites the account but changes nothing a plan
// depends on; issuances may run between review and application.
TEST_F(ApplyAccessTest, CredentialRecordedAfterReviewDoesNotStaleThePlan) {
  ManagedBinding(alice_, kReader);
  const AccessPlan plan = Plan({kReader, kView});
  Credential c;
  c.id = "c-after-review";
  c.id_source = "local";
  c.issued_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  c.expires_at = c.issued_at + std::chrono::hours(1);
  c.kubeconfig_user = "alice-token-c-after-review";
  ASSERT_FALSE(internal::RecordCredential(*service_, ctx_, "team-a", "alice", alice_.uid, c, c.issued_at));
  AccessReport report;
  const Error err = Apply(plan, report);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(report.String(), "DONE " + Label("ADD", alice_, kView));
}

// An apply that races the account's revocation must not leave a binding
// behind for the deleted account: the next account of that name would
// inherit it. The account is checked again after the create.
TEST_F(ApplyAccessTest, BindingMadeForAnAccountRevokedMeanwhileIsRemoved) {
  const AccessPlan plan = Plan({kView});
  const std::string addView = Label("ADD", alice_, kView);
  const std::string binding = "tessary-alice-" + GrantID(alice_, kView);
  // The second create is the real one (the first is the dry run).
  auto gate = HoldNth("POST", kCRBs, 2);
  AccessReport report;
  Error err;
  std::thread apply([&] { err = service_->ApplyAccess(ctx_, plan, report); });
  const bool held = gate->WaitHeld();
  std::string deleted;
  const Error revoked = service_->RevokeAccount(ctx_, "team-a", "alice", "", deleted);
  gate->Open();
  apply.join();
  ASSERT_TRUE(held);
  ASSERT_FALSE(revoked) << revoked.Message();
  EXPECT_EQ(err.Message(),
            addView + ": account is gone; removed binding " + binding + " made for it" + kRetry);
  EXPECT_EQ(report.String(), "FAILED " + addView);
  EXPECT_TRUE(report.applied.empty());
  EXPECT_FALSE(server_->Get("clusterrolebindings", "", binding)) << "left for the next account named alice";
}

}  // namespace
}  // namespace tessary::service::testing
