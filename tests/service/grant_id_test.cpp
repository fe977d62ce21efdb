/*
 * Pins the identifiers derived from an account and a grant: grant IDs, binding names, labels and
 * digests. The JSON texts are checked next to the hashes because member order, omitted members and
 * escaping all change a digest. The expected hex values are literals, so a change in the
 * derivation shows up here even if the code still agrees with itself.
 */
#include "service/records/grant_id.h"

#include <gtest/gtest.h>

#include "grant_specs.h"
#include "service/encoding/digest.h"

namespace tessary::service {
namespace {

// The UID takes part in the grant IDs, so editing it invalidates the literal IDs, binding names
// and labels below.
const AccountRef kAlice{"team-a", "alice", "0b6f4c1e-1111-2222-3333-444455556666"};
using testing::kReader;
using testing::kView;

TEST(GrantIDTest, WorkedExamples) {
  EXPECT_EQ(ToJSON(kAlice),
            R"({"namespace":"team-a","username":"alice","uid":"0b6f4c1e-1111-2222-3333-444455556666"})");
  EXPECT_EQ(ToJSON(kReader),
            R"({"scope":"namespace","namespace":"team-a","roleKind":"Role","roleName":"reader"})");
  // A cluster-wide grant has no namespace member at all, rather than an empty one.
  EXPECT_EQ(ToJSON(kView), R"({"scope":"cluster","roleKind":"ClusterRole","roleName":"view"})");
  EXPECT_EQ(GrantID(kAlice, kReader), "dcf39a08d8cf72dfa6ca8afa");
  EXPECT_EQ(GrantID(kAlice, kView), "8b64ffbd35ea152dd31e6559");
  // The binding name is "tessary-", the username, a dash and the full 24-digit grant ID, so it
  // differs whenever the ID does.
  EXPECT_EQ(BindingName(kAlice, kReader), "tessary-alice-dcf39a08d8cf72dfa6ca8afa");
  EXPECT_EQ(BindingName(kAlice, kView), "tessary-alice-8b64ffbd35ea152dd31e6559");
}

TEST(GrantIDTest, EveryInputTakesPart) {
  // Each variant below copies an input and changes one field, so a differing ID can be put down to
  // that field.
  const std::string base = GrantID(kAlice, kReader);
  AccountRef recreated = kAlice;
  recreated.uid = "0b6f4c1e-1111-2222-3333-444455556667";
  EXPECT_NE(GrantID(recreated, kReader), base) << "a re-created account gets new grant IDs";
  AccountRef noUID = kAlice;
  noUID.uid.clear();
  // An account without a UID still gets an ID, distinct from the one with it.
  EXPECT_NE(GrantID(noUID, kReader), base);
  GrantSpec otherRole = kReader;
  otherRole.role_name = "writer";
  EXPECT_NE(GrantID(kAlice, otherRole), base);
  GrantSpec clusterRole = kReader;
  // Kind alone separates a Role from a ClusterRole of the same name, here both "reader" in team-a.
  clusterRole.role_kind = "ClusterRole";
  EXPECT_NE(GrantID(kAlice, clusterRole), base);
}

TEST(GrantIDTest, Labels) {
  const Labels want{
      {"app.kubernetes.io/managed-by", "tessary"},
      {"app.kubernetes.io/name", "alice"},
      {"tessary.dev/account-uid", "0b6f4c1e-1111-2222-3333-444455556666"},
      {"tessary.dev/grant-id", "dcf39a08d8cf72dfa6ca8afa"},
  };
  // The whole map is compared, so an additional label fails the test as surely as a missing one.
  // The grant-id label repeats the ID that ends the binding name.
  EXPECT_EQ(GrantLabels(kAlice, kReader), want);
}

TEST(DigestTest, HashesTheCompactJSON) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // SHA-256 of {"scope":"namespace","namespace":"team-a","roleKind":"Role","roleName":"reader"}.
  EXPECT_EQ(Digest(kReader), "66c09821ace38f75e59b1743d10e85c38ca691c542de8ece8671d2bb2a05ef90");
  // The ampersand is escaped before hashing, so the digest differs from that
  // of the raw text (57b3ccb4…).
  const GrantSpec ampersand{"cluster", "", "ClusterRole", "a&b"};
  EXPECT_EQ(ToJSON(ampersand), R"({"scope":"cluster","roleKind":"ClusterRole","roleName":"a\u0026b"})");
  EXPECT_EQ(Digest(ampersand), "b18ab7b522f4304dc022dee554482ab1ca8239546ac77f3df820c4ffb8d6cf82");
}

TEST(DigestTest, GrantLeavesOutTheFingerprint) {
  Grant grant;
  // The two subjects leave different members empty: the ServiceAccount its API group, the Group
  // its namespace. Both are omitted from the text, whereas the grant's own empty UID and
  // ResourceVersion are written as "".
  grant.matched_subjects = {{"ServiceAccount", "", "alice", "team-a"},
                            {"Group", "rbac.authorization.k8s.io", "g", ""}};
  grant.id = "dcf39a08d8cf72dfa6ca8afa";
  grant.spec = kReader;
  grant.binding_name = "tessary-alice-dcf39a08d8cf72dfa6ca8afa";
  grant.source = "tessary";
  grant.managed = true;
  grant.fingerprint = "abc";
  EXPECT_EQ(
      ToJSON(grant),
      R"({"MatchedSubjects":[{"kind":"ServiceAccount","name":"alice","namespace":"team-a"},)"
      R"({"kind":"Group","apiGroup":"rbac.authorization.k8s.io","name":"g"}],)"
      R"("ID":"dcf39a08d8cf72dfa6ca8afa","Spec":{"scope":"namespace","namespace":"team-a","roleKind":"Role",)"
      R"("roleName":"reader"},"BindingName":"tessary-alice-dcf39a08d8cf72dfa6ca8afa","UID":"",)"
      R"("ResourceVersion":"","Source":"tessary","Managed":true,"Legacy":false})");
  Grant refingerprinted = grant;
  refingerprinted.fingerprint = "def";
  // If the fingerprint were part of the JSON, filling it in would change the digest of an
  // otherwise identical grant.
  EXPECT_EQ(Digest(refingerprinted), Digest(grant));
}

TEST(DigestTest, ExternalIDTriples) {
  // External IDs digest the array of scope, namespace and binding name.
  EXPECT_EQ(Digest(std::vector<std::string>{"namespace", "team-a", "viewers"}).substr(0, 16),
            "3d1792367798d9c3");
  // For a cluster binding the namespace stays in the array as an empty string, so there are still
  // three elements. Only the first 16 of the 64 hex digits are compared.
  EXPECT_EQ(Digest(std::vector<std::string>{"cluster", "", "oncall-admins"}).substr(0, 16),
            "f8b17ee87874f71c");
}

}  // namespace
}  // namespace tessary::service
