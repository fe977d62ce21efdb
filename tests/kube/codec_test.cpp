/*
 * Checks the text and JSON conversions that need no server: RFC 3339 times, DNS label rules, and
 * the mapping between typed objects and JSON. The tests compare exact message strings or whole
 * JSON documents, so a reworded error or an extra key fails them. Encoding is checked on objects
 * built in memory and on objects that were decoded first, because the two must behave differently:
 * a built object writes just what was set, while a decoded one also gives back what it was read
 * from.
 */
#include <gtest/gtest.h>

#include "core/time.h"
#include "kube/client.h"
#include "kube/validation.h"

namespace tessary::kube {
namespace {

// Times outside 1678-01-01 to 2261-12-31 would wrap in nanoseconds since
// 1970 (2300 became 1715); they are refused, so a decoded object never
// carries a time that differs from what the server said.
TEST(TimeTest, RefusesTimesOutsideTheRangeInsteadOfWrapping) {
  struct Case {
    std::string text;
    bool ok;
  };
  // The limit applies to the instant in UTC, not to the year as written: 2261-12-31T23:30:00-01:00
  // is 00:30 on 1 January 2262 in UTC and is refused, and 1678-01-01T00:30:00+01:00 is 23:30 on 31
  // December 1677.
  const std::vector<Case> cases = {
      {"1678-01-01T00:00:00Z", true},  {"2261-12-31T23:59:59.999999999Z", true},
      {"2262-01-01T00:00:00Z", false}, {"2261-12-31T23:30:00-01:00", false},  // 2262 in UTC
      {"1677-12-31T23:59:59Z", false}, {"1678-01-01T00:30:00+01:00", false},  // 1677 in UTC
      {"2300-01-01T00:00:00Z", false}, {"9999-12-31T23:59:59Z", false},
      {"0001-01-01T00:00:00Z", false}, {"0000-01-01T00:00:00Z", false},
      {"1012-03-02T00:00:00Z", false},  // found by fuzzing a list body
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto t = ParseRFC3339(c.text);
    ASSERT_EQ(static_cast<bool>(t), c.ok);
    if (t) {
      // The first 19 characters reach down to the seconds, so 2261-12-31T23:59:59.999999999Z is
      // expected back as 2261-12-31T23:59:59Z, cut and not rounded up. Appending Z is right
      // because the accepted cases are all written in UTC; an accepted case with an offset would
      // need its own expected text.
      EXPECT_EQ(FormatRFC3339Seconds(*t), c.text.substr(0, 19) + "Z");
    }
  }
  // The same limit must hold inside an object, where the error also names the path of the nested
  // field.
  auto token = DecodeObject<TokenRequest>(
      Json::parse(R"({"status":{"token":"t","expirationTimestamp":"2300-01-01T00:00:00Z"}})"));
  ASSERT_FALSE(token);
  EXPECT_EQ(
      token.error().Message(),
      "decode TokenRequest: status.expirationTimestamp: expected an RFC 3339 time in the years 1678 to 2261");
}

TEST(ValidationTest, Dns1123Label) {
  // The text is compared exactly, including the two spaces before "or '123-abc'".
  const std::string rule =
      "a lowercase RFC 1123 label must consist of lower case alphanumeric characters or '-', and must start "
      "and end "
      "with an alphanumeric character (e.g. 'my-name',  or '123-abc', regex used for validation is "
      "'[a-z0-9]([-a-z0-9]*[a-z0-9])?')";
  struct Case {
    std::string value;
    std::vector<std::string> want;
  };
  // The vectors are compared in order, so when both checks fail the length message comes first, as
  // for 64 capital letters. The empty string passes the length check and fails the pattern.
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
  // The last value of the subject is empty, and the expected JSON has no key for it.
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
  // The two empty lists at the end must vanish, but the API group list holds one empty string,
  // which names the core group, and must be written as [""].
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
  // Comparing the whole document means that aggregationRule, which no line here reads through a
  // member, must survive the round trip.
  EXPECT_EQ(Encode(*role), stored);

  // Clearing a typed field must remove its key. The labels that were decoded must not come back,
  // nor may an empty object be left behind.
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
  // None of these inputs has a kind, so the RoleBinding in the messages comes from the requested
  // type. Array elements are named by index, as in subjects[0].
  const std::vector<Case> cases = {
      {R"({"subjects":{"kind":"User"}})", "decode RoleBinding: subjects: expected an array"},
      {R"({"subjects":["User"]})", "decode RoleBinding: subjects[0]: expected an object"},
      {R"({"roleRef":{"name":7}})", "decode RoleBinding: roleRef.name: expected a string"},
      {R"({"metadata":{"creationTimestamp":"yesterday"}})",
       "decode RoleBinding: metadata.creationTimestamp: expected an RFC 3339 time in the years 1678 to 2261"},
  };
  for (const Case& c : cases) {
    auto b = DecodeObject<RoleBinding>(Json::parse(c.json));
    ASSERT_FALSE(b) << c.json;
    EXPECT_EQ(b.error().Message(), c.want);
  }
}

}  // namespace
}  // namespace tessary::kube
