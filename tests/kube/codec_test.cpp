#include <gtest/gtest.h>

#include "kube/base64.h"
#include "kube/client.h"
#include "kube/time.h"
#include "kube/url_escape.h"
#include "kube/validation.h"

namespace tessary::kube {
namespace {

TEST(TimeTest, ParsesRfc3339) {
  const Time base = *ParseTime("2025-03-01T09:30:00Z");
  struct Case {
    std::string text;
    std::optional<Time> want;
  };
  const std::vector<Case> cases = {
      {"2025-03-01T09:30:00Z", base},
      {"2025-03-01t09:30:00z", base},
      {"2025-03-01T10:30:00+01:00", base},
      {"2025-03-01T04:00:00-05:30", base},
      {"2025-03-01T09:30:00.5Z", base + std::chrono::milliseconds(500)},
      {"2025-03-01T09:30:00.123456789Z", base + std::chrono::nanoseconds(123456789)},
      {"2025-03-01T24:00:00Z", std::nullopt},
      {"2025-02-29T00:00:00Z", std::nullopt},
      {"2025-03-01T09:30:00", std::nullopt},
      {"2025-03-01 09:30:00Z", std::nullopt},
      {"2025-03-01T09:30:00.Z", std::nullopt},
      {"2025-03-01T09:30:00.1234567890Z", std::nullopt},
      {"2025-03-01T09:30:00+0100", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseTime(c.text), c.want) << c.text;
  }
  EXPECT_TRUE(ParseTime("2024-02-29T00:00:00Z").has_value());  // a leap day
  EXPECT_EQ(FormatTime(base + std::chrono::milliseconds(999)), "2025-03-01T09:30:00Z");
  EXPECT_EQ(FormatTime(*ParseTime("1999-12-31T23:59:59Z")), "1999-12-31T23:59:59Z");
}

// Instants are held in nanoseconds (1677-09-21 to 2262-04-11); a body with a
// time outside that range is refused rather than wrapped into another time.
TEST(TimeTest, RefusesTimesOutsideTheNanosecondRange) {
  for (const char* text : {"1012-03-02T00:00:00Z", "0000-01-01T00:00:00Z", "1677-09-21T00:00:00Z",
                           "2262-04-12T00:00:00Z", "9999-12-31T23:59:59.999999999Z",
                           "2262-04-11T23:00:00-01:00"}) {
    EXPECT_EQ(ParseTime(text), std::nullopt) << text;
  }
  for (const char* text : {"1677-09-22T00:00:00Z", "2262-04-11T00:00:00.999999999Z", "2262-04-11T23:00:00Z"}) {
    const auto time = ParseTime(text);
    ASSERT_TRUE(time.has_value()) << text;
    EXPECT_EQ(FormatTime(*time), std::string(text).substr(0, 19) + "Z") << text;
  }
}

TEST(Base64Test, RoundTripsAndRejectsGarbage) {
  for (const std::string& text :
       std::vector<std::string>{"", "a", "ab", "abc", "abcd", std::string("\0\xff\x10", 3)}) {
    EXPECT_EQ(Base64Decode(Base64Encode(text)), text);
  }
  EXPECT_EQ(Base64Encode("ca-bytes"), "Y2EtYnl0ZXM=");
  EXPECT_EQ(Base64Decode("Y2EtYnl0\nZXM="), "ca-bytes");
  EXPECT_EQ(Base64Decode("Y2EtYnl0ZXM"), "ca-bytes");  // padding left out
  for (const std::string bad : {"Y2E!", "Y2E=x", "Y", "Y2EtY===", "Y2-_"}) {
    EXPECT_FALSE(Base64Decode(bad).has_value()) << bad;
  }
}

TEST(EscapeTest, QueryAndPath) {
  EXPECT_EQ(QueryEscape("app.kubernetes.io/managed-by=tessary,a b~"),
            "app.kubernetes.io%2Fmanaged-by%3Dtessary%2Ca+b~");
  EXPECT_EQ(QueryEscape("arn:aws:eks"), "arn%3Aaws%3Aeks");
  EXPECT_EQ(PathEscape("a/b c:d"), "a%2Fb%20c:d");
}

TEST(ValidationTest, Dns1123Label) {
  const std::string rule =
      "a lowercase RFC 1123 label must consist of lower case alphanumeric characters or '-', and must start "
      "and end "
      "with an alphanumeric character (e.g. 'my-name',  or '123-abc', regex used for validation is "
      "'[a-z0-9]([-a-z0-9]*[a-z0-9])?')";
  struct Case {
    std::string value;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases = {
      {"alice", {}},
      {"a", {}},
      {"123-abc", {}},
      {std::string(63, 'a'), {}},
      {std::string(64, 'a'), {"must be no more than 63 characters"}},
      {std::string(64, 'A'), {"must be no more than 63 characters", rule}},
      {"Alice", {rule}},
      {"-a", {rule}},
      {"a-", {rule}},
      {"a.b", {rule}},
      {"", {rule}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDNS1123Label(c.value), c.want) << c.value;
  }
}

TEST(ObjectCodecTest, FreshObjectsCarryNoEmptyFields) {
  ClusterRoleBinding b;
  b.metadata.name = "crb";
  b.subjects = {{"Group", "rbac.authorization.k8s.io", "system:authenticated", ""}};
  b.role_ref = {"rbac.authorization.k8s.io", "ClusterRole", "view"};
  EXPECT_EQ(Encode(b),
            Json::parse(R"({"apiVersion":"rbac.authorization.k8s.io/v1","kind":"ClusterRoleBinding",
      "metadata":{"name":"crb"},
      "subjects":[{"kind":"Group","apiGroup":"rbac.authorization.k8s.io","name":"system:authenticated"}],
      "roleRef":{"apiGroup":"rbac.authorization.k8s.io","kind":"ClusterRole","name":"view"}})"));

  Role role;
  role.metadata.name = "reader";
  role.metadata.namespace_name = "team-a";
  role.rules = {{{"get", "list"}, {""}, {"pods"}, {}, {}}};
  EXPECT_EQ(Encode(role)["rules"],
            Json::parse(R"([{"verbs":["get","list"],"apiGroups":[""],"resources":["pods"]}])"));
}

TEST(ObjectCodecTest, DecodedRolesKeepWhatIsNotModelled) {
  const Json stored = Json::parse(R"({"apiVersion":"rbac.authorization.k8s.io/v1","kind":"ClusterRole",
      "metadata":{"name":"monitoring","resourceVersion":"3","labels":{"a":"b"}},
      "aggregationRule":{"clusterRoleSelectors":[{"matchLabels":{"rbac.example.com/aggregate-to-monitoring":"true"}}]},
      "rules":[{"verbs":["get"],"nonResourceURLs":["/metrics"]}]})");
  auto role = DecodeObject<ClusterRole>(stored);
  ASSERT_TRUE(role) << role.error().Message();
  EXPECT_EQ(role->rules.size(), 1u);
  EXPECT_EQ(role->rules[0].non_resource_urls, (std::vector<std::string>{"/metrics"}));
  EXPECT_EQ(Encode(*role), stored);

  role->metadata.labels.clear();
  Json want = stored;
  want["metadata"].erase("labels");
  EXPECT_EQ(Encode(*role), want);
}

TEST(ObjectCodecTest, ReportsTheFieldOfWrongType) {
  struct Case {
    std::string json;
    std::string want;
  };
  const std::vector<Case> cases = {
      {R"({"subjects":{"kind":"User"}})", "decode RoleBinding: subjects: expected an array"},
      {R"({"subjects":["User"]})", "decode RoleBinding: subjects[0]: expected an object"},
      {R"({"roleRef":{"name":7}})", "decode RoleBinding: roleRef.name: expected a string"},
      {R"({"metadata":{"creationTimestamp":"yesterday"}})",
       "decode RoleBinding: metadata.creationTimestamp: expected an RFC 3339 time"},
  };
  for (const Case& c : cases) {
    auto b = DecodeObject<RoleBinding>(Json::parse(c.json));
    ASSERT_FALSE(b) << c.json;
    EXPECT_EQ(b.error().Message(), c.want);
  }
}

}  // namespace
}  // namespace tessary::kube
