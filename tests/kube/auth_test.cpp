/*
 * Checks how credentials and TLS files get from a RestConfig into the requests a client sends, or
 * why they are refused. A FakeApiServer records what arrives, so a test can compare headers or
 * show that nothing was sent. Most tests are tables whose rows edit a fresh config through a
 * function; a client is then built from it and, where that works, makes a request. Bad input may
 * be reported by Client::New or by the first request, so several tables take the error from
 * whichever fails.
 */
#include "kube/auth.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "client_test_util.h"
#include "kube/file_util.h"
#include "kube/in_cluster.h"
#include "support/files.h"

namespace tessary::kube {
namespace {

using testing::Bg;
using testing::ConfigFor;
using testing::FakeApiServer;
using testing::MustClient;
using testing::TestPki;
using testsupport::TempDir;

TEST(AuthTest, PutsCredentialsIntoHeaders) {
  FakeApiServer server;
  server.AlwaysReply(200, {{"metadata", {{"name", "x"}}}});
  TempDir dir;
  // The spaces in front and the newline behind must not reach the header, which is expected to
  // read "Bearer from-file".
  const std::string token_file = dir.Write("token", "  from-file\n");
  struct Case {
    std::string name;
    std::function<void(RestConfig*)> set;
    std::string authorization;
  };
  const std::vector<Case> cases = {
      {"bearer token", [](RestConfig* c) { c->bearer_token = "tok"; }, "Bearer tok"},
      {"token file wins and is trimmed",
       [&](RestConfig* c) {
         // Both sources are set so that the row shows which one wins, not just that a token file
         // works.
         c->bearer_token = "tok";
         c->bearer_token_file = token_file;
       },
       "Bearer from-file"},
      {"basic",
       [](RestConfig* c) {
         // HTTP's Basic scheme joins the name and password with a colon and sends the result in
         // base64.
         c->username = "u";
         c->password = "p";
       },
       "Basic dTpw"},
      {"anonymous", [](RestConfig*) {}, ""},
  };
  for (const Case& c : cases) {
    // The empty second argument leaves out the default token, so the header shows nothing but what
    // the row sets; the anonymous row depends on this.
    RestConfig config = ConfigFor(server, "");
    c.set(&config);
    Client client = MustClient(config);
    auto ns = client.Namespaces().Get(Bg(), "x");
    ASSERT_TRUE(ns) << c.name << ": " << ns.error().Message();
    EXPECT_EQ(server.LastRequest().Header("Authorization"), c.authorization) << c.name;
  }
}

TEST(AuthTest, SendsImpersonationHeaders) {
  FakeApiServer server;
  server.AlwaysReply(200, nlohmann::json::object());
  RestConfig config = ConfigFor(server);
  config.impersonate = "jane";
  config.impersonate_uid = "u-1";
  // Two groups are needed to tell one header per group from a single header with the names joined.
  config.impersonate_groups = {"devs", "ops"};
  // The key becomes part of the header's name, so "scopes" is sent as Impersonate-Extra-scopes
  // with "view" as its value.
  config.impersonate_user_extra = {{"scopes", {"view"}}};
  Client client = MustClient(config);
  ASSERT_TRUE(client.RawGet(Bg(), "/version", "application/json"));
  const auto got = server.LastRequest();
  EXPECT_EQ(got.Header("Impersonate-User"), "jane");
  EXPECT_EQ(got.Header("Impersonate-Uid"), "u-1");
  EXPECT_EQ(got.headers.count("Impersonate-Group"), 2u);
  EXPECT_EQ(got.Header("Impersonate-Extra-scopes"), "view");
}

TEST(AuthTest, RotatedTokenFileIsUsedAtOnce) {
  FakeApiServer server;
  server.AlwaysReply(200, nlohmann::json::object());
  TempDir dir;
  const std::string path = dir.Write("token", "token-a");
  RestConfig config = ConfigFor(server, "");
  config.bearer_token_file = path;
  Client client = MustClient(config);
  // This first request gives the client a chance to keep token-a, so that the second one can show
  // it does not hold on to it.
  ASSERT_TRUE(client.RawGet(Bg(), "/version", "application/json"));
  EXPECT_EQ(server.LastRequest().Header("Authorization"), "Bearer token-a");
  // Same size, same inode, same second: only reading it again notices.
  dir.Write("token", "token-b");
  ASSERT_TRUE(client.RawGet(Bg(), "/version", "application/json"));
  EXPECT_EQ(server.LastRequest().Header("Authorization"), "Bearer token-b");

  ::unlink(path.c_str());
  // The client has read this file with success twice by now, yet a missing file fails the request;
  // it does not fall back on the last token it saw.
  auto gone = client.RawGet(Bg(), "/version", "application/json");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Message(), "read token file: open " + path + ": No such file or directory");
  // After trimming, a lone newline leaves nothing. That is reported as an error instead of being
  // sent as a Bearer header without a token.
  dir.Write("token", "\n");
  auto empty = client.RawGet(Bg(), "/version", "application/json");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "read token file: " + path + " is empty");
}

TEST(AuthTest, KubeconfigWithRelativeFilesReachesMutualTlsServer) {
  const TestPki& pki = TestPki::Get();
  FakeApiServer server(FakeApiServer::Tls::kMutual);
  server.AlwaysReply(200, {{"metadata", {{"name", "team-a"}}}, {"status", {{"phase", "Active"}}}});
  TempDir dir;
  dir.Write("kube/pki/ca.crt", pki.ca.cert);
  dir.Write("kube/pki/alice.crt", pki.client.cert);
  dir.Write("kube/pki/alice.key", pki.client.key);
  // The relative names are resolved against the folder of the kubeconfig, not the working
  // directory: pki/ca.crt in kube/config means kube/pki/ca.crt under the temporary folder.
  const std::string path =
      dir.Write("kube/config", "clusters:\n- name: c\n  cluster:\n    server: " + server.Url() +
                                   "\n    certificate-authority: pki/ca.crt\n"
                                   "users:\n- name: alice\n  user:\n"
                                   "    client-certificate: pki/alice.crt\n"
                                   "    client-key: pki/alice.key\n"
                                   "contexts:\n- {name: c, context: {cluster: c, user: alice}}\n"
                                   "current-context: c\n");
  LoadingRules rules;
  rules.explicit_path = path;
  auto config = DeferredLoad(rules, "");
  ASSERT_TRUE(config) << config.error().Message();
  Client client = MustClient(*config);
  auto ns = client.Namespaces().Get(Bg(), "team-a");
  ASSERT_TRUE(ns) << ns.error().Message();
  EXPECT_EQ(ns->phase, "Active");
  // The name comes from the certificate the server received, so it proves that the pair named in
  // the kubeconfig was loaded and presented.
  EXPECT_EQ(server.LastRequest().client_cn, "alice");
}

TEST(AuthTest, UnreadableFilesFailClientCreation) {
  FakeApiServer server;
  struct Case {
    std::string name;
    std::function<void(RestConfig*)> set;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"ca", [](RestConfig* c) { c->ca_data.clear(), c->ca_file = "/nonexistent/ca.crt"; },
       "read certificate authority: open /nonexistent/ca.crt: No such file or directory"},
      {"cert",
       [](RestConfig* c) {
         // The key is given inline so that the pair is complete and the missing file is what
         // fails. The text is no real key, but the read error is reported before that could
         // matter.
         c->cert_file = "/nonexistent/c.crt";
         c->key_data = "k";
       },
       "read client certificate: open /nonexistent/c.crt: No such file or directory"},
      {"key",
       [](RestConfig* c) {
         c->cert_data = "c";
         c->key_file = "/nonexistent/c.key";
       },
       "read client key: open /nonexistent/c.key: No such file or directory"},
  };
  for (const Case& c : cases) {
    RestConfig config = ConfigFor(server);
    c.set(&config);
    // New is called directly, not through MustClient, because here the failure is the expected
    // result.
    auto client = Client::New(config);
    ASSERT_FALSE(client) << c.name;
    EXPECT_EQ(client.error().Message(), c.want);
  }
}

// A token goes into a header; a line break in it would end that header and
// start one of the token's choosing. Such a token is refused, and nothing is sent.
TEST(AuthTest, TokensWithLineBreaksAreRefused) {
  FakeApiServer server;
  server.AlwaysReply(200, nlohmann::json::object());
  TempDir dir;
  // Trimming takes the newline off the end but leaves the line break in the middle, which is the
  // one that has to be caught.
  const std::string token_file = dir.Write("token", "tok\r\nImpersonate-User: admin\n");
  // The script prints the credential through '%s', so the shell's printf leaves the JSON escapes
  // \r and \n alone. They turn into a real line break when the client decodes the JSON, so the
  // check has to look at the decoded token. Mode 0755 lets the file be run as a command.
  const std::string plugin =
      dir.Write("plugin",
                "#!/bin/sh\nprintf '%s' "
                "'{\"apiVersion\":\"client.authentication.k8s.io/v1\",\"kind\":\"ExecCredential\","
                "\"status\":{\"token\":\"tok\\r\\nImpersonate-User: admin\"}}'\n",
                0755);
  struct Case {
    std::string name;
    std::function<void(RestConfig*)> set;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"kubeconfig", [](RestConfig* c) { c->bearer_token = "tok\r\nImpersonate-User: admin"; },
       "the kubeconfig's bearer token contains control characters"},
      {"token file", [&](RestConfig* c) { c->bearer_token_file = token_file; },
       "read token file: " + token_file + " contains control characters"},
      {"exec plugin",
       [&](RestConfig* c) {
         ExecConfig exec;
         exec.command = plugin;
         exec.api_version = "client.authentication.k8s.io/v1";
         exec.interactive_mode = "Never";
         c->exec = exec;
       },
       "getting credentials: the exec plugin's token contains control characters"},
      {"impersonation", [](RestConfig* c) { c->impersonate = "alice\r\nX-Evil: 1"; },
       "the Impersonate-User header contains a line break or NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestConfig config = ConfigFor(server, "");
    c.set(&config);
    auto client = Client::New(config);
    // The error is taken from New if that failed, otherwise from the first request, so a row need
    // not say at which of the two steps its token is refused.
    Error err = client ? client->Namespaces().Get(Bg(), "x").error() : client.error();
    ASSERT_TRUE(err);
    EXPECT_NE(err.Message().find(c.want), std::string::npos) << err.Message();
    // The message must describe the token without quoting it, since errors end up on screens and
    // in logs.
    EXPECT_EQ(err.Message().find("admin"), std::string::npos) << err.Message();
  }
  // Checked after the loop, so it covers the requests of every row at once.
  EXPECT_TRUE(server.Requests().empty());
}

// The API server reads at most 1 MiB of request headers: a longer token is
// refused by where it came from and its size, before any request, instead of
// running out of memory on the way.
TEST(AuthTest, TokensLongerThanTheServerAcceptsAreRefusedByName) {
  FakeApiServer server;
  server.AlwaysReply(200, nlohmann::json::object());
  TempDir dir;
  // 3 << 20 is 3145728 bytes, the size the messages must report. It is over the token limit but
  // under the 4 MiB limit for files, so the token check is the one that answers.
  const std::string huge(std::size_t{3} << 20, 'k');
  // The newline is trimmed before the size is taken: the message says 3145728, not 3145729.
  const std::string token_file = dir.Write("token", huge + "\n");
  // A token exactly at the limit, to show that the limit itself is still allowed.
  const std::string fits_file = dir.Write("fits", std::string(kMaxBearerTokenBytes, 'k'));
  struct Case {
    std::string name;
    std::function<void(RestConfig*)> set;
    std::string want;  // empty: the request is sent
  };
  const std::vector<Case> cases = {
      {"inline token", [&](RestConfig* c) { c->bearer_token = huge; },
       "bearer token from the kubeconfig's inline token is 3145728 bytes, more than the 1 MiB of request "
       "headers the API server accepts"},
      {"token file", [&](RestConfig* c) { c->bearer_token_file = token_file; },
       "bearer token from token file " + token_file + " is 3145728 bytes, more than the 1 MiB"},
      {"exactly 1 MiB is not refused here", [&](RestConfig* c) { c->bearer_token_file = fits_file; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestConfig config = ConfigFor(server, "");
    c.set(&config);
    auto client = Client::New(config);
    Error err = client ? client->Namespaces().Get(Bg(), "x").error() : client.error();
    // The request may still fail for another reason, as the other headers come on top of the
    // token. So this row just rules out the refusal by size.
    if (c.want.empty()) {
      EXPECT_TRUE(err.Message().find("bearer token from") == std::string::npos) << err.Message();
      continue;
    }
    ASSERT_TRUE(err);
    EXPECT_NE(err.Message().find(c.want), std::string::npos) << err.Message();
  }
}

// A certificate, key, CA or token path may name anything; only a regular file
// of a sane size is read, and a FIFO nobody writes to cannot hang the client.
TEST(AuthTest, OnlyRegularFilesOfBoundedSizeAreRead) {
  FakeApiServer server;
  server.AlwaysReply(200, nlohmann::json::object());
  TempDir dir;
  // Opening a FIFO for reading normally blocks until someone opens it for writing, so a plain open
  // would hang this test.
  const std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // One byte over the limit. As a token it is also over the token limit, but the expected error is
  // the file's, so the file is refused before its content is judged as a token.
  const std::string huge = dir.Write("huge", std::string(kMaxLocalFileBytes + 1, 'a'));
  struct Case {
    std::string name;
    std::function<void(RestConfig*)> set;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"fifo ca", [&](RestConfig* c) { c->ca_data.clear(), c->ca_file = fifo; },
       "read certificate authority: read " + fifo + ": not a regular file"},
      {"device cert",
       [](RestConfig* c) {
         // This device never reaches an end of file, so reading it to the end would go on until
         // memory ran out.
         c->cert_file = "/dev/zero";
         c->key_data = "k";
       },
       "read client certificate: read /dev/zero: not a regular file"},
      {"directory key",
       [&](RestConfig* c) {
         c->cert_data = "c";
         c->key_file = dir.path();
       },
       "read client key: read " + dir.path() + ": Is a directory"},
      {"huge token", [&](RestConfig* c) { c->bearer_token_file = huge; },
       "read token file: read " + huge + ": larger than 4 MiB"},
      {"fifo token", [&](RestConfig* c) { c->bearer_token_file = fifo; },
       "read token file: read " + fifo + ": not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestConfig config = ConfigFor(server);
    c.set(&config);
    auto client = Client::New(config);
    Error err = client ? client->Namespaces().Get(Bg(), "x").error() : client.error();
    ASSERT_TRUE(err);
    // The whole message is compared, because it has to name both the role of the file and its path
    // for the user to find the wrong setting.
    EXPECT_EQ(err.Message(), c.want);
  }
  EXPECT_TRUE(server.Requests().empty());
}

}  // namespace
}  // namespace tessary::kube
