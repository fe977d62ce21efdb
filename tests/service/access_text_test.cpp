/*
 * Pins the exact text that access changes, plans and reports render to, and which plan fields
 * PlanSignature takes into account. The grants are shared constants, so a different ID or role
 * there alters the expected strings of several tests. Each test fills plain structs by hand and
 * calls String or PlanSignature; no cluster or service is involved. Texts are compared whole, so
 * the order of lines, the blank line before the footer and the missing newline at the end all
 * count.
 */
#include <gtest/gtest.h>

#include "service/access/access_plan.h"

namespace tessary::service {
namespace {

// Sets only the spec and the ID; the remaining fields keep their defaults, so a test that depends
// on a fingerprint or resource version has to assign it itself.
Grant MakeGrant(GrantSpec spec, std::string id) {
  Grant grant;
  grant.spec = std::move(spec);
  grant.id = std::move(id);
  return grant;
}

// The four spec values are scope, namespace, role kind and role name. Namespace scope renders as
// "team-a · Role/reader", while cluster scope with its empty namespace renders as "cluster-wide".
const Grant kReaderGrant = MakeGrant({"namespace", "team-a", "Role", "reader"}, "dcf39a08d8cf72dfa6ca8afa");
const Grant kViewGrant = MakeGrant({"cluster", "", "ClusterRole", "view"}, "8b64ffbd35ea152dd31e6559");
const Grant kAdminGrant =
    MakeGrant({"cluster", "", "ClusterRole", "cluster-admin"}, "0123456789abcdef01234567");
const Grant kAdminInNamespace =
    MakeGrant({"namespace", "web", "ClusterRole", "cluster-admin"}, "89abcdef0123456789abcdef");
// The ID is set, yet EXTERNAL lines print no bracketed ID, so it must not show up in the expected
// plan text.
const Grant kOncall = MakeGrant({"cluster", "", "ClusterRole", "admin"}, "external-f8b17ee87874f71c");

TEST(AccessChangeTest, StepLabel) {
  EXPECT_EQ((AccessChange{"REMOVE", kReaderGrant}).String(),
            "REMOVE team-a · Role/reader [dcf39a08d8cf72dfa6ca8afa]");
  EXPECT_EQ((AccessChange{"ADD", kViewGrant}).String(),
            "ADD cluster-wide · ClusterRole/view [8b64ffbd35ea152dd31e6559]");
}

TEST(AccessPlanTest, TextWithEveryKindOfLine) {
  AccessPlan plan;
  plan.account = {"team-a", "alice", "0b6f4c1e-1111-2222-3333-444455556666"};
  plan.kept = {kReaderGrant};
  // Changes print in this order after the kept grants. Both ADD entries name cluster-admin, but
  // just the cluster-wide one is followed by the warning; the one confined to namespace web is
  // not.
  plan.changes = {
      {"REMOVE", kViewGrant}, {"LABEL", kReaderGrant}, {"ADD", kAdminGrant}, {"ADD", kAdminInNamespace}};
  plan.external = {kOncall};
  EXPECT_EQ(plan.String(),
            "Account: system:serviceaccount:team-a:alice\n"
            "UID: 0b6f4c1e-1111-2222-3333-444455556666\n"
            "KEEP team-a · Role/reader [dcf39a08d8cf72dfa6ca8afa]\n"
            "REMOVE cluster-wide · ClusterRole/view [8b64ffbd35ea152dd31e6559]\n"
            "LABEL team-a · Role/reader [dcf39a08d8cf72dfa6ca8afa]\n"
            "ADD cluster-wide · ClusterRole/cluster-admin [0123456789abcdef01234567]\n"
            "WARNING: cluster-admin grants full control of the cluster.\n"
            "ADD web · ClusterRole/cluster-admin [89abcdef0123456789abcdef]\n"
            "EXTERNAL (unchanged) cluster-wide · ClusterRole/admin\n"
            "\n"
            "Account UID and credential expiry remain unchanged.\n"
            "All valid credentials use the updated access. External grants may still authorize operations.\n"
            "Removals run before additions; replacement may briefly interrupt access.");
}

TEST(AccessPlanTest, TextWithoutChanges) {
  AccessPlan plan;
  plan.account = {"team-a", "alice", "u1"};
  plan.kept = {kViewGrant};
  // A cluster-admin grant that is kept, not added, carries no warning.
  plan.kept.push_back(kAdminGrant);
  // "No changes." takes the place of the change lines, and the closing sentence about removals
  // running before additions is dropped.
  EXPECT_EQ(plan.String(),
            "Account: system:serviceaccount:team-a:alice\n"
            "UID: u1\n"
            "KEEP cluster-wide · ClusterRole/view [8b64ffbd35ea152dd31e6559]\n"
            "KEEP cluster-wide · ClusterRole/cluster-admin [0123456789abcdef01234567]\n"
            "No changes.\n"
            "\n"
            "Account UID and credential expiry remain unchanged.\n"
            "All valid credentials use the updated access. External grants may still authorize operations.");
}

TEST(AccessReportTest, Text) {
  AccessReport report;
  EXPECT_EQ(report.String(), "No changes.");
  // Fields are filled in print order: completed steps become DONE lines, then comes the single
  // FAILED line, then one PENDING line per remaining step.
  report.completed = {"REMOVE a [1]"};
  report.failed = "REMOVE b [2]";
  report.pending = {"ADD c [3]", "ADD d [4]"};
  EXPECT_EQ(report.String(), "DONE REMOVE a [1]\nFAILED REMOVE b [2]\nPENDING ADD c [3]\nPENDING ADD d [4]");

  // A failure before the first completed step gives no DONE line but still lists what was left
  // undone.
  AccessReport refused;
  refused.failed = "RECHECK access";
  refused.pending = {"ADD c [3]"};
  EXPECT_EQ(refused.String(), "FAILED RECHECK access\nPENDING ADD c [3]");

  AccessReport done;
  done.completed = {"ADD c [3]"};
  EXPECT_EQ(done.String(), "DONE ADD c [3]");
}

TEST(AccessPlanTest, SignatureCoversTheReviewedContentOnly) {
  AccessPlan plan;
  plan.account = {"team-a", "alice", "u1"};
  plan.changes = {{"ADD", kViewGrant}};
  plan.kept = {kReaderGrant};
  plan.external = {kOncall};
  plan.baseline = "b";
  plan.roles = {{"k", "f"}};
  const std::string signature = PlanSignature(plan);
  EXPECT_EQ(signature.size(), 64u);

  // The signature field is not part of its own input, so a plan can carry its signature and still
  // be recomputed to the same value. The grant's fingerprint is left out as well.
  AccessPlan internalOnly = plan;
  internalOnly.signature = "anything";
  internalOnly.changes[0].grant.fingerprint = "not public";
  EXPECT_EQ(PlanSignature(internalOnly), signature);

  // Six copies of the same plan, each changed in one place below, so a failure points at one field
  // through its name. The size must grow with any added case, since the entries are filled by
  // index.
  std::vector<std::pair<std::string, AccessPlan>> edited(6, {"", plan});
  edited[0].first = "account UID";
  edited[0].second.account.uid = "u2";
  edited[1].first = "baseline";
  edited[1].second.baseline = "c";
  edited[2].first = "role fingerprint";
  edited[2].second.roles["k"] = "g";
  edited[3].first = "change action";
  edited[3].second.changes[0].action = "REMOVE";
  edited[4].first = "kept grant's resourceVersion";
  // A kept grant is not changed by the plan, but a new resource version still has to alter the
  // signature.
  edited[4].second.kept[0].resource_version = "9";
  edited[5].first = "external dropped";
  edited[5].second.external.clear();
  for (const auto& [name, p] : edited) {
    EXPECT_NE(PlanSignature(p), signature) << name;
  }
}

}  // namespace
}  // namespace tessary::service
