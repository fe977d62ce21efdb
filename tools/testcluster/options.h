#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tessary::testcluster {

// How a test cluster starts. Everything but the address can also be changed
// while it runs (see Server).
struct Options {
  // Serve plain HTTP instead of HTTPS.
  bool http = false;
  // The port on 127.0.0.1; 0 picks a free one.
  int port = 0;
  // How long a deleted namespace (and an object with finalizers) stays
  // terminating before it and its content are removed; negative: for good.
  std::chrono::milliseconds terminating_delay{2000};
  // The longest lifetime a TokenRequest gets; longer requests are shortened.
  std::optional<std::int64_t> token_max_seconds{};
  // Mint tokens without the jti claim.
  bool tokens_without_jti = false;
  // Mint opaque tokens instead of JWT-shaped ones.
  bool opaque_tokens = false;
  // The operator's bearer token; empty: a random one.
  std::string admin_token{};
  // Print one line per request on standard error.
  bool log_requests = false;
};

}  // namespace tessary::testcluster
