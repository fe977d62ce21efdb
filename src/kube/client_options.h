#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string_view>

#include "core/process_runner.h"
#include "core/time.h"

namespace tessary::kube {

// Process-level choices a client is made with, beside its RestConfig.
struct ClientOptions {
  // Starts exec credential plugins; null: real processes.
  std::shared_ptr<const ProcessRunner> process_runner{};
  // The clock credential expiry is judged by; null: the system clock.
  std::function<Time()> now{};
  // Set by a caller that owns the terminal (a full-screen UI): exec plugins
  // then never read standard input.
  bool exec_stdin_unavailable = false;
  // How long one exec plugin run may take: no longer than one request.
  std::chrono::milliseconds exec_timeout{std::chrono::seconds(30)};
  // Called with the method and the request target (path and query) just
  // before each request is sent; null in every front end. Tests act through it
  // between the steps of an operation on a server that cannot hold a request.
  std::function<void(std::string_view method, std::string_view target)> before_request{};
};

}  // namespace tessary::kube
