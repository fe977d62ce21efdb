/*
 * Drives ExecAuthenticator with a fake process runner and, where expiry matters, a clock the test
 * sets, so no process is started and no test waits. A test gives the runner its answer, builds an
 * authenticator from Plugin(), calls Get or Refresh, and then reads the recorded specs to see how
 * often the plugin ran and what it was given. Errors surface at two points: a bad configuration is
 * refused by New, while bad plugin output or an unusable terminal is reported by Get.
 */
#include "kube/exec_authenticator.h"

#include <gtest/gtest.h>

#include <mutex>

#include "core/base64.h"
#include "core/format.h"

namespace tessary::kube {
namespace {

using namespace std::chrono_literals;

// Answers plugin runs from the test and remembers each run's spec.
class FakeRunner : public ProcessRunner {
 public:
  // Must be set before the first run, since calling an empty std::function throws. Tests that
  // expect no run may leave it unset.
  std::function<Expected<ProcessResult>(const ProcessSpec&)> answer;
  bool terminal = false;

  // The spec is recorded before the answer is produced, so failed runs count too. The answer is
  // called with the lock held and must not call runs() or EnvOf(), which would deadlock on the
  // same mutex. The method is const, hence the mutable members.
  Expected<ProcessResult> Run(const Context&, const ProcessSpec& spec) const override {
    std::lock_guard<std::mutex> lock(mu_);
    runs_.push_back(spec);
    return answer(spec);
  }
  bool StdinIsTerminal() const override { return terminal; }

  // Returns a copy taken under the lock, so the caller can read it while further runs are
  // recorded.
  std::vector<ProcessSpec> runs() const {
    std::lock_guard<std::mutex> lock(mu_);
    return runs_;
  }
  // Gives the first value set under that name, or an empty string if there is none, so an unset
  // variable looks the same as one set to nothing. A run index that has not happened yet throws
  // from at().
  std::string EnvOf(size_t run, const std::string& name) const {
    // The copy needs a name: looping directly over runs().at(run).env would leave the loop with a
    // reference into a destroyed temporary.
    const std::vector<ProcessSpec> all = runs();
    for (const auto& [k, v] : all.at(run).env) {
      if (k == name) return v;
    }
    return "";
  }

 private:
  mutable std::mutex mu_;
  mutable std::vector<ProcessSpec> runs_;
};

ProcessResult Output(const std::string& out, int exit_code = 0, const std::string& err = "") {
  ProcessResult r;
  r.out = out;
  r.exit_code = exit_code;
  r.err = err;
  return r;
}

// Both arguments are pasted in without escaping, so status must already be JSON text, for example
// {"token":"t"}.
std::string Credential(const std::string& version, const std::string& status) {
  return R"({"apiVersion":")" + version + R"(","kind":"ExecCredential","status":)" + status + "}";
}

// The defaults form a valid configuration. Version v1 requires an interactive mode, so a caller
// that passes an empty mode must use v1beta1 or expect New to fail.
ExecConfig Plugin(std::string version = std::string(kExecV1), std::string mode = "Never") {
  ExecConfig c;
  c.command = "get-token";
  c.args = {"--cluster", "prod"};
  c.env = {{"PROFILE", "prod"}};
  c.api_version = std::move(version);
  c.interactive_mode = std::move(mode);
  return c;
}

// The authenticator reads this through a lambda that captures it by reference, so changing now
// moves its time at once.
struct Clock {
  Time now = *ParseRFC3339("2025-03-01T09:00:00Z");
};

TEST(ExecAuthenticatorTest, CachesUntilExpiryAndRefreshesOnce) {
  auto runner = std::make_shared<FakeRunner>();
  int n = 0;
  Clock clock;
  // Tokens are numbered by run, which lets the checks below tell which run a credential came from.
  // Each one expires ten minutes after the clock's time at that run, so t1, issued at 09:00, lasts
  // until 09:10.
  runner->answer = [&](const ProcessSpec&) {
    ++n;
    return Output(Credential(std::string(kExecV1), R"({"token":"t)" + std::to_string(n) +
                                                       R"(","expirationTimestamp":")" +
                                                       FormatRFC3339Seconds(clock.now + 10min) + R"("})"));
  };
  auto auth = ExecAuthenticator::New(Plugin(), std::nullopt, {runner, [&] { return clock.now; }, false, 60s});
  ASSERT_TRUE(auth) << auth.error().Message();
  const Context ctx = Context::Background();

  auto first = (*auth)->Get(ctx);
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_EQ((*first)->token, "t1");
  // It is now 09:09, one minute before t1 expires, so the cached credential must still be served.
  clock.now += 9min;
  EXPECT_EQ((*(*auth)->Get(ctx))->token, "t1");
  EXPECT_EQ(runner->runs().size(), 1u);

  clock.now += 2min;  // past expirationTimestamp
  // At 09:11 t1 has expired, so this Get runs the plugin and receives t2, valid until 09:21.
  auto second = (*auth)->Get(ctx);
  EXPECT_EQ((*second)->token, "t2");

  // A 401 for an old credential that was already replaced runs nothing.
  EXPECT_FALSE((*auth)->Refresh(ctx, *first));
  // Refresh is given the credential that was refused, not just told to refresh. The first one is
  // no longer current, so the count stays at 2.
  EXPECT_EQ(runner->runs().size(), 2u);
  // A 401 for the current one runs the plugin again.
  EXPECT_FALSE((*auth)->Refresh(ctx, *second));
  // The clock still says 09:11 and t2 would be good until 09:21, so t3 can come only from the
  // refresh and not from expiry. This Get must serve it without a run of its own, which keeps the
  // total at 3.
  EXPECT_EQ((*(*auth)->Get(ctx))->token, "t3");
  EXPECT_EQ(runner->runs().size(), 3u);

  // Command, arguments and environment reach the plugin.
  const ProcessSpec spec = runner->runs()[0];
  EXPECT_EQ(spec.command, "get-token");
  EXPECT_EQ(spec.args, (std::vector<std::string>{"--cluster", "prod"}));
  EXPECT_EQ(runner->EnvOf(0, "PROFILE"), "prod");
  EXPECT_EQ(spec.timeout, 60s);
}

TEST(ExecAuthenticatorTest, CredentialWithoutExpiryIsKept) {
  auto runner = std::make_shared<FakeRunner>();
  runner->answer = [](const ProcessSpec&) {
    return Output(Credential(std::string(kExecV1Beta1), R"({"token":"forever"})"));
  };
  // An empty interactive mode is accepted for v1beta1, whereas v1 refuses it.
  auto auth = ExecAuthenticator::New(Plugin(std::string(kExecV1Beta1), ""), std::nullopt, {runner});
  ASSERT_TRUE(auth) << auth.error().Message();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ((*(*auth)->Get(Context::Background()))->token, "forever");
  }
  EXPECT_EQ(runner->runs().size(), 1u);
}

TEST(ExecAuthenticatorTest, ExecInfoCarriesClusterOnlyWhenAsked) {
  auto runner = std::make_shared<FakeRunner>();
  runner->answer = [](const ProcessSpec&) {
    return Output(Credential(std::string(kExecV1), R"({"token":"t"})"));
  };
  ExecClusterInfo cluster;
  cluster.server = "https://eks.example";
  cluster.tls_server_name = "api.eks";
  // Given here as raw text; the expected JSON below holds it in base64.
  cluster.certificate_authority_data = "PEM";
  cluster.proxy_url = "http://proxy:3128";
  cluster.config = Json{{"audience", "sts"}};

  // Two things are needed for the plugin to see the cluster: the cluster passed to New and this
  // flag in the configuration.
  ExecConfig with = Plugin();
  with.provide_cluster_info = true;
  auto provided = ExecAuthenticator::New(with, cluster, {runner});
  ASSERT_TRUE(provided);
  ASSERT_TRUE((*provided)->Get(Context::Background()));
  // Both sides are parsed before they are compared, so key order and spacing do not matter. The
  // config object has to arrive as nested JSON, not as a string.
  EXPECT_EQ(Json::parse(runner->EnvOf(0, "KUBERNETES_EXEC_INFO")), Json::parse(R"({
    "apiVersion": "client.authentication.k8s.io/v1", "kind": "ExecCredential",
    "spec": {"interactive": false, "cluster": {"server": "https://eks.example", "tls-server-name": "api.eks",
      "certificate-authority-data": ")" + Base64Encode("PEM") + R"(", "proxy-url": "http://proxy:3128",
      "config": {"audience": "sts"}}}})"));

  // The cluster is passed again but the flag is off, so the plugin must not be told about it. The
  // runner is shared with the first half, which makes this run index 1.
  auto withheld = ExecAuthenticator::New(Plugin(), cluster, {runner});
  ASSERT_TRUE(withheld);
  ASSERT_TRUE((*withheld)->Get(Context::Background()));
  EXPECT_EQ(Json::parse(runner->EnvOf(1, "KUBERNETES_EXEC_INFO")),
            Json::parse(R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential",
                            "spec":{"interactive":false}})"));
}

TEST(ExecAuthenticatorTest, InteractiveModes) {
  struct Case {
    std::string mode;
    bool terminal;
    bool stdin_unavailable;
    std::string want;  // "true", "false" or the error
  };
  // IfAvailable falls back to a non-interactive run when there is no terminal or standard input is
  // unavailable; Always turns the same conditions into errors, and Never ignores the terminal.
  const std::vector<Case> cases = {
      {"Never", true, false, "false"},
      {"IfAvailable", true, false, "true"},
      {"IfAvailable", false, false, "false"},
      {"IfAvailable", true, true, "false"},
      {"Always", true, false, "true"},
      {"Always", false, false,
       "exec plugin cannot support interactive mode: standard input is not a terminal"},
      {"Always", true, true, "exec plugin cannot support interactive mode: standard input is unavailable"},
  };
  for (const Case& c : cases) {
    auto runner = std::make_shared<FakeRunner>();
    runner->terminal = c.terminal;
    runner->answer = [](const ProcessSpec&) {
      return Output(Credential(std::string(kExecV1), R"({"token":"t"})"));
    };
    // The clock is passed as an empty function just to reach the third field. The credential has
    // no expiry, so the time does not matter here.
    auto auth = ExecAuthenticator::New(Plugin(std::string(kExecV1), c.mode), std::nullopt,
                                       {runner, nullptr, c.stdin_unavailable});
    // Even a mode that cannot be met is accepted at construction; the terminal is judged when a
    // credential is asked for.
    ASSERT_TRUE(auth) << c.mode;
    auto cred = (*auth)->Get(Context::Background());
    const std::string label =
        c.mode + (c.terminal ? " terminal" : "") + (c.stdin_unavailable ? " unavailable" : "");
    // The expected value has two uses: "true" and "false" give the interactive flag, and other
    // text is the error message.
    if (c.want == "true" || c.want == "false") {
      ASSERT_TRUE(cred) << label << ": " << cred.error().Message();
      const bool interactive = c.want == "true";
      // The flag travels twice, in the process spec and in the JSON the plugin reads, and the two
      // must agree.
      EXPECT_EQ(runner->runs()[0].interactive, interactive) << label;
      EXPECT_EQ(Json::parse(runner->EnvOf(0, "KUBERNETES_EXEC_INFO"))["spec"]["interactive"], interactive)
          << label;
    } else {
      ASSERT_FALSE(cred) << label;
      EXPECT_EQ(cred.error().Message(), c.want) << label;
      // The mode is checked before the plugin starts, so a refused mode leaves no recorded run.
      EXPECT_TRUE(runner->runs().empty()) << label;
    }
  }
}

TEST(ExecAuthenticatorTest, RefusesBadConfiguration) {
  struct Case {
    ExecConfig config;
    std::string want;
  };
  const std::vector<Case> cases = {
      {Plugin("client.authentication.k8s.io/v1alpha1"),
       "exec plugin: invalid apiVersion \"client.authentication.k8s.io/v1alpha1\""},
      {Plugin(std::string(kExecV1), ""),
       "exec plugin: interactiveMode must be specified for client.authentication.k8s.io/v1"},
      {Plugin(std::string(kExecV1), "Sometimes"), "exec plugin: unknown interactiveMode \"Sometimes\""},
  };
  for (const Case& c : cases) {
    // The runner has no answer set, as New must fail without running the plugin.
    auto auth = ExecAuthenticator::New(c.config, std::nullopt, {std::make_shared<FakeRunner>()});
    ASSERT_FALSE(auth);
    EXPECT_EQ(auth.error().Message(), c.want);
  }
}

TEST(ExecAuthenticatorTest, RefusesBadPluginOutputWithoutQuotingIt) {
  const std::string v1(kExecV1);
  struct Case {
    std::string name;
    Expected<ProcessResult> result;
    std::string want;
  };
  // SECRET stands wherever the output could hold a credential. The expected texts are prefixes,
  // which lets the truncated JSON case end before the byte offset.
  const std::vector<Case> cases = {
      {"truncated JSON",
       Output(R"({"apiVersion":"client.authentication.k8s.io/v1","status":{"token":"SECRET)"),
       "decoding stdout: invalid JSON at byte "},
      {"other version", Output(Credential(std::string(kExecV1Beta1), R"({"token":"SECRET"})")),
       "exec plugin is configured to use API version client.authentication.k8s.io/v1, plugin returned "
       "version "
       "client.authentication.k8s.io/v1beta1"},
      {"wrong kind",
       Output(
           R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"Other","status":{"token":"SECRET"}})"),
       "decoding stdout: kind \"Other\" is not ExecCredential"},
      {"no status", Output(R"({"apiVersion":"client.authentication.k8s.io/v1","kind":"ExecCredential"})"),
       "exec plugin didn't return a status field"},
      {"empty status", Output(Credential(v1, "{}")), "exec plugin didn't return a token or cert/key pair"},
      {"cert without key", Output(Credential(v1, R"({"clientCertificateData":"SECRET"})")),
       "exec plugin returned only certificate or key, not both"},
      {"bad expiry", Output(Credential(v1, R"({"token":"SECRET","expirationTimestamp":"tomorrow"})")),
       "decoding stdout: status.expirationTimestamp: expected an RFC 3339 time"},
      {"token of wrong type", Output(Credential(v1, R"({"token":["SECRET"]})")),
       "decoding stdout: status.token: expected a string"},
      {"exit code", Output(R"({"status":{"token":"SECRET"}})", 3, "session expired, run login\n"),
       "exec: executable get-token failed with exit code 3: session expired, run login"},
      {"killed",
       [] {
         // A killed process has both an exit code of -1 and a signal, and the message must report
         // the signal.
         ProcessResult r = Output("SECRET", -1);
         r.signal = 9;
         return r;
       }(),
       "exec: executable get-token was terminated by signal 9"},
      {"not found", Expected<ProcessResult>(Errorf("%w", ExecutableNotFoundError())),
       "exec: executable get-token not found\n\nIt looks like you are trying to use a client-go credential "
       "plugin "
       "that is not installed.\n\nTo learn more about this feature, consult the documentation available "
       "at:\n      "
       "https://kubernetes.io/docs/reference/access-authn-authz/authentication/"
       "#client-go-credential-plugins\n\n"
       "brew install get-token"},
  };
  for (const Case& c : cases) {
    auto runner = std::make_shared<FakeRunner>();
    runner->answer = [&c](const ProcessSpec&) { return c.result; };
    ExecConfig config = Plugin();
    // Set for all cases, and expected at the end of the message for an executable that is not
    // found.
    config.install_hint = "brew install get-token";
    auto auth = ExecAuthenticator::New(config, std::nullopt, {runner});
    ASSERT_TRUE(auth);
    auto cred = (*auth)->Get(Context::Background());
    ASSERT_FALSE(cred) << c.name;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(cred.error().Message().rfind(c.want, 0), 0u) << c.name << ": " << cred.error().Message();
    // Standard output may carry a live token even when it cannot be parsed, so errors may describe
    // it but not quote it. Standard error is quoted, as the exit code case shows.
    EXPECT_EQ(cred.error().Message().find("SECRET"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace tessary::kube
