#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/context.h"
#include "core/expected.h"
#include "core/process_runner.h"
#include "kube/exec_credential.h"
#include "kube/kubeconfig.h"

namespace tessary::kube {

struct ExecAuthOptions {
  std::shared_ptr<const ProcessRunner> runner{};  // null: real processes
  std::function<Time()> now{};                    // null: the system clock
  // The caller owns the terminal (a full-screen UI): plugins are never run
  // interactively, and a plugin that insists gets an error.
  bool stdin_unavailable = false;
  std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

// Obtains credentials from an exec plugin and caches them until their
// expirationTimestamp (or, without one, until the server answers 401).
// One plugin run at a time; safe for concurrent use.
class ExecAuthenticator {
 public:
  // Checks the configuration (API version, interactive mode); runs nothing.
  [[nodiscard]] static Expected<std::shared_ptr<ExecAuthenticator>> New(
      ExecConfig config, std::optional<ExecClusterInfo> cluster, ExecAuthOptions options);

  // An authenticator shared by every client with the same plugin, cluster and
  // options, so the credential is cached process-wide as the standard client does.
  [[nodiscard]] static Expected<std::shared_ptr<ExecAuthenticator>> Shared(
      ExecConfig config, std::optional<ExecClusterInfo> cluster, ExecAuthOptions options);

  // The cached credential while it is valid, otherwise a new one from the plugin.
  [[nodiscard]] Expected<std::shared_ptr<const ExecCredential>> Get(const Context& ctx);

  // Called after the server refused `used` with 401: runs the plugin again
  // unless another request has already replaced that credential.
  [[nodiscard]] Error Refresh(const Context& ctx, const std::shared_ptr<const ExecCredential>& used);

 private:
  ExecAuthenticator(ExecConfig config, std::optional<ExecClusterInfo> cluster, ExecAuthOptions options);
  Error RunPluginLocked(const Context& ctx);
  Expected<bool> InteractiveLocked() const;

  const ExecConfig config_;
  const std::optional<ExecClusterInfo> cluster_;
  const ExecAuthOptions options_;
  std::mutex mu_;  // guards the cache and plugin runs
  std::shared_ptr<const ExecCredential> cached_;
};

}  // namespace tessary::kube
