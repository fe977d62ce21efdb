#pragma once

// Connect and Contexts of service.h with the environment and the client's
// process-level options made explicit (tests, and a front end that owns the
// terminal).

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"
#include "kube/client_options.h"
#include "kube/environment.h"
#include "service/service.h"

namespace tessary::service {

// Every API request made through a Service ends after this long at the latest.
inline constexpr std::chrono::seconds kRequestTimeout{30};

// What a connection reads and starts besides the kubeconfig path.
struct ConnectOptions {
  // KUBECONFIG, HOME and the in-cluster service-account files; default: the process's own.
  kube::Environment env{};
  // How exec credential plugins run (a full-screen UI keeps them off standard input).
  kube::ClientOptions client{};
};

// Connect, reading the environment and starting plugins as `options` say.
// Contacts no API server: the first request of an operation is the first one.
[[nodiscard]] Expected<Service> Connect(std::string_view kubeconfig, std::string_view context,
                                        const ConnectOptions& options);

// Contexts, with KUBECONFIG and HOME read from `env`.
[[nodiscard]] Expected<ContextList> Contexts(std::string_view kubeconfig, const kube::Environment& env);

}  // namespace tessary::service
