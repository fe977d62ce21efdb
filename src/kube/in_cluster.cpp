/*
 * Builds a client configuration from the service environment variables and mounted files of a pod,
 * and decides when to use it. DeferredLoad tries the kubeconfig files first and turns to the
 * in-cluster settings only when those files yield an empty configuration.
 */
#include "kube/in_cluster.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/format.h"

namespace tessary::kube {
namespace {

// Accepts anything that exists and is not a directory. stat follows symbolic links, so a linked
// token file counts.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Without opening it: opening a FIFO with no writer would wait for one.
bool Readable(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

}  // namespace

bool InClusterPossible(const Environment& env) {
  const auto host = env.Get("KUBERNETES_SERVICE_HOST");
  const auto port = env.Get("KUBERNETES_SERVICE_PORT");
  // An empty variable counts as unset.
  return host && !host->empty() && port && !port->empty() && IsRegularFile(env.Path(kInClusterTokenPath));
}

Expected<RestConfig> InClusterConfig(const Environment& env) {
  const std::string host = env.Get("KUBERNETES_SERVICE_HOST").value_or("");
  const std::string port = env.Get("KUBERNETES_SERVICE_PORT").value_or("");
  if (host.empty() || port.empty()) {
    return Error::New(
        "unable to load in-cluster configuration, KUBERNETES_SERVICE_HOST and KUBERNETES_SERVICE_PORT must "
        "be "
        "defined");
  }
  const std::string token_file = env.Path(kInClusterTokenPath);
  if (!IsRegularFile(token_file)) {
    return Errorf("unable to load in-cluster configuration: service-account token %q not found", token_file);
  }
  RestConfig config;
  // An IPv6 service address needs brackets in a URL.
  const bool ipv6 = host.find(':') != std::string::npos;
  config.host = Sprintf("https://%s:%s", ipv6 ? "[" + host + "]" : host, port);
  // Only the path is stored; the token itself is not read here.
  config.bearer_token_file = token_file;
  const std::string ca = env.Path(kInClusterCAPath);
  // The CA file is optional, and without a readable one ca_file stays at its default.
  if (Readable(ca)) {
    config.ca_file = ca;
  }
  return config;
}

Expected<RestConfig> DeferredLoad(const LoadingRules& rules, std::string_view context_override) {
  auto raw = LoadRawConfig(rules);
  if (!raw) {
    return raw.error();
  }
  auto config = ClientConfigFor(*raw, context_override);
  // Errors other than an empty configuration are returned at once, so a broken kubeconfig is not
  // hidden by the in-cluster fallback.
  if (config || !config.error().Is(EmptyConfigError())) {
    return config;
  }
  if (InClusterPossible(rules.env)) {
    return InClusterConfig(rules.env);
  }
  std::string looked;
  for (const auto& f : rules.Precedence()) {
    looked += looked.empty() ? f : ", " + f;
  }
  // Wrapping keeps the empty-configuration error recognisable to callers, with the paths tried
  // added to the text.
  return Errorf("%w: no kubeconfig file found (looked for %s) and not running inside a cluster",
                config.error(), looked.empty() ? std::string("none: KUBECONFIG and HOME are unset") : looked);
}

}  // namespace tessary::kube
