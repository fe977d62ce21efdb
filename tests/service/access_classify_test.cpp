/*
 * These tests pin how a role binding becomes a grant as one account sees it, and how grants are
 * then sorted, looked up and digested. JSON builders make subjects and labels, Decoded turns them
 * into typed bindings, and ClassifyBinding yields a grant only when some subject designates the
 * account. The classification tables compare the label and subject variants that decide between
 * managed and external grants. Later tests build Grant and AccessState values by hand, so sorting,
 * lookup and digest are checked without decoding. Apart from the constant account, the tests share
 * no state and can run in any order.
 */
#include "service/access/access_classify.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kube/resource_client.h"
#include "service/records/access_state.h"
#include "service/records/grant_id.h"

namespace tessary::service::internal {
namespace {

using nlohmann::json;

// The UID matters as much as the name: GrantID takes the whole reference, so the same namespace
// and name with another UID gives a different grant ID.
const AccountRef kAlice{"team-a", "alice", "uid-alice"};

// An empty ns leaves the namespace key out instead of storing an empty string, which gives the
// "written without namespace" form that classification treats differently from an explicit
// namespace.
json SA(const std::string& ns, const std::string& name) {
  json subject = {{"kind", "ServiceAccount"}, {"name", name}};
  if (!ns.empty()) {
    subject["namespace"] = ns;
  }
  return subject;
}
json Named(const std::string& kind, const std::string& name) { return {{"kind", kind}, {"name", name}}; }

// The two flags separate an absent label from one that is present but empty; both forms appear in
// the tables and must classify alike. When a flag is false, the matching uid or grantID argument
// is ignored.
json Labels(const std::string& name, const std::string& uid, const std::string& grantID, bool withUID = true,
            bool withGrantID = true) {
  json labels = {{"app.kubernetes.io/managed-by", "tessary"}, {"app.kubernetes.io/name", name}};
  if (withUID) {
    labels["tessary.dev/account-uid"] = uid;
  }
  if (withGrantID) {
    labels["tessary.dev/grant-id"] = grantID;
  }
  return labels;
}

// A binding as the API server would list it, decoded the way discovery decodes it.
template <typename Binding>
Binding Decoded(const std::string& ns, const std::string& name, json subjects, json labels,
                const std::string& roleKind = "Role", const std::string& roleName = "reader") {
  // The UID is derived from the name, so binding "b" carries "uid-b"; the assertions on uid and
  // resource_version in SourcesAndIDs rely on these values.
  json meta = {{"name", name}, {"uid", "uid-" + name}, {"resourceVersion", "17"}};
  // Cluster role bindings have no namespace, so an empty ns must leave the key out of the
  // metadata.
  if (!ns.empty()) {
    meta["namespace"] = ns;
  }
  // A null argument means the binding has no labels member at all, as opposed to an empty label
  // set.
  if (!labels.is_null()) {
    meta["labels"] = std::move(labels);
  }
  auto decoded = kube::DecodeObject<Binding>(
      {{"metadata", meta},
       {"subjects", std::move(subjects)},
       {"roleRef", {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", roleKind}, {"name", roleName}}}});
  EXPECT_TRUE(decoded) << decoded.error().Message();
  return *decoded;
}

// The binding is always named "b" with the default Role/reader reference, so expected external IDs
// must be computed from "b" and expected specs from that role.
std::optional<Grant> ClassifyRoleBinding(const std::string& ns, json subjects, json labels = nullptr) {
  return ClassifyBinding("namespace",
                         Decoded<kube::RoleBinding>(ns, "b", std::move(subjects), std::move(labels)), kAlice);
}

// Literal values catch any change to the derivation, which a comparison of two computed IDs would
// miss. The second example shows that cluster scope goes in with an empty namespace.
TEST(ExternalIDTest, WorkedExamples) {
  EXPECT_EQ(ExternalID("namespace", "team-a", "viewers"), "external-3d1792367798d9c3");
  EXPECT_EQ(ExternalID("cluster", "", "oncall-admins"), "external-f8b17ee87874f71c");
}

// Each case holds one subject. A service account without a namespace takes that of the binding:
// "alice" in a team-a binding becomes team-a/alice and matches, in team-b it is a different
// account, and in a cluster binding there is nothing to default to, so it matches nobody.
TEST(MatchSubjectsTest, WhichSubjectsDesignateTheAccount) {
  struct Case {
    std::string name;
    std::string bindingNamespace;  // empty: a ClusterRoleBinding
    kube::Subject subject;
    bool matches;
    // Namespace expected in the returned subject, not the one given. It is filled in for service
    // accounts and stays empty for users and groups.
    std::string matchedNamespace;
  };
  const Case cases[] = {
      {"service account", "team-b", {"ServiceAccount", "", "alice", "team-a"}, true, "team-a"},
      {"service account, namespace defaulted", "team-a", {"ServiceAccount", "", "alice", ""}, true, "team-a"},
      {"defaulted to another namespace", "team-b", {"ServiceAccount", "", "alice", ""}, false, ""},
      {"no namespace in a cluster binding", "", {"ServiceAccount", "", "alice", ""}, false, ""},
      {"apiGroup is not looked at", "", {"ServiceAccount", "example.com", "alice", "team-a"}, true, "team-a"},
      {"other account", "", {"ServiceAccount", "", "bob", "team-a"}, false, ""},
      {"same name, other namespace", "", {"ServiceAccount", "", "alice", "team-b"}, false, ""},
      {"user name of the account",
       "",
       {"User", "rbac.authorization.k8s.io", "system:serviceaccount:team-a:alice", ""},
       true,
       ""},
      {"bare user name", "", {"User", "", "alice", ""}, false, ""},
      {"all service accounts", "", {"Group", "", "system:serviceaccounts", ""}, true, ""},
      {"service accounts of its namespace", "", {"Group", "", "system:serviceaccounts:team-a", ""}, true, ""},
      {"service accounts of another namespace",
       "",
       {"Group", "", "system:serviceaccounts:team-b", ""},
       false,
       ""},
      {"every authenticated user", "", {"Group", "", "system:authenticated", ""}, true, ""},
      {"unauthenticated users", "", {"Group", "", "system:unauthenticated", ""}, false, ""},
      {"unknown kind", "team-a", {"Robot", "", "alice", "team-a"}, false, ""},
  };
  for (const Case& c : cases) {
    const std::vector<Subject> matched = MatchSubjects({c.subject}, c.bindingNamespace, kAlice);
    // One subject goes in, so at most one can come out. The assertion has to stop the test on a
    // mismatch, because matched[0] is read next.
    ASSERT_EQ(matched.size(), c.matches ? 1u : 0u) << c.name;
    if (c.matches) {
      // Kind, API group and name must come back unchanged; the namespace is the one field that
      // matching may complete.
      EXPECT_EQ(matched[0],
                (Subject{c.subject.kind, c.subject.api_group, c.subject.name, c.matchedNamespace}))
          << c.name;
    }
  }
}

// A managed grant takes its ID from the account and the spec, while every other source takes it
// from where the binding lives and what it is called. The binding name therefore affects external
// IDs only.
TEST(ClassifyBindingTest, SourcesAndIDs) {
  const GrantSpec reader{"namespace", "team-a", "Role", "reader"};
  const std::string id = GrantID(kAlice, reader);
  // Same account name and role but an earlier UID, giving the grant ID that a binding left behind
  // by a deleted and recreated account would carry.
  const std::string otherID = GrantID(AccountRef{"team-a", "alice", "uid-earlier"}, reader);
  const std::string externalID = ExternalID("namespace", "team-a", "b");
  struct Case {
    std::string name;
    json subjects;
    json labels;
    std::string source;
    bool legacy;
  };
  // The rows also fix the order of the checks. Subject shape and name label come first, so a
  // shared binding with stale labels is external. The UID comes next: "uid-earlier" with otherID
  // is stale although its grant ID is wrong too. Then a wrong grant ID is a conflict, and only a
  // binding that lacks one of the two labels while the other is right is legacy.
  const Case cases[] = {
      {"all four labels", json::array({SA("team-a", "alice")}), Labels("alice", "uid-alice", id), "tessary",
       false},
      {"no account-uid label", json::array({SA("team-a", "alice")}), Labels("alice", "", id, false),
       "tessary (legacy)", true},
      {"empty account-uid label", json::array({SA("team-a", "alice")}), Labels("alice", "", id),
       "tessary (legacy)", true},
      {"no grant-id label", json::array({SA("team-a", "alice")}),
       Labels("alice", "uid-alice", "", true, false), "tessary (legacy)", true},
      {"empty grant-id label is missing, not conflicting", json::array({SA("team-a", "alice")}),
       Labels("alice", "uid-alice", ""), "tessary (legacy)", true},
      // The name labels fit every account ever given that name; only a UID
      // (or a grant-id derived from it) shows which one the binding was for.
      {"only the two account labels", json::array({SA("team-a", "alice")}),
       Labels("alice", "", "", false, false), "stale account UID", false},
      {"empty account-uid and grant-id labels", json::array({SA("team-a", "alice")}), Labels("alice", "", ""),
       "stale account UID", false},
      {"account-uid of an earlier account", json::array({SA("team-a", "alice")}),
       Labels("alice", "uid-earlier", otherID), "stale account UID", false},
      {"wrong grant-id without account-uid", json::array({SA("team-a", "alice")}),
       Labels("alice", "", otherID, false), "conflicting grant metadata", false},
      {"wrong grant-id with the right account-uid", json::array({SA("team-a", "alice")}),
       Labels("alice", "uid-alice", "0123456789abcdef01234567"), "conflicting grant metadata", false},
      {"labelled for another username", json::array({SA("team-a", "alice")}), Labels("bob", "uid-alice", id),
       "external", false},
      {"no labels", json::array({SA("team-a", "alice")}), nullptr, "external", false},
      {"subject written without namespace", json::array({SA("", "alice")}), Labels("alice", "uid-alice", id),
       "external", false},
      {"a second subject", json::array({SA("team-a", "alice"), SA("team-a", "bob")}),
       Labels("alice", "uid-alice", id), "external", false},
      {"stale labels on a shared binding stay external",
       json::array({SA("team-a", "alice"), SA("team-a", "bob")}), Labels("alice", "uid-earlier", otherID),
       "external", false},
  };
  for (const Case& c : cases) {
    const std::optional<Grant> grant = ClassifyRoleBinding("team-a", c.subjects, c.labels);
    // Stale, conflicting and external bindings must still produce a grant, since their subject
    // gives alice access whatever the labels say.
    ASSERT_TRUE(grant) << c.name;
    // Legacy grants count as managed and share the ID of fully labelled ones; stale and
    // conflicting grants are unmanaged and get the external ID.
    const bool managed = c.source == "tessary" || c.source == "tessary (legacy)";
    EXPECT_EQ(grant->source, c.source) << c.name;
    EXPECT_EQ(grant->managed, managed) << c.name;
    EXPECT_EQ(grant->legacy, c.legacy) << c.name;
    EXPECT_EQ(grant->id, managed ? id : externalID) << c.name;
    EXPECT_EQ(grant->spec, reader) << c.name;
    EXPECT_EQ(grant->binding_name, "b") << c.name;
    EXPECT_EQ(grant->uid, "uid-b") << c.name;
    EXPECT_EQ(grant->resource_version, "17") << c.name;
    EXPECT_EQ(grant->fingerprint.size(), 64u) << c.name;
  }
}

// Two of the three subjects designate alice, yet the result is a single grant. Its labels are
// complete and correct, so it is the subject list that makes it external.
TEST(ClassifyBindingTest, UserAndServiceAccountSubjectsGiveOneExternalGrant) {
  const std::optional<Grant> grant = ClassifyRoleBinding(
      "team-a",
      json::array(
          {Named("User", "system:serviceaccount:team-a:alice"), Named("Group", "devs"), SA("", "alice")}),
      Labels("alice", "uid-alice", GrantID(kAlice, {"namespace", "team-a", "Role", "reader"})));
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->source, "external");
  // The matches keep the order of the binding, leave out the "devs" group, and show the service
  // account with its namespace defaulted to team-a.
  EXPECT_EQ(grant->matched_subjects,
            (std::vector<Subject>{{"User", "", "system:serviceaccount:team-a:alice", ""},
                                  {"ServiceAccount", "", "alice", "team-a"}}));
}

TEST(ClassifyBindingTest, ScopeComesFromTheKindOfBinding) {
  // Alice is not named here; the system:authenticated group covers her, which is enough for the
  // binding to give her a grant.
  const auto crb = Decoded<kube::ClusterRoleBinding>("", "oncall-admins",
                                                     json::array({Named("Group", "system:authenticated")}),
                                                     nullptr, "ClusterRole", "admin");
  const std::optional<Grant> grant = ClassifyBinding("cluster", crb, kAlice);
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->spec, (GrantSpec{"cluster", "", "ClusterRole", "admin"}));
  EXPECT_EQ(grant->id, "external-f8b17ee87874f71c");
  EXPECT_EQ(grant->spec.String(), "cluster-wide · ClusterRole/admin");

  // No grant comes back when nothing matches: a cluster binding cannot supply the missing
  // namespace, and an empty subject list designates nobody.
  EXPECT_FALSE(ClassifyBinding(
      "cluster", Decoded<kube::ClusterRoleBinding>("", "x", json::array({SA("", "alice")}), nullptr),
      kAlice));
  EXPECT_FALSE(ClassifyRoleBinding("team-a", json::array()));
}

TEST(ClassifyBindingTest, AccountWithoutUIDSeesAnyAccountUIDLabelAsStale) {
  // A preview of an account that does not exist yet must not adopt bindings
  // that an earlier account of the same name left behind.
  const AccountRef fresh{"team-a", "alice", ""};
  // The account-uid label is set while the account's own UID is empty. The two differ, so the
  // binding is stale and not legacy.
  const auto binding = Decoded<kube::RoleBinding>("team-a", "b", json::array({SA("team-a", "alice")}),
                                                  Labels("alice", "uid-earlier", "", true, false));
  EXPECT_EQ(ClassifyBinding("namespace", binding, fresh)->source, "stale account UID");
  // With neither label present, the empty UID of the account must not be taken as equal to the
  // missing label.
  const auto unlabelled = Decoded<kube::RoleBinding>("team-a", "b", json::array({SA("team-a", "alice")}),
                                                     Labels("alice", "", "", false, false));
  EXPECT_EQ(ClassifyBinding("namespace", unlabelled, fresh)->source, "stale account UID");
}

TEST(BindingFingerprintTest, CoversEveryPartOfTheBindingAsRead) {
  // The fingerprint works on raw JSON, not on a decoded binding, so fields that classification
  // never reads still count.
  const json base = {
      {"metadata", {{"name", "b"}, {"namespace", "team-a"}, {"resourceVersion", "5"}}},
      {"subjects", json::array({SA("", "alice")})},
      {"roleRef", {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "Role"}, {"name", "reader"}}}};
  const std::string fingerprint = BindingFingerprint(base);
  // Parsing into the default nlohmann::json keeps object members sorted by key, so this value has
  // the same content as base despite the different text.
  json reordered =
      json::parse(R"({"roleRef":{"name":"reader","kind":"Role","apiGroup":"rbac.authorization.k8s.io"},
      "subjects":[{"name":"alice","kind":"ServiceAccount"}],
      "metadata":{"resourceVersion":"5","namespace":"team-a","name":"b"}})");
  EXPECT_EQ(BindingFingerprint(reordered), fingerprint) << "member order is not content";
  json withKind = base;
  withKind["kind"] = "RoleBinding";
  EXPECT_EQ(BindingFingerprint(withKind), fingerprint) << "kind and apiVersion differ between get and list";

  // Some of these paths do not exist in base. Indexing a mutable json with a pointer creates the
  // missing member, so the list covers both added and changed values.
  const std::vector<std::pair<std::string, json::json_pointer>> edits = {
      {"resourceVersion", json::json_pointer("/metadata/resourceVersion")},
      {"managed fields", json::json_pointer("/metadata/managedFields")},
      {"an annotation", json::json_pointer("/metadata/annotations")},
      {"a subject's namespace as stored", json::json_pointer("/subjects/0/namespace")},
      {"the role", json::json_pointer("/roleRef/name")},
  };
  for (const auto& [name, pointer] : edits) {
    // Starting from a fresh copy each time means a difference can come only from the one edit
    // under test.
    json edited = base;
    edited[pointer] = name == "managed fields" ? json::array({{{"manager", "kubectl"}}}) : json("x");
    EXPECT_NE(BindingFingerprint(edited), fingerprint) << name;
  }
}

TEST(SortGrantsTest, BySpecTextThenBindingNameWithoutSeparator) {
  // Fills only the spec and the binding name, the two parts the order is built from.
  auto grant = [](std::string scope, std::string ns, std::string kind, std::string role,
                  std::string binding) {
    Grant g;
    g.spec = {std::move(scope), std::move(ns), std::move(kind), std::move(role)};
    g.binding_name = std::move(binding);
    return g;
  };
  std::vector<Grant> grants = {
      grant("namespace", "web", "ClusterRole", "edit", "e"),
      grant("cluster", "", "ClusterRole", "view", "v"),
      grant("namespace", "app", "Role", "reader", "r2"),
      grant("namespace", "app", "Role", "reader", "r1"),
      // "app · Role/r" + "zz" sorts after "app · Role/rb" + "aa": the texts are
      // joined before comparing.
      grant("namespace", "app", "Role", "r", "zz"),
      grant("namespace", "app", "Role", "rb", "aa"),
  };
  SortGrants(grants);
  std::vector<std::string> order;
  for (const Grant& g : grants) {
    // The bar is added for readable expectations and is not part of the sort key.
    order.push_back(g.spec.String() + "|" + g.binding_name);
  }
  // Cluster-wide grants get no special place: the text "cluster-wide" falls between "app" and
  // "web". Within app, the joined keys run "rbaa", "readerr1", "readerr2", "rzz".
  EXPECT_EQ(order, (std::vector<std::string>{
                       "app · Role/rb|aa", "app · Role/reader|r1", "app · Role/reader|r2", "app · Role/r|zz",
                       "cluster-wide · ClusterRole/view|v", "web · ClusterRole/edit|e"}));
}

// Lookup has three outcomes: a managed grant is returned, a known but unmanaged one is refused as
// external, and an ID not in the state is reported as unknown.
TEST(AccessStateTest, ManagedGrantFindsOnlyManagedGrants) {
  AccessState state;
  Grant managed;
  managed.id = "dcf39a08d8cf72dfa6ca8afa";
  managed.managed = true;
  Grant external;
  external.id = "external-3d1792367798d9c3";
  Grant conflicting;
  conflicting.id = "external-0123456789abcdef";
  // The source text does not affect the lookup. This grant leaves managed unset and is refused
  // with the same wording as a plain external one.
  conflicting.source = "conflicting grant metadata";
  state.grants = {external, managed, conflicting};

  auto found = state.ManagedGrant("dcf39a08d8cf72dfa6ca8afa");
  ASSERT_TRUE(found) << found.error().Message();
  EXPECT_EQ(*found, managed);
  EXPECT_EQ(state.ManagedGrant("external-3d1792367798d9c3").error().Message(),
            "grant external-3d1792367798d9c3 is external and cannot be changed");
  EXPECT_EQ(state.ManagedGrant("external-0123456789abcdef").error().Message(),
            "grant external-0123456789abcdef is external and cannot be changed");
  // The ID passed in holds a real tab, while the raw string expects a backslash followed by t, so
  // the message must quote and escape unknown IDs.
  EXPECT_EQ(state.ManagedGrant("made-up\tid").error().Message(), R"(unknown grant ID "made-up\tid")");
}

TEST(AccessStateTest, DigestFollowsAccountVersionAndFingerprints) {
  AccessState state;
  state.account = {"team-a", "alice", "uid-alice"};
  state.account_version = "10";
  Grant a;
  a.fingerprint = "fa";
  Grant b;
  b.fingerprint = "fb";
  state.grants = {a, b};
  const std::string base = StateDigest(state);

  // Changes fields that the digest must ignore, so that a credential error or a display text alone
  // does not make the state look different.
  AccessState credentialsOnly = state;
  credentialsOnly.credential_error = "ignored";
  credentialsOnly.grants[0].source = "shown only";
  EXPECT_EQ(StateDigest(credentialsOnly), base) << "only the account, its version and fingerprints count";

  // Five copies of the state, each given a label and exactly one change below, so every input to
  // the digest is tested separately.
  std::vector<std::pair<std::string, AccessState>> changed(5, {"", state});
  changed[0].first = "account written";
  changed[0].second.account_version = "11";
  changed[1].first = "binding written";
  changed[1].second.grants[1].fingerprint = "fb2";
  changed[2].first = "binding deleted";
  changed[2].second.grants.pop_back();
  changed[3].first = "other account";
  changed[3].second.account.uid = "uid-other";
  changed[4].first = "binding created";
  // The added grant repeats the fingerprint "fb", so the list fa, fb, fb must not digest like fa,
  // fb; duplicates count.
  changed[4].second.grants.push_back(b);
  for (const auto& [name, s] : changed) {
    EXPECT_NE(StateDigest(s), base) << name;
  }
}

}  // namespace
}  // namespace tessary::service::internal
