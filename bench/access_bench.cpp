// Access discovery for one account on a cluster with 20,000 bindings: wall
// time, API requests, the client's peak heap and the process's peak RSS, with
// and without 20 ms of injected latency per request.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "allocation_scope.h"
#include "service/records/access_state.h"
#include "service/records/grant_id.h"
#include "service/records/ownership.h"
#include "service/service.h"
#include "testcluster/seed.h"
#include "testcluster/server.h"

namespace tessary::service {
namespace {

using nlohmann::json;

// Times Service::Access for team-a/alice against a test API server and reports request, heap and
// memory counters beside the wall time. The first call to Cluster::Get() starts the server, fills
// it, writes a kubeconfig and connects the client; later runs reuse all of that. RunDiscovery then
// sets the delay, makes a warm-up call, resets the request log and only after that enters the
// timed loop. Delay rules and the request log live in the shared server, so a run sets them up
// before its loop and clears the rules after it.
constexpr int kClusterBindings = 5000;
constexpr int kNamespaceBindings = 15000;
// Bindings are spread by i % kNamespaces, so each of the 50 namespaces gets 15000 / 50 = 300 role
// bindings.
constexpr int kNamespaces = 50;

json Subject(const std::string& ns, const std::string& name) {
  return {{"kind", "ServiceAccount"}, {"name", name}, {"namespace", ns}};
}

// An empty ns leaves out metadata.namespace, which is the form a cluster-scoped binding needs.
// Empty labels are left out as well, so the filler bindings carry none. The roleRef names a
// ClusterRole even for a namespaced binding, where it grants that role inside the namespace only.
json BindingObject(const std::string& ns, const std::string& name, const std::string& role, json subjects,
                   json labels = json::object()) {
  json meta = {{"name", name}};
  if (!ns.empty()) {
    meta["namespace"] = ns;
  }
  if (!labels.empty()) {
    meta["labels"] = std::move(labels);
  }
  return {{"metadata", std::move(meta)},
          {"subjects", std::move(subjects)},
          {"roleRef", {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", role}}}};
}

// One cluster for every benchmark: 20,000 bindings of other accounts, users
// and groups, among them a handful that reach team-a/alice.
struct Cluster {
  std::unique_ptr<testcluster::Server> server;
  std::unique_ptr<Service> service;
  std::string dir;

  static Cluster& Get() {
    // The static pointer is set once, on first use, so the slow seeding is not repeated when the
    // library calls a benchmark function again with more iterations. The object is never deleted,
    // so no destructor runs for it at exit.
    static Cluster* cluster = [] {
      auto* c = new Cluster;
      c->Start();
      return c;
    }();
    return *cluster;
  }

  void Start() {
    auto started = testcluster::Server::Start();
    if (!started) {
      std::fprintf(stderr, "start test cluster: %s\n", started.error().Message().c_str());
      std::exit(1);
    }
    server = std::move(*started);
    if (Error err = testcluster::Seed(*server)) {
      std::fprintf(stderr, "seed: %s\n", err.Message().c_str());
      std::exit(1);
    }
    for (int i = 0; i < kNamespaces; ++i) {
      Must(server->Create("namespaces", {{"metadata", {{"name", "ns-" + std::to_string(i)}}}}));
    }
    // The reply is kept because it holds the uid; the account has to exist before the AccountRef
    // below can be built, and binding names and labels are derived from that reference.
    const json alice = Must(server->Create(
        "serviceaccounts",
        {{"metadata",
          {{"name", "alice"},
           {"namespace", "team-a"},
           {"labels", {{std::string(kManagedByLabel), "tessary"}, {std::string(kNameLabel), "alice"}}}}}}));
    const AccountRef account{"team-a", "alice", alice["metadata"]["uid"]};

    // For example, i = 57 gives crb-57 with the subjects ns-7/sa-57 and user-57, neither of which
    // is alice.
    for (int i = 0; i < kClusterBindings; ++i) {
      const std::string n = std::to_string(i);
      Must(server->Create(
          "clusterrolebindings",
          BindingObject("", "crb-" + n, "view",
                        json::array({Subject("ns-" + std::to_string(i % kNamespaces), "sa-" + n),
                                     {{"kind", "User"}, {"name", "user-" + n}}}))));
    }
    for (int i = 0; i < kNamespaceBindings; ++i) {
      const std::string n = std::to_string(i);
      const std::string ns = "ns-" + std::to_string(i % kNamespaces);
      Must(server->Create("rolebindings", BindingObject(ns, "rb-" + n, "edit",
                                                        json::array({Subject(ns, "sa-" + n),
                                                                     Subject(ns, "sa-" + n + "-b")}))));
    }
    // What alice is granted: three managed bindings replace three of the
    // bindings above, so the total stays 20,000.
    for (int i = 0; i < 3; ++i) {
      // Binding rb-i was created in ns-i for i below 50, so the namespace and name used here hit
      // exactly rb-0, rb-1 and rb-2. Lowering kNamespaces below 3 would break that match.
      const GrantSpec spec{"namespace", "ns-" + std::to_string(i), "ClusterRole", "edit"};
      const std::string name = "rb-" + std::to_string(i);
      Must(server->Delete("rolebindings", spec.namespace_name, name));
      // The subject lives in team-a while the binding lives in ns-i, so these grants can't be
      // found by looking in alice's own namespace alone.
      Must(server->Create("rolebindings", BindingObject(spec.namespace_name, BindingName(account, spec),
                                                        "edit", json::array({Subject("team-a", "alice")}),
                                                        json(GrantLabels(account, spec)))));
    }

    // The process id keeps concurrent runs from sharing a directory.
    dir = std::filesystem::temp_directory_path() / ("access-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string kubeconfig = dir + "/operator.kubeconfig";
    // The file must be written before Connect() below, which is given its path.
    if (Error err = server->WriteOperatorKubeconfig(kubeconfig)) {
      std::fprintf(stderr, "kubeconfig: %s\n", err.Message().c_str());
      std::exit(1);
    }
    auto connected = Connect(kubeconfig, "");
    if (!connected) {
      std::fprintf(stderr, "connect: %s\n", connected.error().Message().c_str());
      std::exit(1);
    }
    service = std::make_unique<Service>(std::move(*connected));
  }

  // Unwraps a seeding result or ends the process, so a benchmark doesn't run on a partly filled
  // cluster.
  template <typename T>
  static T Must(Expected<T> result) {
    if (!result) {
      std::fprintf(stderr, "seed cluster: %s\n", result.error().Message().c_str());
      std::exit(1);
    }
    return std::move(*result);
  }
};

void RunDiscovery(benchmark::State& state, std::chrono::milliseconds latency) {
  Cluster& cluster = Cluster::Get();
  const tessary::Context ctx = tessary::Context::Background();
  // Start without delays, whatever an earlier run left in the shared server.
  cluster.server->ClearFaults();
  if (latency.count() > 0) {
    cluster.server->AddFault({"", "*", 0, "", latency, false, -1});
  }
  // One untimed round to open the connection.
  if (auto warm = cluster.service->Access(ctx, "team-a", "alice", ""); !warm) {
    state.SkipWithError(warm.error().Message().c_str());
    return;
  }
  // Drops the warm-up's requests, so the counter below covers the timed iterations only.
  cluster.server->ClearRequests();
  std::size_t grants = 0;
  long long peakBytes = 0;
  for (auto _ : state) {
    std::size_t peak = 0;
    // The lambda bounds the heap accounting to the call itself. The peak is read while the result
    // is still alive, so its memory is included, and counting stops before the checks below run.
    Expected<AccessState> access = [&] {
      tessary::bench::AllocationScope scope;
      auto found = cluster.service->Access(ctx, "team-a", "alice", "");
      peak = scope.Peak();
      return found;
    }();
    if (!access) {
      state.SkipWithError(access.error().Message().c_str());
      break;
    }
    grants = access->grants.size();
    // Keeps the highest peak of all iterations, while grants holds the value of the latest one.
    peakBytes = std::max(peakBytes, static_cast<long long>(peak));
  }
  cluster.server->ClearFaults();
  state.counters["client_peak_heap_MB"] = static_cast<double>(peakBytes) / (1 << 20);
  // The log grows over the whole loop, and kAvgIterations divides it by the iteration count: 40
  // requests in 10 iterations are shown as 4.
  state.counters["requests"] = benchmark::Counter(static_cast<double>(cluster.server->CountRequests()),
                                                  benchmark::Counter::kAvgIterations);
  state.counters["grants"] = static_cast<double>(grants);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux reports ru_maxrss in KiB, so 524288 becomes 512. It is a high-water mark of the whole
  // process, seeding included, and does not fall between benchmarks.
  state.counters["process_max_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

void BM_AccessDiscovery(benchmark::State& state) { RunDiscovery(state, std::chrono::milliseconds(0)); }
void BM_AccessDiscoveryWith20msLatency(benchmark::State& state) {
  RunDiscovery(state, std::chrono::milliseconds(20));
}

// Real time is needed because waiting for a reply uses hardly any CPU time; with CPU time the
// delayed variant would look almost as fast as this one.
BENCHMARK(BM_AccessDiscovery)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AccessDiscoveryWith20msLatency)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace tessary::service

BENCHMARK_MAIN();
