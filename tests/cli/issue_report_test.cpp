/*
 * Compares the text printed after a credential is issued with the exact lines expected. One writer
 * sorts the recorded operations into groups and explains them; the other prints the closing lines
 * with identity, expiry, revoke command and credential details. The results are filled in by hand,
 * so the tests need neither a cluster nor a file.
 */
#include "cli/issue_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "displaytime/displaytime.h"

namespace tessary::cli {
namespace {

using namespace std::chrono_literals;
using service::IssueOperation;

std::string Report(const service::Result& result) {
  std::ostringstream out;
  WriteIssueReport(result, out);
  return out.str();
}

// Operations are recorded in the order they happened but printed by group, keeping their order
// inside a group. The kubeconfig entries, first and sixth in the list, therefore end up together
// in the last group.
TEST(IssueReportTest, GroupsClusterThenIssuanceThenFiles) {
  const std::string path = "/home/op/alice.cluster.kubeconfig";
  service::Result first;
  // The values are action, kind, namespace, name or path, and a detail that selects the
  // explanation below the line; with an empty detail there is no such line. An empty namespace is
  // shown as a dash for cluster objects and left out for files.
  first.operations = {
      {"created", "kubeconfig", "", path, "reserved"},
      {"created", "Namespace", "", "tessary-users", ""},
      {"created", "ServiceAccount", "tessary-users", "alice", ""},
      {"created", "ClusterRoleBinding", "", "tessary-alice-8b64ffbd35ea152dd31e6559", ""},
      {"issued", "TokenRequest", "tessary-users", "alice/token", ""},
      {"updated", "kubeconfig", "", path, "written"},
      {"updated", "ServiceAccount", "tessary-users", "alice", "credentials"},
  };
  EXPECT_EQ(
      Report(first),
      "Operations (cluster and local files):\n"
      "Cluster operations\n"
      "CREATED  Namespace  \u2014/tessary-users\n"
      "CREATED  ServiceAccount  tessary-users/alice\n"
      "CREATED  ClusterRoleBinding  \u2014/tessary-alice-8b64ffbd35ea152dd31e6559\n"
      "UPDATED  ServiceAccount  tessary-users/alice\n"
      "  Record issuance and update expiry.\n"
      "Credential issuance\n"
      "Issued via TokenRequest API (tessary-users/alice/token); no persistent Token object is created.\n"
      "Local file operations\n"
      "CREATED  kubeconfig  /home/op/alice.cluster.kubeconfig\n"
      "  Reserved a new output file; issuance is not complete yet.\n"
      "UPDATED  kubeconfig  /home/op/alice.cluster.kubeconfig\n"
      "  Wrote and synced the credential kubeconfig.\n");
}

// There is no TokenRequest among these operations, so the heading for credential issuance must be
// missing too.
TEST(IssueReportTest, LeavesOutEmptyGroupsAndShowsEveryActionAndDetail) {
  service::Result partial;
  // The detail decides the text as well as the kind: updating a ServiceAccount with labels speaks
  // of ownership labels, while credentials in the test above speaks of issuance and expiry.
  partial.operations = {
      {"created", "kubeconfig", "", "/o", "reserved"},     {"reused", "Namespace", "", "ns", ""},
      {"updated", "ServiceAccount", "ns", "ci", "labels"}, {"reused", "RoleBinding", "team-a", "b", "shared"},
      {"deleted", "RoleBinding", "team-a", "old", ""},     {"failed", "kubeconfig", "", "/o", "cleanup"},
  };
  EXPECT_EQ(Report(partial),
            "Operations (cluster and local files):\n"
            "Cluster operations\n"
            "REUSED  Namespace  \u2014/ns\n"
            "UPDATED  ServiceAccount  ns/ci\n"
            "  Updated tessary ownership labels.\n"
            "REUSED  RoleBinding  team-a/b\n"
            "  Reuse existing grants without duplicate bindings.\n"
            "DELETED  RoleBinding  team-a/old\n"
            "Local file operations\n"
            "CREATED  kubeconfig  /o\n"
            "  Reserved a new output file; issuance is not complete yet.\n"
            "FAILED  kubeconfig  /o\n"
            "  Cleanup of incomplete output file.\n");
  // Without operations even the opening line is left out.
  EXPECT_EQ(Report(service::Result{}), "");
}

TEST(IssueReportTest, SuccessLinesUseDisplayTimesAndFallbacks) {
  service::Options options;
  options.username = "alice";
  options.namespace_name = "tessary-users";
  // The writer receives the revoke command as finished text and prints it unchanged, quotes
  // included.
  const std::string revoke = "tessary revoke --namespace 'tessary-users' --username 'alice'";

  service::Result withClaims;
  withClaims.output = "/home/op/alice.cluster.kubeconfig";
  withClaims.uid = "0b6f4c1e-1111-2222-3333-444455556666";
  // The values are the ID, its source, the subject, the kubeconfig user, and the times of issue
  // and expiry, which lie 86,400 seconds or one day apart.
  withClaims.credential = {"j-1",
                           "jti",
                           "system:serviceaccount:tessary-users:alice",
                           "alice-token-j-1",
                           service::Time{std::chrono::seconds{1740821400}},
                           service::Time{std::chrono::seconds{1740907800}}};
  // The result carries an expiry of its own besides the one in the credential, so the test has to
  // set both.
  withClaims.expiry = withClaims.credential.expires_at;
  std::ostringstream out;
  WriteIssueSuccess(options, withClaims, revoke, out);
  // Expected times go through the same formatter as the output, so the test does not depend on the
  // zone or layout it uses. The source jti is what turns the last line into JTI=j-1.
  EXPECT_EQ(out.str(),
            "Wrote /home/op/alice.cluster.kubeconfig\n"
            "Identity: system:serviceaccount:tessary-users:alice\n"
            "UID: 0b6f4c1e-1111-2222-3333-444455556666\n"
            "Actual expiry: " +
                displaytime::Format(withClaims.expiry) +
                "\n"
                "Revoke: " +
                revoke +
                "\n"
                "Credential ID: j-1\n"
                "Subject: system:serviceaccount:tessary-users:alice\n"
                "Kubeconfig user alias: alice-token-j-1\n"
                "Issued at: " +
                displaytime::Format(withClaims.credential.issued_at) +
                "\n"
                "Audit credential ID: JTI=j-1\n");

  // The copy keeps the output path and the UID; the credential and the expiry are replaced to
  // bring out the fallback lines.
  service::Result bare = withClaims;
  // The subject is empty here, yet the Identity line is still complete, so it cannot be taken from
  // the subject. The source local means that the ID did not come from the token, and the audit
  // line says so instead of printing it.
  bare.credential = {"5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f",
                     "local",
                     "",
                     "alice-token-5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f",
                     service::Time{},
                     service::Time{}};
  // A default Time stands for an unknown one and must not be printed as a date.
  bare.expiry = service::Time{};
  std::ostringstream bareOut;
  WriteIssueSuccess(options, bare, revoke, bareOut);
  EXPECT_EQ(bareOut.str(),
            "Wrote /home/op/alice.cluster.kubeconfig\n"
            "Identity: system:serviceaccount:tessary-users:alice\n"
            "UID: 0b6f4c1e-1111-2222-3333-444455556666\n"
            "Actual expiry: not provided by server\n"
            "Revoke: " +
                revoke +
                "\n"
                "Credential ID: 5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f\n"
                "Subject: unknown\n"
                "Kubeconfig user alias: alice-token-5d7c1f0e-2a3b-4c5d-8e9f-0a1b2c3d4e5f\n"
                "Issued at: unknown\n"
                "Audit credential ID: unavailable (local ID; token has no JTI)\n");
}

}  // namespace
}  // namespace tessary::cli
