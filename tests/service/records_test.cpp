#include "service/records/records.h"

#include <gtest/gtest.h>

namespace tessary::service {
namespace {

TEST(AccountRefTest, IdentityAndGroups) {
  const AccountRef account{"team-a", "alice", "uid-1"};
  EXPECT_EQ(account.Identity(), "system:serviceaccount:team-a:alice");
  EXPECT_EQ(account.Groups(),
            (std::vector<std::string>{"system:serviceaccounts", "system:serviceaccounts:team-a",
                                      "system:authenticated"}));
}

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
    EXPECT_EQ(c.spec.Validate().Message(), c.want) << c.spec.String();
  }
}

TEST(GrantSpecTest, Text) {
  EXPECT_EQ(GrantSpec({"namespace", "team-a", "Role", "reader"}).String(), "team-a \u00b7 Role/reader");
  EXPECT_EQ(GrantSpec({"cluster", "", "ClusterRole", "view"}).String(),
            "cluster-wide \u00b7 ClusterRole/view");
  Grant grant;
  grant.Spec = {"namespace", "team-a", "Role", "reader"};
  grant.ID = "dcf39a08d8cf72dfa6ca8afa";
  EXPECT_EQ(grant.String(), "team-a \u00b7 Role/reader [dcf39a08d8cf72dfa6ca8afa]");
}

Options ValidOptions() {
  Options o;
  o.Username = "alice";
  o.Namespace = "tessary-users";
  o.Duration = "24h";
  o.Mode = "cluster";
  o.RoleName = "cluster-admin";
  o.Output = "/home/op/alice.prod.kubeconfig";
  return o;
}

TEST(OptionsTest, Validate) {
  struct Case {
    std::string name;
    void (*change)(Options&);
    std::string want;
  };
  const Case cases[] = {
      {"defaults", [](Options&) {}, ""},
      {"bad username first",
       [](Options& o) {
         o.Username = "Alice";
         o.Namespace = "X";
       },
       ValidateName("Alice").Message()},
      {"bad namespace", [](Options& o) { o.Namespace = "X"; }, ValidateName("X").Message()},
      {"bad duration", [](Options& o) { o.Duration = "9m"; },
       "duration must be a whole number of seconds, at least 10m (for example 24h)"},
      {"empty grants skip the mode",
       [](Options& o) {
         o.Grants.emplace();
         o.Mode = "bogus";
       },
       ""},
      {"grants checked in order",
       [](Options& o) {
         o.Grants = std::vector<GrantSpec>{
             {"cluster", "", "ClusterRole", "view"}, {"cluster", "", "Role", "x"}, {"bogus", "", "", ""}};
       },
       "Role requires namespace scope"},
      {"unknown mode", [](Options& o) { o.Mode = "bogus"; },
       "access mode must be cluster, namespace, role, or none"},
      {"none",
       [](Options& o) {
         o.Mode = "none";
         o.RoleName.clear();
       },
       ""},
      {"cluster needs a role", [](Options& o) { o.RoleName.clear(); }, "ClusterRole is required"},
      {"cluster ignores role namespace", [](Options& o) { o.RoleNamespace = "Bad"; }, ""},
      {"namespace checks the name before the role",
       [](Options& o) {
         o.Mode = "namespace";
         o.RoleName.clear();
       },
       ValidateName("").Message()},
      {"namespace needs a role",
       [](Options& o) {
         o.Mode = "namespace";
         o.RoleNamespace = "team-a";
         o.RoleName.clear();
       },
       "role is required"},
      {"role needs a role",
       [](Options& o) {
         o.Mode = "role";
         o.RoleNamespace = "team-a";
         o.RoleName.clear();
       },
       "role is required"},
      {"role",
       [](Options& o) {
         o.Mode = "role";
         o.RoleNamespace = "team-a";
         o.RoleName = "reader";
       },
       ""},
      {"output last", [](Options& o) { o.Output.clear(); }, "output path is required"},
      {"mode before output",
       [](Options& o) {
         o.Output.clear();
         o.Mode = "x";
       },
       "access mode must be cluster, namespace, role, or none"},
  };
  for (const auto& c : cases) {
    Options o = ValidOptions();
    c.change(o);
    EXPECT_EQ(o.Validate().Message(), c.want) << c.name;
  }
}

TEST(OptionsTest, RequestedGrantsAndContextNamespace) {
  struct Case {
    std::string name;
    void (*change)(Options&);
    std::vector<GrantSpec> want;
    std::string context;
  };
  const Case cases[] = {
      {"cluster",
       [](Options& o) { o.RoleNamespace = "ignored"; },
       {{"cluster", "", "ClusterRole", "cluster-admin"}},
       "default"},
      {"namespace",
       [](Options& o) {
         o.Mode = "namespace";
         o.RoleNamespace = "team-a";
         o.RoleName = "edit";
       },
       {{"namespace", "team-a", "ClusterRole", "edit"}},
       "team-a"},
      {"role",
       [](Options& o) {
         o.Mode = "role";
         o.RoleNamespace = "team-b";
         o.RoleName = "reader";
       },
       {{"namespace", "team-b", "Role", "reader"}},
       "team-b"},
      {"none", [](Options& o) { o.Mode = "none"; }, {}, "default"},
      {"unknown", [](Options& o) { o.Mode = "bogus"; }, {}, "default"},
      {"present empty grants", [](Options& o) { o.Grants.emplace(); }, {}, "default"},
      {"grants win over mode",
       [](Options& o) {
         o.Mode = "role";
         o.RoleNamespace = "team-z";
         o.Grants = std::vector<GrantSpec>{{"cluster", "", "ClusterRole", "view"},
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
    EXPECT_EQ(o.contextNamespace(), c.context) << c.name;
  }
}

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
  const Time expiry = Time{std::chrono::seconds{1740907800}};
  Credential c;
  c.ID = "5d7c1f0e";
  c.IDSource = "jti";
  EXPECT_EQ(c.AuditID(), "JTI=5d7c1f0e");
  EXPECT_EQ(c.Status(expiry), "unknown");
  c.ExpiresAt = expiry;
  EXPECT_EQ(c.Status(expiry - std::chrono::nanoseconds{1}), "unexpired");
  EXPECT_EQ(c.Status(expiry), "expired");
  EXPECT_EQ(c.Status(expiry + std::chrono::hours{1}), "expired");
  c.IDSource = "local";
  EXPECT_EQ(c.AuditID(), "");
}

}  // namespace
}  // namespace tessary::service
