#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kube/core_v1.h"
#include "kube/json_tape.h"
#include "kube/rbac_v1.h"
#include "kube/resource_client.h"

// A List body decoded in one pass must give exactly what parsing it into a
// Json document and decoding that gives: the same typed objects, the same
// raw JSON, the same error text.
namespace tessary::kube {
namespace {

// Everything a decoded object holds: what Encode writes (the modelled fields
// over the raw JSON) and what it leaves out.
template <typename T>
Json Everything(const T& object) {
  Json out = {{"encoded", Encode(object)}, {"raw", object.raw.Value()}};
  const auto time = [](const std::optional<Time>& t) { return t ? FormatRFC3339Seconds(*t) : "-"; };
  out["created"] = time(object.metadata.creation_timestamp);
  out["deleted"] = time(object.metadata.deletion_timestamp);
  if constexpr (requires { object.phase; }) {
    out["phase"] = object.phase;
  }
  return out;
}

// A decoded list, or its error text.
template <typename T>
Json Everything(const Expected<ObjectList<T>>& list) {
  if (!list) {
    return {{"error", list.error().Message()}};
  }
  Json out = {{"resourceVersion", list->resource_version}, {"continue", list->continue_token}};
  out["items"] = Json::array();
  for (const T& item : list->items) {
    out["items"].push_back(Everything(item));
  }
  return out;
}

// The list as the DOM path decodes it, or its error text.
template <typename T>
Json ThroughDocument(const std::string& body) {
  auto json = ParseJson(body);
  if (!json) {
    return {{"error", internal::DecodeError(T::kResource.kind, json.error()).Message()}};
  }
  return Everything(DecodeList<T>(std::move(*json)));
}

// The same through the one-pass decoder.
template <typename T>
Json InOnePass(const std::string& body) {
  return Everything(DecodeListBody<T>(std::make_shared<const std::string>(body)));
}

enum class Kind { kServiceAccount, kNamespace, kClusterRole, kRoleBinding };

struct ListCase {
  std::string name;
  Kind kind;
  std::string body;
  bool tape;          // whether the one-pass reader takes the body itself
  std::string error;  // empty: decodes
};

std::vector<ListCase> ListCases() {
  const std::string deep = std::string(600, '[') + std::string(600, ']');
  return {
      {"accounts with unmodelled fields", Kind::kServiceAccount,
       R"({"kind":"ServiceAccountList","apiVersion":"v1","metadata":{"resourceVersion":"42","continue":"c"},
           "items":[{"metadata":{"name":"alice","namespace":"team","uid":"u1","resourceVersion":"7",
             "creationTimestamp":"2026-01-02T03:04:05Z","labels":{"a":"b"},
             "annotations":{"h":"{\"version\":1,\"items\":[]}"},"finalizers":["f"],
             "managedFields":[{"manager":"kubectl","time":"2026-01-02T03:04:05Z","fieldsV1":{"f:x":{}}}]},
             "secrets":[{"name":"s"}],"imagePullSecrets":[],"automountServiceAccountToken":false},
             {"metadata":{"name":"bob","namespace":"team"}}]})",
       true, ""},
      {"escapes and unicode in strings", Kind::kServiceAccount,
       R"({"items":[{"metadata":{"name":"caf\u00e9 \ud83d\ude00 \"q\" \\ \/ \b\f\n\r\t \u0000 日本",
             "labels":{"k\u00e9y":"v\u65e5","plain":"é"},"annotations":{"x":"\u20AC"}},
             "extra":"\uD834\uDD1E"}]})",
       true, ""},
      {"numbers of every size", Kind::kServiceAccount,
       R"({"items":[{"metadata":{"name":"n","generation":9223372036854775807},
             "big":18446744073709551615,"neg":-9223372036854775808,"zero":-0,"f":-0.0,
             "e":1.5e308,"tiny":2.5E-300,"list":[0,1,-1,1e2]}]})",
       true, ""},
      {"integer beyond 64 bits", Kind::kServiceAccount,
       R"({"items":[{"metadata":{"name":"n"},"huge":123456789012345678901234567890}]})", false, ""},
      {"float that underflows", Kind::kServiceAccount, R"({"items":[{"metadata":{"name":"n"},"x":1e-400}]})",
       false, ""},
      {"float that overflows", Kind::kServiceAccount, R"({"items":[{"metadata":{"name":"n"},"x":1e400}]})",
       false, "decode ServiceAccount: invalid JSON"},
      {"nulls read as empty", Kind::kServiceAccount,
       R"({"metadata":null,"items":[{"metadata":{"name":"n","labels":null,"annotations":null,
             "finalizers":null,"creationTimestamp":null},"automountServiceAccountToken":null},null]})",
       true, "decode ServiceAccountList: items[1]: expected an object"},
      {"items missing", Kind::kServiceAccount, R"({"kind":"ServiceAccountList","metadata":{}})", true, ""},
      {"items null", Kind::kServiceAccount, R"({"items":null})", true, ""},
      {"no object at all", Kind::kServiceAccount, R"([{"metadata":{"name":"n"}}])", true, ""},
      {"items not an array", Kind::kServiceAccount, R"({"items":{"a":1}})", true,
       "decode ServiceAccountList: items: expected an array"},
      {"list metadata of the wrong type first", Kind::kServiceAccount,
       R"({"items":[5],"metadata":{"resourceVersion":3}})", true,
       "decode ServiceAccountList: metadata.resourceVersion: expected a string"},
      {"item error in decoder order, not text order", Kind::kServiceAccount,
       R"({"items":[{"automountServiceAccountToken":"yes","metadata":{"finalizers":[1],"name":5}}]})", true,
       "decode ServiceAccount: metadata.name: expected a string"},
      {"first bad item wins", Kind::kServiceAccount,
       R"({"items":[{"metadata":{"name":"ok"}},{"metadata":{"labels":{"a":1}}},{"metadata":[]}]})", true,
       "decode ServiceAccount: metadata.labels: expected an object of strings"},
      {"bad time", Kind::kServiceAccount, R"({"items":[{"metadata":{"creationTimestamp":"yesterday"}}]})",
       true,
       "decode ServiceAccount: metadata.creationTimestamp: expected an RFC 3339 time in the years 1678 to "
       "2261"},
      {"repeated keys: the last one counts", Kind::kServiceAccount,
       R"({"items":[{"metadata":{"name":"a","uid":"x"},"metadata":{"name":"b"}}],"items":[{"metadata":{"name":"c"}}]})",
       false, ""},
      {"repeated key in a large map", Kind::kServiceAccount,
       R"({"items":[{"metadata":{"labels":{"a":"1","b":"2","c":"3","d":"4","e":"5","f":"6","g":"7","h":"8","i":"9",
             "j":"10","k":"11","l":"12","m":"13","n":"14","o":"15","p":"16","q":"17","a":7}}}]})",
       false, "decode ServiceAccount: metadata.labels: expected an object of strings"},
      {"deep unmodelled nesting", Kind::kServiceAccount,
       R"({"items":[{"metadata":{"name":"n"},"x":)" + deep + "}]}", false, ""},
      {"byte order mark", Kind::kServiceAccount, "\xEF\xBB\xBF{\"items\":[]}", false, ""},
      {"NUL after the value", Kind::kServiceAccount, std::string("{\"items\":[]}\0x", 14), false, ""},
      {"truncated", Kind::kServiceAccount, R"({"items":[{"metadata":{"name":"n"})", false,
       "decode ServiceAccount: invalid JSON at byte 35"},
      {"trailing comma", Kind::kServiceAccount, R"({"items":[{},]})", false,
       "decode ServiceAccount: invalid JSON at byte 14"},
      {"bad escape", Kind::kServiceAccount, R"({"items":[{"metadata":{"name":"\x"}}]})", false,
       "decode ServiceAccount: invalid JSON at byte 33"},
      {"lone surrogate", Kind::kServiceAccount, R"({"items":[{"metadata":{"name":"\udc00"}}]})", false,
       "decode ServiceAccount: invalid JSON at byte 37"},
      {"invalid UTF-8", Kind::kServiceAccount, "{\"items\":[{\"metadata\":{\"name\":\"\xC0\xAF\"}}]}", false,
       "decode ServiceAccount: invalid JSON at byte 32"},
      {"control character in a string", Kind::kServiceAccount,
       "{\"items\":[{\"metadata\":{\"name\":\"a\tb\"}}]}", false,
       "decode ServiceAccount: invalid JSON at byte 33"},
      {"leading zero", Kind::kServiceAccount, R"({"items":[{"x":01}]})", false,
       "decode ServiceAccount: invalid JSON at byte 17"},
      {"namespaces with status", Kind::kNamespace,
       R"({"items":[{"metadata":{"name":"team"},"spec":{"finalizers":["kubernetes"]},"status":{"phase":"Active"}},
             {"metadata":{"name":"old","deletionTimestamp":"2026-02-03T04:05:06Z"},"status":{"phase":"Terminating"}}]})",
       true, ""},
      {"cluster roles with rules and aggregation", Kind::kClusterRole,
       R"({"items":[{"metadata":{"name":"view"},"aggregationRule":{"clusterRoleSelectors":[{"matchLabels":{"a":"b"}}]},
             "rules":[{"verbs":["get","list"],"apiGroups":[""],"resources":["pods"],"resourceNames":["p"]},
             {"verbs":["get"],"nonResourceURLs":["/healthz"]}]},{"metadata":{"name":"empty"},"rules":null}]})",
       true, ""},
      {"rule of the wrong type", Kind::kClusterRole, R"({"items":[{"rules":[{"verbs":"get"}]}]})", true,
       "decode ClusterRole: rules[0].verbs: expected an array of strings"},
      {"bindings", Kind::kRoleBinding,
       R"({"metadata":{"resourceVersion":"9"},"items":[{"metadata":{"name":"b","namespace":"team"},
             "subjects":[{"kind":"ServiceAccount","name":"alice","namespace":"team"},{"kind":"User","name":"u",
             "apiGroup":"rbac.authorization.k8s.io"}],"roleRef":{"apiGroup":"rbac.authorization.k8s.io",
             "kind":"ClusterRole","name":"view"}},{"metadata":{"name":"none"},"subjects":null}]})",
       true, ""},
      {"binding subject not an object", Kind::kRoleBinding, R"({"items":[{"subjects":["User"]}]})", true,
       "decode RoleBinding: subjects[0]: expected an object"},
  };
}

template <typename T>
void ExpectSameDecoding(const ListCase& c) {
  const Json document = ThroughDocument<T>(c.body);
  const Json one_pass = InOnePass<T>(c.body);
  EXPECT_EQ(one_pass, document);
  if (c.error.empty()) {
    EXPECT_FALSE(document.contains("error")) << document.dump();
  } else {
    EXPECT_EQ(document.value("error", ""), c.error);
  }
}

TEST(ListDecodeTest, OnePassDecodesAsTheDocumentDoes) {
  for (const ListCase& c : ListCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JsonTape::Parse(c.body).has_value(), c.tape);
    switch (c.kind) {
      case Kind::kServiceAccount:
        ExpectSameDecoding<ServiceAccount>(c);
        break;
      case Kind::kNamespace:
        ExpectSameDecoding<Namespace>(c);
        break;
      case Kind::kClusterRole:
        ExpectSameDecoding<ClusterRole>(c);
        break;
      case Kind::kRoleBinding:
        ExpectSameDecoding<RoleBinding>(c);
        break;
    }
  }
}

// An object keeps the body its raw JSON lies in alive: it can be copied out
// of the list, the list dropped, and still be written back whole.
TEST(ListDecodeTest, ObjectsOutliveTheirList) {
  ServiceAccount kept;
  {
    auto list = DecodeListBody<ServiceAccount>(std::make_shared<const std::string>(
        R"({"items":[{"metadata":{"name":"alice","namespace":"team"},"secrets":[{"name":"s"}]}]})"));
    ASSERT_TRUE(list) << list.error().Message();
    kept = list->items.at(0);
  }
  EXPECT_EQ(kept.raw.Value(),
            Json::parse(R"({"metadata":{"name":"alice","namespace":"team"},"secrets":[{"name":"s"}]})"));
  EXPECT_EQ(Encode(kept)["secrets"], Json::parse(R"([{"name":"s"}])"));
}

// The tape takes only JSON that ParseJson takes too, and reads its strings
// and numbers alike.
TEST(JsonTapeTest, TakesOnlyWhatTheParserTakes) {
  struct Case {
    std::string text;
    bool tape;
  };
  const std::vector<Case> cases = {
      {R"("\u00e9\ud83d\ude00")", true},
      {"\"\xF4\x8F\xBF\xBF\"", true},
      {"\"\xF4\x90\x80\x80\"", false},
      {"\"\xED\xA0\x80\"", false},
      {"\"\xE0\x9F\xBF\"", false},
      {"\"\xC2\"", false},
      {R"("\ud800")", false},
      {R"("\ud800\u0041")", false},
      {R"("\u12G4")", false},
      {"-", false},
      {"1.", false},
      {".5", false},
      {"1e", false},
      {"+1", false},
      {"-01", false},
      {"0", true},
      {"-0.0e-0", true},
      {"[1,2,]", false},
      {"{\"a\" 1}", false},
      {"{\"a\":1,}", false},
      {"[", false},
      {"tru", false},
      {"nulls", false},
      {" \t\r\n{} \n", true},
      {"{} {}", false},
      {"", false},
      {"\"\x7F\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto tape = JsonTape::Parse(c.text);
    EXPECT_EQ(tape.has_value(), c.tape);
    if (!tape) {
      continue;
    }
    const auto json = ParseJson(c.text);
    ASSERT_TRUE(json) << "the tape took what the parser refuses";
    if (json->is_string()) {
      EXPECT_EQ(tape->StringOf(JsonTape::Root()), json->get<std::string>());
    }
  }
}

}  // namespace
}  // namespace tessary::kube
