#include <gtest/gtest.h>

#include "client_test_util.h"
#include "kube/loading_rules.h"
#include "support/files.h"

namespace tessary::kube {
namespace {

using namespace std::chrono_literals;
using testing::ConfigFor;
using testing::FakeApiServer;
using testing::Reply;
using testing::StatusBody;
using testsupport::TempDir;

// Values no error text may ever contain.
const std::vector<std::string> kSecrets = {"TOKEN-S3CRET", "PASSWORD-S3CRET", "KEY-S3CRET", "PROXY-S3CRET",
                                           "FILE-TOKEN-S3CRET"};

void ExpectNoSecret(const std::string& name, const Error& err) {
  ASSERT_TRUE(err) << name << ": expected a failure";
  for (const std::string& secret : kSecrets) {
    EXPECT_EQ(err.Message().find(secret), std::string::npos) << name << ": " << err.Message();
  }
}

TEST(RedactionTest, NoCredentialInAnyRequestError) {
  FakeApiServer server;
  server.SetHandler([&server](const httplib::Request& req, httplib::Response& res) {
    if (req.path == "/slow") {
      server.Hold(3s);
    }
    Reply(res, 401, StatusBody(401, "Unauthorized", "Unauthorized"));
  });
  TempDir dir;
  const std::string token_file = dir.Write("token", "FILE-TOKEN-S3CRET");
  struct Case {
    std::string name;
    std::function<void(RestConfig*)> set;
    std::string path = "/api";
  };
  const std::vector<Case> cases = {
      {"refused token", [](RestConfig* c) { c->bearer_token = "TOKEN-S3CRET"; }},
      {"refused basic",
       [](RestConfig* c) {
         c->username = "admin";
         c->password = "PASSWORD-S3CRET";
       }},
      {"refused token file", [&](RestConfig* c) { c->bearer_token_file = token_file; }},
      {"unreachable server",
       [](RestConfig* c) {
         c->host = "https://127.0.0.1:1";
         c->bearer_token = "TOKEN-S3CRET";
       }},
      {"timed out",
       [](RestConfig* c) {
         c->bearer_token = "TOKEN-S3CRET";
         c->timeout = 200ms;
       },
       "/slow"},
      {"broken client key",
       [](RestConfig* c) {
         c->cert_data = testing::TestPki::Get().client.cert;
         c->key_data = "-----BEGIN PRIVATE KEY-----\nKEY-S3CRET\n-----END PRIVATE KEY-----\n";
       }},
      {"proxy with password",
       [](RestConfig* c) {
         c->proxy_url = "http://user:PROXY-S3CRET@127.0.0.1:1";
         c->bearer_token = "TOKEN-S3CRET";
       }},
  };
  for (const Case& c : cases) {
    RestConfig config = ConfigFor(server, "");
    c.set(&config);
    auto client = Client::New(config);
    if (!client) {
      ExpectNoSecret(c.name, client.error());
      continue;
    }
    auto got = client->RawGet(Context::Background(), c.path, "application/json");
    ExpectNoSecret(c.name, got ? Error() : got.error());
  }
}

TEST(RedactionTest, NoCredentialInAnyConfigurationError) {
  TempDir dir;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"token list", "users:\n- name: u\n  user: {token: [TOKEN-S3CRET]}\n"},
      {"password map", "users:\n- name: u\n  user: {password: {PASSWORD-S3CRET: 1}}\n"},
      {"bad key data", "users:\n- name: u\n  user: {client-key-data: KEY-S3CRET!}\n"},
      {"duplicate",
       "users:\n- {name: u, user: {token: TOKEN-S3CRET}}\n- {name: u, user: {password: PASSWORD-S3CRET}}\n"},
      {"tab in YAML", "users:\n- name: u\n  user:\n\ttoken: TOKEN-S3CRET\n"},
  };
  for (const auto& [name, content] : files) {
    LoadingRules rules;
    rules.explicit_path = dir.Write(name, content);
    auto raw = LoadRawConfig(rules);
    ExpectNoSecret(name, raw ? Error() : raw.error());
  }
  // Usable files whose user entry cannot be used.
  const std::string path = dir.Write("config", R"(
clusters: [{name: c, cluster: {server: "https://user:PASSWORD-S3CRET@host"}}]
users:
- {name: both, user: {token: TOKEN-S3CRET, password: PASSWORD-S3CRET}}
- {name: oidc, user: {auth-provider: {name: oidc, config: {id-token: TOKEN-S3CRET}}}}
- {name: plain, user: {token: TOKEN-S3CRET}}
contexts:
- {name: both, context: {cluster: c, user: both}}
- {name: oidc, context: {cluster: c, user: oidc}}
- {name: plain, context: {cluster: c, user: plain}}
)");
  auto raw = LoadKubeconfigFile(path);
  ASSERT_TRUE(raw) << raw.error().Message();
  for (const std::string context : {"both", "oidc"}) {
    auto config = ClientConfigFor(*raw, context);
    ExpectNoSecret(context, config ? Error() : config.error());
  }
  auto plain = ClientConfigFor(*raw, "plain");
  ASSERT_TRUE(plain);
  plain->host = "https://user:PASSWORD-S3CRET@bad host";
  auto client = Client::New(*plain);
  ExpectNoSecret("server URL with password", client ? Error() : client.error());
}

}  // namespace
}  // namespace tessary::kube
