/*
 * Checks label and field selectors at two levels: selector strings are parsed and matched against
 * JSON in memory, then sent URL-encoded to a test API server whose listed names are compared. The
 * in-memory tests need no server, while the HTTP test first creates its accounts through the admin
 * client. Together they pin which strings parse, which objects match, and what a client is told
 * when a selector is refused.
 */
#include "cluster_fixture.h"
#include "testcluster/field_selector.h"
#include "testcluster/label_selector.h"

namespace tessary::testcluster {
namespace {

using nlohmann::json;

TEST(LabelSelectorTest, MatchesLikeTheAPI) {
  // Label values are strings even when they look numeric, so the ordering operators have to
  // convert them: "3" satisfies tier>2 but not tier<3.
  const json blue = {{"app", "web"}, {"team", "blue"}, {"tier", "3"}};
  // Null stands for an object without labels. An absent key satisfies the negative forms (!team,
  // team!=blue, team notin (red)) and fails the positive ones, including team= with its empty
  // value.
  const json none = nullptr;
  struct Case {
    std::string selector;
    bool blue;
    bool none;
  };
  const Case cases[] = {
      {"", true, true},
      {"team", true, false},
      {"!team", false, true},
      {"team=blue", true, false},
      {"team==blue", true, false},
      {"team = blue", true, false},
      {"team!=blue", false, true},
      {"team!=red", true, true},
      {"team in (red, blue)", true, false},
      {"team in (red)", false, false},
      {"team notin (red,blue)", false, true},
      {"team notin (red)", true, true},
      {"app=web,team=blue", true, false},
      {"app=web,team=red", false, false},
      {"team in (blue),!owner", true, false},
      {"tier>2", true, false},
      {"tier<3", false, false},
      {"app.kubernetes.io/managed-by=tessary", false, false},
      {"team=", false, false},
  };
  for (const auto& c : cases) {
    auto sel = LabelSelector::Parse(c.selector);
    // The assertion has to stop the test here, because sel is dereferenced on the next lines.
    ASSERT_TRUE(sel) << c.selector << ": " << sel.error().Message();
    EXPECT_EQ(sel->Matches(blue), c.blue) << c.selector;
    EXPECT_EQ(sel->Matches(none), c.none) << c.selector;
  }
}

TEST(LabelSelectorTest, RejectsWhatTheAPIRejects) {
  for (const char* bad : {"team in blue", "team in ()", "=blue", "team=blue,", "team=a b", "team>x",
                          "bad key=1", "a=b=c", "team in (a", "-team=x"}) {
    EXPECT_FALSE(LabelSelector::Parse(bad)) << bad;
  }
}

TEST(FieldSelectorTest, KnowsNameAndNamespaceOnly) {
  // A comma means that both requirements must hold. Of the objects below, the second fails only by
  // its namespace and the third only by its name.
  auto sel = FieldSelector::Parse("metadata.name=alice,metadata.namespace!=kube-system");
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->ExactName(), "alice");
  EXPECT_TRUE(sel->Matches({{"metadata", {{"name", "alice"}, {"namespace", "team"}}}}));
  EXPECT_FALSE(sel->Matches({{"metadata", {{"name", "alice"}, {"namespace", "kube-system"}}}}));
  EXPECT_FALSE(sel->Matches({{"metadata", {{"name", "bob"}, {"namespace", "team"}}}}));
  auto bad = FieldSelector::Parse("spec.nodeName=n1");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(),
            R"("spec.nodeName" is not a known field selector: only "metadata.name", "metadata.namespace")");
}

class ListSelectorTest : public ClusterTest {};

TEST_F(ListSelectorTest, ListsFilterOverHTTP) {
  Namespace("team");
  MustCreate("serviceaccounts", {{"metadata",
                                  {{"name", "alice"},
                                   {"namespace", "team"},
                                   {"labels", {{"app.kubernetes.io/managed-by", "tessary"}}}}}});
  MustCreate("serviceaccounts",
             {{"metadata", {{"name", "bob"}, {"namespace", "team"}, {"labels", {{"x", "y"}}}}}});
  MustCreate("serviceaccounts", {{"metadata", {{"name", "carol"}, {"namespace", "team"}}}});

  const auto names = [&](const std::string& query) {
    // The query is appended as it stands, so callers must percent-encode the selector themselves.
    const Reply r = admin_->Get("/api/v1/namespaces/team/serviceaccounts?" + query);
    EXPECT_EQ(r.status, 200) << query << ": " << r.text;
    std::vector<std::string> out;
    for (const auto& item : r.body.value("items", json::array())) {
      out.push_back(item["metadata"]["name"]);
    }
    return out;
  };
  using V = std::vector<std::string>;
  // %2F is a slash and %3D an equals sign; a %21 before it, as in the next query, turns the test
  // into "!=".
  EXPECT_EQ(names("labelSelector=app.kubernetes.io%2Fmanaged-by%3Dtessary"), V({"alice"}));
  // Bob lacks the key and carol has no labels at all, and both count as not equal. The vectors are
  // compared in order.
  EXPECT_EQ(names("labelSelector=app.kubernetes.io%2Fmanaged-by%21%3Dtessary"), V({"bob", "carol"}));
  EXPECT_EQ(names("labelSelector=x"), V({"bob"}));
  EXPECT_EQ(names("labelSelector=%21x"), V({"alice", "carol"}));
  EXPECT_EQ(names("fieldSelector=metadata.name%3Dcarol"), V({"carol"}));
  // Both selectors apply together: x leaves bob, the name leaves carol, and nobody satisfies the
  // two.
  EXPECT_EQ(names("labelSelector=x&fieldSelector=metadata.name%3Dcarol"), V{});

  // A plus sign in a query decodes to a space, so the server reads "x in y", which lacks the
  // parentheses.
  const Reply bad = admin_->Get("/api/v1/namespaces/team/serviceaccounts?labelSelector=x+in+y");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body["reason"], "BadRequest");
  // rfind with position 0 can only match at the start, which makes this a prefix test.
  EXPECT_EQ(bad.Message().rfind("unable to parse requirement: ", 0), 0u) << bad.Message();
  // Syntax between requirements is reported without that prefix.
  EXPECT_EQ(admin_->Get("/api/v1/namespaces/team/serviceaccounts?labelSelector=%3D%3D").Message(),
            "found '==', expected: !, identifier, or 'end of string'");
  EXPECT_EQ(admin_->Get("/api/v1/namespaces/team/serviceaccounts?fieldSelector=spec.x%3D1").status, 400);
}

}  // namespace
}  // namespace tessary::testcluster
