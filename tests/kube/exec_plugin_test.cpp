/*
 * Runs credential plugins as shell scripts and sends the client's requests to a fake API server,
 * covering the path from process start to the Authorization header or client certificate. The
 * scripts leave traces in a temporary directory, and the tests compare those with the requests the
 * server recorded. This shows how many plugin runs and requests one call causes, and that a failed
 * plugin run causes no request at all. Time limits and cancellation are tested with scripts that
 * sleep far longer than the test allows.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "client_test_util.h"
#include "core/base64.h"
#include "support/files.h"

namespace tessary::kube {
namespace {

using namespace std::chrono_literals;
using testing::FakeApiServer;
using testing::MustClient;
using testing::Reply;
using testing::StatusBody;
using testing::TestPki;
using testsupport::TempDir;

// A credential plugin: counts its runs, records what it was given, and hands
// out exec-token-<run> in the API version named by $VERSION.
constexpr const char* kPlugin = R"(#!/bin/sh
n=$(cat "$DIR/count" 2>/dev/null || echo 0)
n=$((n + 1))
echo "$n" > "$DIR/count"
printf '%s' "$KUBERNETES_EXEC_INFO" > "$DIR/info.json"
echo "$@" > "$DIR/args"
printf '{"apiVersion":"%s","kind":"ExecCredential","status":{"token":"exec-token-%s"}}\n' "$VERSION" "$n"
)";

// An empty text means that the plugin has not run, and std::stoi would throw on it.
int Runs(const TempDir& dir) {
  const std::string text = testsupport::ReadFile(dir.path() + "/count");
  return text.empty() ? 0 : std::stoi(text);
}

// Points a client at the server with the given plugin as its source of credentials.
RestConfig ExecConfigFor(const FakeApiServer& server, const TempDir& dir, const std::string& command,
                         const std::string& version = "client.authentication.k8s.io/v1") {
  RestConfig config;
  config.host = server.Url();
  config.ca_data = TestPki::Get().ca.cert;
  ExecConfig exec;
  exec.command = command;
  exec.args = {"token", "--cluster=prod"};
  // The script finds its directory and the version to answer with through these two variables, so
  // a test with its own directory gets its own run count.
  exec.env = {{"DIR", dir.path()}, {"VERSION", version}};
  exec.api_version = version;
  // Version v1 requires a mode and v1beta1 does not, so the empty mode covers the default as well.
  exec.interactive_mode = version == "client.authentication.k8s.io/v1" ? "Never" : "";
  exec.provide_cluster_info = true;
  config.exec = exec;
  return config;
}

// Declares standard input unavailable, so the expected "interactive": false does not depend on
// whether the tests are started from a terminal. This matters for v1beta1, where no mode is set.
ClientOptions NoTerminal() {
  ClientOptions options;
  options.exec_stdin_unavailable = true;
  return options;
}

TEST(ExecPluginTest, RealPluginInBothApiVersions) {
  for (const std::string version :
       {"client.authentication.k8s.io/v1", "client.authentication.k8s.io/v1beta1"}) {
    // A new server and directory for each version, so the run count starts from zero again.
    FakeApiServer server;
    server.AlwaysReply(200, {{"metadata", {{"name", "default"}}}});
    TempDir dir;
    const std::string plugin = dir.Write("bin/plugin", kPlugin, 0755);
    Client client = MustClient(ExecConfigFor(server, dir, plugin, version), NoTerminal());
    for (int i = 0; i < 3; ++i) {
      auto ns = client.Namespaces().Get(Context::Background(), "default");
      ASSERT_TRUE(ns) << version << ": " << ns.error().Message();
    }
    // This is the header of the third request, and it still carries the token of the first run.
    EXPECT_EQ(server.LastRequest().Header("Authorization"), "Bearer exec-token-1") << version;
    EXPECT_EQ(Runs(dir), 1) << version << ": a credential without expiry is reused";
    EXPECT_EQ(testsupport::ReadFile(dir.path() + "/args"), "token --cluster=prod\n");
    const Json info = Json::parse(testsupport::ReadFile(dir.path() + "/info.json"));
    EXPECT_EQ(info["apiVersion"], version);
    EXPECT_EQ(info["kind"], "ExecCredential");
    EXPECT_EQ(info["spec"]["interactive"], false);
    EXPECT_EQ(info["spec"]["cluster"]["server"], server.Url());
    // The configuration holds the CA as PEM text, while the plugin receives it in base64.
    EXPECT_EQ(info["spec"]["cluster"]["certificate-authority-data"], Base64Encode(TestPki::Get().ca.cert));
  }
}

TEST(ExecPluginTest, ConcurrentRequestsShareOnePluginRun) {
  FakeApiServer server;
  server.AlwaysReply(200, {{"metadata", {{"name", "default"}}}});
  TempDir dir;
  // Puts a delay into the common script. The first newline of kPlugin is at index 9, so adding 10
  // skips its "#!/bin/sh" line, and a new one followed by the sleep takes its place. The sleep
  // holds the first run open for 0.2 seconds, giving the other threads time to ask for a
  // credential while none is cached yet.
  const std::string plugin = dir.Write(
      "plugin", std::string("#!/bin/sh\nsleep 0.2\n") + (kPlugin + std::string(kPlugin).find('\n') + 1),
      0755);
  Client client = MustClient(ExecConfigFor(server, dir, plugin));
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 5; ++i) {
        if (client.Namespaces().Get(Context::Background(), "default")) {
          ++ok;
        }
      }
    });
  }
  // The threads use the client and the counter by reference, so they must end before either is
  // read or destroyed.
  for (auto& t : threads) {
    t.join();
  }
  // Six threads with five requests each make 30. The server must have seen exactly 30 as well, so
  // no request was repeated.
  EXPECT_EQ(ok.load(), 30);
  EXPECT_EQ(Runs(dir), 1);
  EXPECT_EQ(server.Requests().size(), 30u);
}

TEST(ExecPluginTest, UnauthorizedRunsThePluginAgainAndRetriesOnce) {
  FakeApiServer server;
  // Accepts the token of the second run only, so the first request is bound to fail with the
  // cached exec-token-1.
  server.SetHandler([](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization") == "Bearer exec-token-2") {
      Reply(res, 200, {{"metadata", {{"name", "default"}}}});
    } else {
      Reply(res, 401, StatusBody(401, "Unauthorized", "Unauthorized"));
    }
  });
  TempDir dir;
  const std::string plugin = dir.Write("plugin", kPlugin, 0755);
  Client client = MustClient(ExecConfigFor(server, dir, plugin));
  auto ns = client.Namespaces().Get(Context::Background(), "default");
  ASSERT_TRUE(ns) << ns.error().Message();
  EXPECT_EQ(Runs(dir), 2);
  // One call made both requests: exec-token-1 was answered with 401, and exec-token-2 with 200.
  EXPECT_EQ(server.Requests().size(), 2u);
  // The new credential is kept for the next request.
  ASSERT_TRUE(client.Namespaces().Get(Context::Background(), "default"));
  EXPECT_EQ(Runs(dir), 2);

  // A server that refuses every credential gets one retry, not a loop.
  server.AlwaysReply(401, StatusBody(401, "Unauthorized", "Unauthorized"));
  // Three requests have been made so far. This call sends the fourth with exec-token-2, gets a
  // 401, runs the plugin a third time, sends the fifth with exec-token-3, and then returns the
  // second 401 to the caller.
  auto refused = client.Namespaces().Get(Context::Background(), "default");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(IsUnauthorized(refused.error()));
  EXPECT_EQ(refused.error().Message(), "Unauthorized");
  EXPECT_EQ(Runs(dir), 3);
  EXPECT_EQ(server.Requests().size(), 5u);
}

TEST(ExecPluginTest, PluginClientCertificate) {
  const TestPki& pki = TestPki::Get();
  // The server asks for a client certificate, so it can report the common name that the client
  // presented.
  FakeApiServer server(FakeApiServer::Tls::kMutual);
  server.AlwaysReply(200, {{"metadata", {{"name", "default"}}}});
  TempDir dir;
  const Json credential = {
      {"apiVersion", "client.authentication.k8s.io/v1"},
      {"kind", "ExecCredential"},
      {"status", {{"clientCertificateData", pki.client.cert}, {"clientKeyData", pki.client.key}}}};
  // The credential goes into a file that the script prints, which avoids quoting JSON with PEM
  // text inside a shell command.
  dir.Write("cred.json", credential.dump());
  const std::string plugin = dir.Write("plugin", "#!/bin/sh\ncat \"$DIR/cred.json\"\n", 0755);
  Client client = MustClient(ExecConfigFor(server, dir, plugin));
  auto ns = client.Namespaces().Get(Context::Background(), "default");
  ASSERT_TRUE(ns) << ns.error().Message();
  EXPECT_EQ(server.LastRequest().client_cn, "alice");
  // The plugin returned no token, so no Authorization header may be sent.
  EXPECT_EQ(server.LastRequest().Header("Authorization"), "");
}

TEST(ExecPluginTest, FailuresNameThePluginButNotItsOutput) {
  FakeApiServer server;
  // The server would answer any request with success, so the failures below can come only from the
  // plugin.
  server.AlwaysReply(200, Json::object());
  TempDir dir;
  struct Case {
    std::string name;
    std::string script;
    std::string want;  // after "getting credentials: "
    ErrorKind kind;
  };
  // The expected messages need the paths before the scripts exist. The last parts must equal the
  // case names, since the loop writes each script under its name.
  const std::string exit_plugin = dir.path() + "/exit";
  const std::string slow_plugin = dir.path() + "/slow";
  const std::vector<Case> cases = {
      {"exit",
       "#!/bin/sh\necho '{\"status\":{\"token\":\"leaked-token\"}}'\necho 'login expired' >&2\nexit 1\n",
       "exec: executable " + exit_plugin + " failed with exit code 1: login expired", ErrorKind::kUnknown},
      {"slow", "#!/bin/sh\necho leaked-token\nsleep 5\n",
       "exec: executable " + slow_plugin + " did not finish within 300ms", ErrorKind::kTimeout},
  };
  for (const Case& c : cases) {
    const std::string plugin = dir.Write(c.name, c.script, 0755);
    ClientOptions options;
    // Applies to both cases: the exit script ends well within it, and the slow one sleeps for 5
    // seconds.
    options.exec_timeout = 300ms;
    Client client = MustClient(ExecConfigFor(server, dir, plugin), options);
    auto got = client.RawGet(Context::Background(), "/version", "application/json");
    ASSERT_FALSE(got) << c.name;
    // Compared in full, so the newline that echo adds after "login expired" must have been
    // trimmed.
    EXPECT_EQ(got.error().Message(), "getting credentials: " + c.want) << c.name;
    // Callers can tell a time-out from a plugin that failed by itself through the kind, without
    // reading the message.
    EXPECT_EQ(got.error().Kind(), c.kind) << c.name;
    EXPECT_EQ(got.error().Message().find("leaked-token"), std::string::npos);
  }
  // Without a credential the client must not send the request at all, not even unauthenticated.
  EXPECT_TRUE(server.Requests().empty());
}

TEST(ExecPluginTest, CancellationStopsAPluginRun) {
  FakeApiServer server;
  TempDir dir;
  // The plugin says it runs before it waits, and is cancelled only then.
  const std::string plugin = dir.Write("plugin", "#!/bin/sh\n: > \"$0.started\"\nsleep 10\n", 0755);
  Client client = MustClient(ExecConfigFor(server, dir, plugin));
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // The script creates a file named after its own path with .started added, and this thread waits
  // for it. The init capture copies cancel, because a lambda cannot portably capture a structured
  // binding by name before C++20.
  std::thread canceller([cancel = cancel, started = plugin + ".started"] {
    // Bounds the wait, so a plugin that fails to start gives a failed expectation and not a hang.
    // cancel() is called in that case too, to release the request on the main thread.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(std::filesystem::exists(started)) << "the plugin never ran";
    cancel();
  });
  auto got = client.RawGet(ctx, "/version", "application/json");
  // Must come before the ASSERT lines: they return from the test on failure, and destroying a
  // thread that is still joinable ends the whole program.
  canceller.join();
  ASSERT_FALSE(got);
  EXPECT_TRUE(IsCanceled(got.error()));
  EXPECT_EQ(got.error().Message(), "getting credentials: context canceled");
}

// The whole run, output and exit, is bounded by the plugin time-out, the
// request time-out and cancellation. A plugin that closes its output and then
// lingers is killed; one that exits only after its time has run out fails,
// even though it printed a good credential.
TEST(ExecPluginTest, APluginThatClosesItsOutputStillHasADeadline) {
  FakeApiServer server;
  server.AlwaysReply(200, Json::object());
  TempDir dir;
  const std::string credential =
      R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential","status":{"token":"t"}})";
  // Closing both streams gives the reader end-of-file at once while the process lives on, so
  // waiting for the end of output alone would not bound the run.
  const std::string lingers = dir.Write("lingers", "#!/bin/sh\nexec >&- 2>&-\nsleep 20\n", 0755);
  // Prints a complete credential and exits with 0, but only after 0.8 seconds, past the 300ms
  // limit. The credential contains no single quotes, so it can stand between them in the script.
  const std::string late = dir.Write(
      "late", "#!/bin/sh\nprintf '%s' '" + credential + "'\nexec >&- 2>&-\nsleep 0.8\nexit 0\n", 0755);
  struct Case {
    std::string name;
    std::string plugin;
    std::chrono::milliseconds exec_timeout;
    std::chrono::milliseconds request_timeout;
    bool cancel;
    std::string want;
  };
  // In the time-out cases one limit is 300ms and the other 30s, which shows that the shorter one
  // ends the run and is the one named in the message. In the last case both are 30s, so
  // cancellation after 300ms has to be what ends it.
  const std::vector<Case> cases = {
      {"lingers", lingers, 300ms, 30s, false,
       "getting credentials: exec: executable " + lingers + " did not finish within 300ms"},
      {"exits late", late, 300ms, 30s, false,
       "getting credentials: exec: executable " + late + " did not finish within 300ms"},
      {"request time-out", lingers, 30s, 300ms, false,
       "getting credentials: exec: executable " + lingers + " did not finish within 300ms"},
      {"cancelled", lingers, 30s, 30s, true, "getting credentials: context canceled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClientOptions options;
    options.exec_timeout = c.exec_timeout;
    RestConfig config = ExecConfigFor(server, dir, c.plugin);
    config.timeout = c.request_timeout;
    Client client = MustClient(config, options);
    auto [ctx, cancel] = Context::WithCancel(Context::Background());
    // Started for all cases to keep the loop uniform, though it cancels in one of them. It refers
    // to the loop's case and is joined before the next one begins.
    std::thread canceller([cancel = cancel, &c] {
      std::this_thread::sleep_for(300ms);
      if (c.cancel) {
        cancel();
      }
    });
    auto got = client.RawGet(ctx, "/version", "application/json");
    canceller.join();
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().Message(), c.want);
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST(ExecPluginTest, MissingOrUnrunnableCommand) {
  FakeApiServer server;
  TempDir dir;
  // The file exists but has no execute permission, so the failure must be reported as one of
  // starting it and not as an executable that was not found.
  const std::string not_executable = dir.Write("plain", "#!/bin/sh\n", 0644);
  struct Case {
    std::string command;
    std::string want;
  };
  // Covers an absolute path with no file behind it, a bare command name, and a file that cannot be
  // executed. The first two lead to the same "not found" message, which repeats the command as it
  // was configured.
  const std::vector<Case> cases = {
      {dir.path() + "/absent",
       "getting credentials: exec: executable " + dir.path() +
           "/absent not found\n\nIt looks like you are trying to use a client-go credential "
           "plugin that is not installed."},
      {"tessary-no-such-plugin", "getting credentials: exec: executable tessary-no-such-plugin not found"},
      {not_executable, "getting credentials: exec: cannot start " + not_executable + ": Permission denied"},
  };
  for (const Case& c : cases) {
    Client client = MustClient(ExecConfigFor(server, dir, c.command));
    auto got = client.RawGet(Context::Background(), "/version", "application/json");
    ASSERT_FALSE(got) << c.command;
    // A prefix is compared because the "not found" message goes on with help text.
    EXPECT_EQ(got.error().Message().rfind(c.want, 0), 0u) << got.error().Message();
  }
}

}  // namespace
}  // namespace tessary::kube
