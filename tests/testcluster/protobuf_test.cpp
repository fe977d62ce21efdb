/*
 * Checks that request bodies in the Kubernetes protobuf envelope decode to the expected JSON
 * objects, and that unreadable ones come back as errors with an HTTP code. The bodies are built
 * from the inside out: Varint serves Bytes and Int, nested Bytes calls form messages, and Envelope
 * wraps the finished object. Most go straight to DecodeProtobufObject, while the last test posts
 * one to the running cluster. ServiceAccountBody is shared by the decoding, truncation and HTTP
 * tests, so a change to it affects all three.
 */
#include "testcluster/protobuf.h"

#include "cluster_fixture.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

using nlohmann::json;

// A minimal protobuf writer for building request bodies the way kubectl does.
std::string Varint(std::uint64_t v) {
  std::string out;
  // Seven bits go out at a time, lowest first, with the high bit set on each byte that has a
  // successor: 300 becomes 0xAC 0x02. Zero skips the loop and still yields one byte.
  while (v >= 0x80) {
    out += char((v & 0x7f) | 0x80);
    v >>= 7;
  }
  out += char(v);
  return out;
}
std::string Bytes(int field, const std::string& data) {
  // The tag is the field number shifted by three plus wire type 2, then comes the byte count.
  // Bytes(1, "alice") starts with 0x0A 0x05. The tag is itself a varint because fields from 16 up
  // need two bytes: field 99 gives 794, written as 0x9A 0x06.
  return Varint(std::uint64_t(field) << 3 | 2) + Varint(data.size()) + data;
}
// Wire type 0 adds nothing to the shifted field number, so Int(4, 0) is 0x20 0x00.
std::string Int(int field, std::uint64_t v) { return Varint(std::uint64_t(field) << 3) + Varint(v); }
// A protobuf map is a repeated message with the key in field 1 and the value in field 2, so each
// label takes one call.
std::string Entry(int field, const std::string& key, const std::string& value) {
  return Bytes(field, Bytes(1, key) + Bytes(2, value));
}
std::string Envelope(const std::string& api_version, const std::string& kind, const std::string& raw) {
  // The explicit length keeps the zero byte of the four-byte magic; built from the pointer alone,
  // the string would stop after "k8s".
  return std::string("k8s\0", 4) + Bytes(1, Bytes(1, api_version) + Bytes(2, kind)) + Bytes(2, raw) +
         Bytes(3, "") + Bytes(4, "");
}

std::string ServiceAccountBody() {
  // The empty field 8 and the unknown field 99 must both leave no trace in the decoded metadata.
  const std::string meta = Bytes(1, "alice") + Bytes(3, "team") + Bytes(8, "") + Entry(11, "team", "blue") +
                           Entry(11, "tier", "web") + Bytes(14, "example.com/a") +
                           Bytes(14, "example.com/b") + Bytes(99, "a field from the future");
  // The zero in field 4 is written out on purpose: an explicit false has to survive decoding and
  // not be taken for an unset field.
  return Envelope("v1", "ServiceAccount", Bytes(1, meta) + Int(4, 0));
}

TEST(ProtobufTest, DecodesWhatKubectlSends) {
  auto sa = DecodeProtobufObject(ServiceAccountBody());
  ASSERT_TRUE(sa) << sa.error().Message();
  EXPECT_EQ(*sa, (json{{"kind", "ServiceAccount"},
                       {"apiVersion", "v1"},
                       {"metadata",
                        {{"name", "alice"},
                         {"namespace", "team"},
                         {"labels", {{"team", "blue"}, {"tier", "web"}}},
                         {"finalizers", {"example.com/a", "example.com/b"}}}},
                       {"automountServiceAccountToken", false}}));

  const std::string token_spec = Bytes(1, "https://example.com") + Int(4, 3600);
  auto token = DecodeProtobufObject(Envelope("authentication.k8s.io/v1", "TokenRequest",
                                             Bytes(1, Bytes(1, "alice")) + Bytes(2, token_spec)));
  ASSERT_TRUE(token) << token.error().Message();
  // A repeated field with a single element must still decode to an array.
  EXPECT_EQ((*token)["spec"], (json{{"audiences", {"https://example.com"}}, {"expirationSeconds", 3600}}));

  const std::string binding =
      Bytes(1, Bytes(1, "b")) + Bytes(2, Bytes(1, "ServiceAccount") + Bytes(3, "alice") + Bytes(4, "team")) +
      Bytes(3, Bytes(1, "rbac.authorization.k8s.io") + Bytes(2, "ClusterRole") + Bytes(3, "view"));
  auto rb = DecodeProtobufObject(Envelope("rbac.authorization.k8s.io/v1", "RoleBinding", binding));
  ASSERT_TRUE(rb) << rb.error().Message();
  // The subject was written without its field 2, and the JSON then has no key for it instead of an
  // empty string.
  EXPECT_EQ((*rb)["subjects"],
            (json::array({{{"kind", "ServiceAccount"}, {"name", "alice"}, {"namespace", "team"}}})));
  EXPECT_EQ((*rb)["roleRef"]["name"], "view");

  const std::string review = Bytes(2, Bytes(1, Bytes(1, "team") + Bytes(2, "list") + Bytes(5, "pods")));
  auto ssar = DecodeProtobufObject(Envelope("authorization.k8s.io/v1", "SelfSubjectAccessReview", review));
  ASSERT_TRUE(ssar);
  EXPECT_EQ((*ssar)["spec"]["resourceAttributes"],
            (json{{"namespace", "team"}, {"verb", "list"}, {"resource", "pods"}}));
}

TEST(ProtobufTest, RefusesWhatItCannotRead) {
  const std::string body = ServiceAccountBody();
  struct Case {
    std::string name;
    std::string body;
    int code;
  };
  // Envelope ends with two empty fields of two bytes each. Cutting 12 bytes therefore also takes 8
  // off the raw object, whose declared length then points past the end; cutting just 4 would leave
  // a complete object.
  const Case cases[] = {
      {"no envelope", "{}", 400},
      {"cut short", body.substr(0, body.size() - 12), 400},
      {"unknown kind", Envelope("v1", "Widget", ""), 415},
  };
  for (const auto& c : cases) {
    auto decoded = DecodeProtobufObject(c.body);
    ASSERT_FALSE(decoded) << c.name;
    // The error has to carry a status: 400 for bytes that do not parse, 415 for a sound envelope
    // around a kind that is not known.
    ASSERT_NE(StatusOf(decoded.error()), nullptr) << c.name;
    EXPECT_EQ(StatusOf(decoded.error())->code, c.code) << c.name;
  }
}

class ProtobufHTTPTest : public ClusterTest {};

TEST_F(ProtobufHTTPTest, CreateAcceptsProtobufBodies) {
  Namespace("team");
  const Reply r = admin_->Send("POST", "/api/v1/namespaces/team/serviceaccounts", ServiceAccountBody(),
                               std::string(kProtobufMediaType));
  ASSERT_EQ(r.status, 201) << r.text;
  EXPECT_EQ(r.body["metadata"]["labels"]["team"], "blue");
  // Asking the server object directly shows that the account was stored, not merely echoed in the
  // reply.
  EXPECT_TRUE(server_->Get("serviceaccounts", "team", "alice"));
}

}  // namespace
}  // namespace tessary::testcluster
