// Kubernetes client costs: a GET over one kept TLS connection against a GET
// that opens (and handshakes) a new connection, and loading a large kubeconfig.

#include <benchmark/benchmark.h>

#include <fstream>

#include "../tests/kube/fake_api_server.h"
#include "../tests/support/files.h"
#include "core/base64.h"
#include "kube/client.h"
#include "kube/in_cluster.h"
#include "kube/loading_rules.h"

namespace {

using tessary::Context;
using tessary::kube::Client;
using tessary::kube::RestConfig;
using tessary::kube::testing::FakeApiServer;
using tessary::kube::testing::Reply;
using tessary::kube::testing::TestPki;

// Compares a kept TLS connection with a fresh one per request, and separately times the loading of
// a generated kubeconfig. Both GET benchmarks start their own FakeApiServer, have it answer with
// this one Namespace document and build the client settings from the running server through
// ConfigFor. They differ in where the client is created: before the loop or inside it. The
// kubeconfig benchmark needs no server; it writes its file first and then loads it repeatedly.
const nlohmann::json& NamespaceBody() {
  // Built on first use and then shared, so both GET benchmarks send and decode the same body.
  static const nlohmann::json body = {{"apiVersion", "v1"},
                                      {"kind", "Namespace"},
                                      {"metadata",
                                       {{"name", "team-a"},
                                        {"uid", "6f1c1f1e-2a3b-4c5d-8e9f-0a1b2c3d4e5f"},
                                        {"resourceVersion", "4711"},
                                        {"creationTimestamp", "2025-03-01T09:30:00Z"},
                                        {"labels", {{"kubernetes.io/metadata.name", "team-a"}}}}},
                                      {"spec", {{"finalizers", {"kubernetes"}}}},
                                      {"status", {{"phase", "Active"}}}};
  return body;
}

// Takes the address from the server object, so the server has to exist first. The test CA is
// passed along because the server's certificate would not verify against the system's roots.
RestConfig ConfigFor(const FakeApiServer& server) {
  RestConfig config;
  config.host = server.Url();
  config.ca_data = TestPki::Get().ca.cert;
  config.bearer_token = "bench-token";
  return config;
}

void BM_GetReusedTlsConnection(benchmark::State& state) {
  FakeApiServer server;
  server.AlwaysReply(200, NamespaceBody());
  // Created once outside the loop, so its requests can share a connection.
  auto client = Client::New(ConfigFor(server));
  const Context ctx = Context::Background();
  for (auto _ : state) {
    auto ns = client->Namespaces().Get(ctx, "team-a");
    if (!ns) {
      state.SkipWithError(ns.error().Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(ns->metadata.uid);
  }
  // A total for the run, not an average. While the connection is kept it stays the same however
  // many iterations run; a value that grows with them means connections are being reopened.
  state.counters["tls_handshakes"] = static_cast<double>(server.TlsHandshakes());
}
BENCHMARK(BM_GetReusedTlsConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GetFreshTlsConnection(benchmark::State& state) {
  FakeApiServer server;
  server.AlwaysReply(200, NamespaceBody());
  // Prepared outside the loop, so the timed part is client creation, handshake, request and the
  // client's destruction at the end of the iteration.
  const RestConfig config = ConfigFor(server);
  const Context ctx = Context::Background();
  for (auto _ : state) {
    // A new client has no connection and no TLS session to resume.
    auto client = Client::New(config);
    auto ns = client->Namespaces().Get(ctx, "team-a");
    if (!ns) {
      state.SkipWithError(ns.error().Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(ns->metadata.uid);
  }
  // Expected to grow with the iterations here, in contrast to the benchmark above.
  state.counters["tls_handshakes"] = static_cast<double>(server.TlsHandshakes());
}
BENCHMARK(BM_GetFreshTlsConnection)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A kubeconfig with `n` contexts, each with its own cluster (inline CA) and token user.
std::string LargeKubeconfig(int n) {
  // The certificate-authority-data field holds base64 of the PEM text. It is encoded once and
  // repeated in every cluster entry, which makes up much of the file's size.
  const std::string ca = tessary::Base64Encode(TestPki::Get().ca.cert);
  std::string clusters = "clusters:\n", users = "users:\n", contexts = "contexts:\n";
  // For i = 3 this adds cluster c3, user c3-admin with token-c3, and context c3 joining the two.
  // The names must agree across the three sections, or the context would point at nothing.
  for (int i = 0; i < n; ++i) {
    const std::string id = "c" + std::to_string(i);
    clusters += "- name: " + id + "\n  cluster:\n    server: https://" + id +
                ".example:6443\n    certificate-authority-data: " + ca + "\n";
    users += "- name: " + id + "-admin\n  user:\n    token: token-" + id + "\n";
    contexts += "- name: " + id + "\n  context:\n    cluster: " + id + "\n    user: " + id +
                "-admin\n    namespace: default\n";
  }
  // The current context is c0, so n has to be at least 1 for it to exist.
  return "apiVersion: v1\nkind: Config\ncurrent-context: c0\n" + clusters + users + contexts;
}

void BM_LoadKubeconfig200Contexts(benchmark::State& state) {
  tessary::testsupport::TempDir dir;
  const std::string path = dir.Write("config", LargeKubeconfig(200));
  tessary::kube::LoadingRules rules;
  rules.explicit_path = path;
  for (auto _ : state) {
    // Asks for the last entry, c199, instead of the file's current context c0. The name depends on
    // the 200 passed above: with fewer contexts it would not be in the file.
    auto config = tessary::kube::DeferredLoad(rules, "c199");
    if (!config) {
      state.SkipWithError(config.error().Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(config->host);
  }
  // Generates the text again just for its length, so the count here must match the one used for
  // the file.
  state.counters["bytes"] = static_cast<double>(LargeKubeconfig(200).size());
}
BENCHMARK(BM_LoadKubeconfig200Contexts)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
