#pragma once

#include <gtest/gtest.h>

#include "fake_api_server.h"
#include "kube/client.h"

namespace tessary::kube::testing {

// The background context of requests that are never cancelled.
inline const Context& Bg() {
  static const Context ctx = Context::Background();
  return ctx;
}

// A RestConfig that trusts the test CA and presents a bearer token.
inline RestConfig ConfigFor(const FakeApiServer& server, const std::string& token = "tok") {
  RestConfig config;
  config.host = server.Url();
  config.ca_data = TestPki::Get().ca.cert;
  config.bearer_token = token;
  return config;
}

inline Client MustClient(const RestConfig& config, const ClientOptions& options = {}) {
  auto client = Client::New(config, options);
  if (!client) {
    ADD_FAILURE() << client.error().Message();
    std::abort();
  }
  return *client;
}

}  // namespace tessary::kube::testing
