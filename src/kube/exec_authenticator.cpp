/*
 * Runs an external credential plugin and hands its result to concurrent callers. New validates the
 * settings, and Shared adds a process-wide map so equal settings yield the same object. Get
 * returns the cached credential or runs the plugin, and Refresh replaces one the server has
 * refused. Both hold the instance mutex during the run, so waiting callers find the new credential
 * instead of starting a second process. Functions with the Locked suffix expect that mutex to be
 * held already.
 */
#include "kube/exec_authenticator.h"

#include <map>

#include "core/escape.h"
#include "core/format.h"

namespace tessary::kube {
namespace {

constexpr std::string_view kInstallHelp =
    "\n\nIt looks like you are trying to use a client-go credential plugin that is not installed.\n\n"
    "To learn more about this feature, consult the documentation available at:\n"
    "      "
    "https://kubernetes.io/docs/reference/access-authn-authz/authentication/#client-go-credential-plugins";

// At most this much of a failed plugin's standard error is shown.
constexpr size_t kMaxStderr = 1024;

// Cuts from the front, so the end of a long message is what remains.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.size() > kMaxStderr) {
    // For 3000 bytes the cut starts at 1976. UTF-8 continuation bytes have 10 as their top bits,
    // so the loop moves on to the start of the next character.
    size_t cut = text.size() - kMaxStderr;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
      ++cut;  // not inside a character
    }
    text = "…" + text.substr(cut);
  }
  // The plugin's words, not ours: they may not add lines or steer the terminal.
  return EscapeControls(text);
}

std::string CacheKey(const ExecConfig& c, const std::optional<ExecClusterInfo>& cluster,
                     const ExecAuthOptions& o) {
  // The runner is identified by its address. A cached authenticator holds its runner, so that
  // address cannot be reused by another one while the entry exists.
  Json key = {{"command", c.command},
              {"args", c.args},
              {"apiVersion", c.api_version},
              {"interactiveMode", c.interactive_mode},
              {"provideClusterInfo", c.provide_cluster_info},
              {"stdinUnavailable", o.stdin_unavailable},
              {"timeout", o.timeout.count()},
              {"runner", reinterpret_cast<uintptr_t>(o.runner.get())},
              {"clock", o.now ? 1 : 0}};
  for (const auto& e : c.env) {
    key["env"].push_back({e.name, e.value});
  }
  if (cluster) {
    // The interactive flag is fixed here because only the cluster part should distinguish keys.
    key["cluster"] = ExecInfoJson(c.api_version, false, cluster);
  }
  return key.dump();
}

}  // namespace

ExecAuthenticator::ExecAuthenticator(ExecConfig config, std::optional<ExecClusterInfo> cluster,
                                     ExecAuthOptions options)
    : config_(std::move(config)), cluster_(std::move(cluster)), options_(std::move(options)) {}

Expected<std::shared_ptr<ExecAuthenticator>> ExecAuthenticator::New(ExecConfig config,
                                                                    std::optional<ExecClusterInfo> cluster,
                                                                    ExecAuthOptions options) {
  if (config.api_version != kExecV1 && config.api_version != kExecV1Beta1) {
    return Errorf("exec plugin: invalid apiVersion %q", config.api_version);
  }
  // An empty mode is an error for v1 but means IfAvailable for v1beta1.
  if (config.interactive_mode.empty()) {
    if (config.api_version == kExecV1) {
      return Errorf("exec plugin: interactiveMode must be specified for %s", config.api_version);
    }
    config.interactive_mode = "IfAvailable";
  }
  if (config.interactive_mode != "Never" && config.interactive_mode != "IfAvailable" &&
      config.interactive_mode != "Always") {
    return Errorf("exec plugin: unknown interactiveMode %q", config.interactive_mode);
  }
  // Dropped here so that RunPluginLocked can pass the cluster on without checking the setting
  // again.
  if (!config.provide_cluster_info) {
    cluster.reset();
  }
  if (!options.runner) {
    options.runner = SystemProcessRunner();
  }
  // The constructor is private, which rules out make_shared.
  return std::shared_ptr<ExecAuthenticator>(
      new ExecAuthenticator(std::move(config), std::move(cluster), std::move(options)));
}

Expected<std::shared_ptr<ExecAuthenticator>> ExecAuthenticator::Shared(ExecConfig config,
                                                                       std::optional<ExecClusterInfo> cluster,
                                                                       ExecAuthOptions options) {
  static std::mutex mu;
  static std::map<std::string, std::shared_ptr<ExecAuthenticator>> cache;
  // Computed before the arguments are moved from and before New replaces a null runner, so callers
  // that leave the runner null get matching keys.
  const std::string key = CacheKey(config, cluster, options);
  // Held across both the lookup and New, so two callers with the same key cannot create two
  // authenticators. New starts no process, which keeps the wait short.
  std::lock_guard<std::mutex> lock(mu);
  if (auto it = cache.find(key); it != cache.end()) {
    return it->second;
  }
  auto made = New(std::move(config), std::move(cluster), std::move(options));
  // Only successes are stored; a rejected configuration is checked again on the next call.
  if (made) {
    cache.emplace(key, *made);
  }
  return made;
}

// Never gives false without looking at the terminal. IfAvailable quietly falls back to false,
// while Always turns a missing or unavailable terminal into an error.
Expected<bool> ExecAuthenticator::InteractiveLocked() const {
  const std::string& mode = config_.interactive_mode;
  if (mode == "Never") {
    return false;
  }
  const bool terminal = options_.runner->StdinIsTerminal();
  if (mode == "IfAvailable") {
    return terminal && !options_.stdin_unavailable;
  }
  if (!terminal) {
    return Error::New("exec plugin cannot support interactive mode: standard input is not a terminal");
  }
  if (options_.stdin_unavailable) {
    return Error::New("exec plugin cannot support interactive mode: standard input is unavailable");
  }
  return true;
}

// Replaces the cached credential only after the output has parsed. On any failure the cache stays
// as the caller left it.
Error ExecAuthenticator::RunPluginLocked(const Context& ctx) {
  auto interactive = InteractiveLocked();
  if (!interactive) {
    return interactive.error();
  }
  ProcessSpec spec;
  spec.command = config_.command;
  spec.args = config_.args;
  for (const auto& e : config_.env) {
    spec.env.emplace_back(e.name, e.value);
  }
  spec.env.emplace_back("KUBERNETES_EXEC_INFO", ExecInfoJson(config_.api_version, *interactive, cluster_));
  spec.interactive = *interactive;
  spec.timeout = options_.timeout;
  auto result = options_.runner->Run(ctx, spec);
  if (!result) {
    // Only a missing executable gets the installation help and the configured hint; other launch
    // errors pass through unchanged.
    if (result.error().Is(ExecutableNotFoundError())) {
      std::string text = Sprintf("exec: executable %s not found%s", config_.command, kInstallHelp);
      if (!config_.install_hint.empty()) {
        text += "\n\n" + config_.install_hint;
      }
      return Error::New(text);
    }
    return result.error();
  }
  if (result->exit_code != 0) {
    std::string text =
        result->signal != 0
            ? Sprintf("exec: executable %s was terminated by signal %d", config_.command, result->signal)
            : Sprintf("exec: executable %s failed with exit code %d", config_.command, result->exit_code);
    if (const std::string err = Trimmed(result->err); !err.empty()) {
      text += ": " + err;
    }
    return Error::New(text);
  }
  auto cred = ParseExecCredential(result->out, config_.api_version);
  if (!cred) {
    return cred.error();
  }
  // A new object is made for each run, so callers still holding the previous credential can keep
  // reading it.
  cached_ = std::make_shared<const ExecCredential>(std::move(*cred));
  return {};
}

Expected<std::shared_ptr<const ExecCredential>> ExecAuthenticator::Get(const Context& ctx) {
  std::lock_guard<std::mutex> lock(mu_);
  const Time now = options_.now ? options_.now() : std::chrono::system_clock::now();
  // A credential is still used at the exact moment it expires. Without an expiration it stays
  // until Refresh drops it.
  if (cached_ && !(cached_->expiration && now > *cached_->expiration)) {
    return cached_;
  }
  if (Error err = RunPluginLocked(ctx)) {
    return err;
  }
  return cached_;
}

Error ExecAuthenticator::Refresh(const Context& ctx, const std::shared_ptr<const ExecCredential>& used) {
  std::lock_guard<std::mutex> lock(mu_);
  // Compares pointers, not contents. If two requests are refused with the same credential, the
  // first runs the plugin and the second sees a different pointer and returns success. The same
  // happens if the first run failed and left the cache empty; the next Get then runs the plugin.
  if (cached_ != used) {
    return {};  // another request already got a new one
  }
  // Cleared before the run, so a failing plugin cannot leave the refused credential for Get to
  // return.
  cached_.reset();
  return RunPluginLocked(ctx);
}

}  // namespace tessary::kube
