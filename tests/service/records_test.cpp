/*
 * Tests the record types on their own, without a cluster: what their validation accepts, which
 * error comes first, and the text they produce. Most tests walk a table of cases. The Options
 * tests start each case from ValidOptions and apply a small change, so a failure points at that
 * change. Validation reports a single error, so many cases break two rules at once to fix the
 * order of the checks; reordering those checks changes what the user is told.
 */
#include "service/records/records.h"

#include <gtest/gtest.h>

namespace tessary::service {
namespace {

// The identity and groups are the names Kubernetes itself gives a ServiceAccount, so they have to
// match its spelling exactly.
TEST(AccountRefTest, IdentityAndGroups) {
  const AccountRef account{"team-a", "alice", "uid-1"};
  EXPECT_EQ(account.Identity(), "system:serviceaccount:team-a:alice");
  EXPECT_EQ(account.Groups(),
            (std::vector<std::string>{"system:serviceaccounts", "system:serviceaccounts:team-a",
                                      "system:authenticated"}));
}

// With both names bad, the namespace's error is the one returned. The expected texts come from
// ValidateName, so its wording can change without touching this test.
TEST(AccountRefTest, ValidatesNamespaceFirstAndIgnoresUID) {
  EXPECT_FALSE(AccountRef({"team-a", "alice", "not a / uid"}).Validate());
  EXPECT_EQ(AccountRef({"Team", "Alice", ""}).Validate().Message(), ValidateName("Team").Message());
  EXPECT_EQ(AccountRef({"team", "Alice", ""}).Validate().Message(), ValidateName("Alice").Message());
}

TEST(GrantSpecTest, Validate) {
  struct Case {
    GrantSpec spec;
    std::string want;  // empty for valid
  };
  // The fields are scope, target namespace, role kind and role name. Role names are looser than
  // account names: a colon or "a..b" is fine, but "." and ".." alone, a slash, a percent sign or
  // white space at either end is refused.
  const Case cases[] = {
      {{"namespace", "team-a", "Role", "reader"}, ""},
      {{"namespace", "team-a", "ClusterRole", "view"}, ""},
      {{"cluster", "", "ClusterRole", "view"}, ""},
      {{"cluster", "", "ClusterRole", "system:aggregate-to-view"}, ""},
      {{"cluster", "", "ClusterRole", "a..b"}, ""},
      {{"Cluster", "", "ClusterRole", "view"}, "grant scope must be cluster or namespace"},
      {{"", "", "ClusterRole", "view"}, "grant scope must be cluster or namespace"},
      {{"namespace", "Team", "Role", "reader"}, ValidateName("Team").Message()},
      {{"namespace", "", "Role", "reader"}, ValidateName("").Message()},
      // The namespace rule comes before the kind rule.
      {{"cluster", "team-a", "Role", "reader"}, "cluster scope cannot have a target namespace"},
      {{"cluster", "", "Role", "reader"}, "Role requires namespace scope"},
      {{"namespace", "team-a", "role", "reader"}, "roleKind must be Role or ClusterRole"},
      {{"cluster", "", "", "view"}, "roleKind must be Role or ClusterRole"},
      {{"cluster", "", "ClusterRole", ""}, "invalid role name"},
      {{"cluster", "", "ClusterRole", "a/b"}, "invalid role name"},
      {{"cluster", "", "ClusterRole", "50%"}, "invalid role name"},
      {{"cluster", "", "ClusterRole", " view"}, "invalid role name"},
      {{"cluster", "", "ClusterRole", "view\n"}, "invalid role name"},
      {{"cluster", "", "ClusterRole", "view\u00a0"}, "invalid role name"},
      {{"cluster", "", "ClusterRole", "."}, "invalid role name"},
      {{"cluster", "", "ClusterRole", ".."}, "invalid role name"},
  };
  for (const auto& c : cases) {
    // A valid spec gives an Error with an empty message, which is why "" can stand for success in
    // the table.
    EXPECT_EQ(c.spec.Validate().Message(), c.want) << c.spec.String();
  }
}

// A cluster grant has no namespace to show, so "cluster-wide" takes its place. A Grant adds its ID
// in brackets to the text of its spec.
TEST(GrantSpecTest, Text) {
  EXPECT_EQ(GrantSpec({"namespace", "team-a", "Role", "reader"}).String(), "team-a \u00b7 Role/reader");
  EXPECT_EQ(GrantSpec({"cluster", "", "ClusterRole", "view"}).String(),
            "cluster-wide \u00b7 ClusterRole/view");
  Grant grant;
  grant.spec = {"namespace", "team-a", "Role", "reader"};
  grant.id = "dcf39a08d8cf72dfa6ca8afa";
  EXPECT_EQ(grant.String(), "team-a \u00b7 Role/reader [dcf39a08d8cf72dfa6ca8afa]");
}

// Passes Validate as it stands. `grants` is left unset, so the mode and role fields decide the
// access, and `role_namespace` is left empty, which the cases for namespace mode depend on.
Options ValidOptions() {
  Options o;
  o.username = "alice";
  o.namespace_name = "tessary-users";
  o.duration = "24h";
  o.mode = "cluster";
  o.role_name = "cluster-admin";
  o.output = "/home/op/alice.prod.kubeconfig";
  return o;
}

// The checks run in this order: username, namespace, duration, then either the grants or the mode
// with its role, and the output path last.
TEST(OptionsTest, Validate) {
  struct Case {
    std::string name;
    // A plain function pointer is enough because none of the lambdas captures anything.
    void (*change)(Options&);
    std::string want;
  };
  const Case cases[] = {
      {"defaults", [](Options&) {}, ""},
      {"bad username first",
       [](Options& o) {
         o.username = "Alice";
         o.namespace_name = "X";
       },
       ValidateName("Alice").Message()},
      {"bad namespace", [](Options& o) { o.namespace_name = "X"; }, ValidateName("X").Message()},
      {"bad duration", [](Options& o) { o.duration = "9m"; },
       "duration must be a whole number of seconds, at least 10m (for example 24h)"},
      {"empty grants skip the mode",
       [](Options& o) {
         // emplace makes the list present but empty. A present list replaces the mode even when it
         // is empty, so the bogus mode is never looked at.
         o.grants.emplace();
         o.mode = "bogus";
       },
       ""},
      {"grants checked in order",
       [](Options& o) {
         // The first grant is valid and the other two are not; the message belongs to the second,
         // so checking stops at the first bad one.
         o.grants = std::vector<GrantSpec>{
             {"cluster", "", "ClusterRole", "view"}, {"cluster", "", "Role", "x"}, {"bogus", "", "", ""}};
       },
       "Role requires namespace scope"},
      {"unknown mode", [](Options& o) { o.mode = "bogus"; },
       "access mode must be cluster, namespace, role, or none"},
      {"none",
       [](Options& o) {
         o.mode = "none";
         o.role_name.clear();
       },
       ""},
      {"cluster needs a role", [](Options& o) { o.role_name.clear(); }, "ClusterRole is required"},
      {"cluster ignores role namespace", [](Options& o) { o.role_namespace = "Bad"; }, ""},
      {"namespace checks the name before the role",
       [](Options& o) {
         // The role namespace is still empty here, and that is reported before the missing role.
         o.mode = "namespace";
         o.role_name.clear();
       },
       ValidateName("").Message()},
      {"namespace needs a role",
       [](Options& o) {
         // With a valid role namespace the check gets as far as the empty role name.
         o.mode = "namespace";
         o.role_namespace = "team-a";
         o.role_name.clear();
       },
       "role is required"},
      {"role needs a role",
       [](Options& o) {
         o.mode = "role";
         o.role_namespace = "team-a";
         o.role_name.clear();
       },
       "role is required"},
      {"role",
       [](Options& o) {
         o.mode = "role";
         o.role_namespace = "team-a";
         o.role_name = "reader";
       },
       ""},
      {"output last", [](Options& o) { o.output.clear(); }, "output path is required"},
      {"mode before output",
       [](Options& o) {
         // Both the mode and the output are bad, and the mode is reported.
         o.output.clear();
         o.mode = "x";
       },
       "access mode must be cluster, namespace, role, or none"},
  };
  for (const auto& c : cases) {
    Options o = ValidOptions();
    c.change(o);
    EXPECT_EQ(o.Validate().Message(), c.want) << c.name;
  }
}

// The context namespace is that of the first grant that has one, and "default" when there is none.
// An unknown mode gives no grants here and no error; refusing it is left to Validate.
TEST(OptionsTest, RequestedGrantsAndContextNamespace) {
  struct Case {
    std::string name;
    void (*change)(Options&);
    std::vector<GrantSpec> want;
    std::string context;
  };
  const Case cases[] = {
      {"cluster",
       [](Options& o) { o.role_namespace = "ignored"; },
       {{"cluster", "", "ClusterRole", "cluster-admin"}},
       "default"},
      {"namespace",
       [](Options& o) {
         // Mode "namespace" binds a ClusterRole inside the namespace, whereas "role" below refers
         // to a Role that lives there.
         o.mode = "namespace";
         o.role_namespace = "team-a";
         o.role_name = "edit";
       },
       {{"namespace", "team-a", "ClusterRole", "edit"}},
       "team-a"},
      {"role",
       [](Options& o) {
         o.mode = "role";
         o.role_namespace = "team-b";
         o.role_name = "reader";
       },
       {{"namespace", "team-b", "Role", "reader"}},
       "team-b"},
      {"none", [](Options& o) { o.mode = "none"; }, {}, "default"},
      {"unknown", [](Options& o) { o.mode = "bogus"; }, {}, "default"},
      {"present empty grants", [](Options& o) { o.grants.emplace(); }, {}, "default"},
      {"grants win over mode",
       [](Options& o) {
         // The mode and team-z are ignored once grants are present. The cluster grant has no
         // namespace, so the context comes from "web", which is ahead of "app" in the list.
         o.mode = "role";
         o.role_namespace = "team-z";
         o.grants = std::vector<GrantSpec>{{"cluster", "", "ClusterRole", "view"},
                                           {"namespace", "web", "Role", "deployer"},
                                           {"namespace", "app", "Role", "reader"}};
       },
       {{"cluster", "", "ClusterRole", "view"},
        {"namespace", "web", "Role", "deployer"},
        {"namespace", "app", "Role", "reader"}},
       "web"},
  };
  for (const auto& c : cases) {
    Options o = ValidOptions();
    c.change(o);
    EXPECT_EQ(o.RequestedGrants(), c.want) << c.name;
    EXPECT_EQ(o.ContextNamespace(), c.context) << c.name;
  }
}

// A kubeconfig is shown by its path alone, even if a namespace is set. Other kinds are shown as
// namespace/name, with a dash in place of an empty namespace.
TEST(IssueOperationTest, Target) {
  struct Case {
    IssueOperation op;
    std::string want;
  };
  const Case cases[] = {
      {{"created", "kubeconfig", "", "/home/op/alice.prod.kubeconfig", "reserved"},
       "/home/op/alice.prod.kubeconfig"},
      {{"created", "kubeconfig", "ignored", "/tmp/x", ""}, "/tmp/x"},
      {{"created", "ServiceAccount", "team-a", "alice", ""}, "team-a/alice"},
      {{"reused", "Namespace", "", "team-a", ""}, "\u2014/team-a"},
      {{"created", "ClusterRoleBinding", "", "tessary-alice-8b64ffbd35ea152dd31e6559", ""},
       "\u2014/tessary-alice-8b64ffbd35ea152dd31e6559"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.op.Target(), c.want);
  }
}

TEST(CredentialTest, StatusAndAuditID) {
  // 2025-03-02T09:30:00Z.
  const Time expiry = Time{std::chrono::seconds{1740907800}};
  Credential c;
  c.id = "5d7c1f0e";
  c.id_source = "jti";
  EXPECT_EQ(c.AuditID(), "JTI=5d7c1f0e");
  // No expiry has been set yet, so the status cannot be told whatever the time is.
  EXPECT_EQ(c.Status(expiry), "unknown");
  c.expires_at = expiry;
  // The expiry instant itself already counts as expired; one nanosecond earlier does not.
  EXPECT_EQ(c.Status(expiry - std::chrono::nanoseconds{1}), "unexpired");
  EXPECT_EQ(c.Status(expiry), "expired");
  EXPECT_EQ(c.Status(expiry + std::chrono::hours{1}), "expired");
  // Only the source changes and the ID stays set, so it is the source that decides whether there
  // is an audit ID.
  c.id_source = "local";
  EXPECT_EQ(c.AuditID(), "");
}

}  // namespace
}  // namespace tessary::service
