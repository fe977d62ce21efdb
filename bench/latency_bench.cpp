// The operations an operator runs against a distant cluster, with 100 ms of
// latency injected into every request: issuance of a new account with one
// namespaced grant, listing, access discovery and an access plan for two
// grants. Wall time is also shown in round trips (wall time / latency), next
// to the number of requests each operation makes.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "service/access/access_plan.h"
#include "service/records/access_state.h"
#include "service/records/options.h"
#include "service/records/records.h"
#include "service/service.h"
#include "testcluster/seed.h"
#include "testcluster/server.h"

namespace {

using namespace std::chrono_literals;
using tessary::Context;
using tessary::service::GrantSpec;
using tessary::service::Options;
using tessary::service::Result;
using tessary::service::Service;

constexpr auto kLatency = 100ms;

// A seeded cluster (team-a with the Role reader, team-b) with one issued
// account, tessary-users/alice, shared by every benchmark of the run.
struct Cluster {
  std::unique_ptr<tessary::testcluster::Server> server;
  std::string dir;
  std::unique_ptr<Service> service;
  int issued = 0;

  static Cluster& Get() {
    static Cluster* cluster = [] {
      auto* c = new Cluster;
      c->Start();
      return c;
    }();
    return *cluster;
  }

  [[noreturn]] static void Fail(const char* what, const tessary::Error& err) {
    std::fprintf(stderr, "%s: %s\n", what, err.Message().c_str());
    std::exit(1);
  }

  void Start() {
    auto started = tessary::testcluster::Server::Start();
    if (!started) {
      Fail("start test cluster", started.error());
    }
    server = std::move(*started);
    if (tessary::Error err = tessary::testcluster::Seed(*server)) {
      Fail("seed", err);
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "latency-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    const std::string kubeconfig = dir + "/operator.kubeconfig";
    if (tessary::Error err = server->WriteOperatorKubeconfig(kubeconfig)) {
      Fail("kubeconfig", err);
    }
    auto connected = tessary::service::Connect(kubeconfig, "");
    if (!connected) {
      Fail("connect", connected.error());
    }
    service = std::make_unique<Service>(std::move(*connected));
    Result result;
    if (tessary::Error err =
            service->Issue(Context::Background(), NewAccount("alice", "tessary-users"), result)) {
      Fail("issue alice", err);
    }
  }

  // `tessary issue` of a new account bound to the Role reader in team-a.
  Options NewAccount(const std::string& username, const std::string& ns) const {
    Options o;
    o.username = username;
    o.namespace_name = ns;
    o.duration = "24h";
    o.mode = "role";
    o.role_namespace = "team-a";
    o.role_name = "reader";
    o.output = dir + "/" + ns + "-" + username + ".kubeconfig";
    return o;
  }

  void SetLatency(std::chrono::milliseconds latency) {
    server->ClearFaults();
    if (latency > 0ms) {
      tessary::testcluster::FaultRule rule;
      rule.path = "*";
      rule.delay = latency;
      server->AddFault(rule);
    }
  }
};

// Runs `op` under latency and reports requests and round trips per call.
template <typename Op>
void Measure(benchmark::State& state, Op op) {
  Cluster& c = Cluster::Get();
  c.SetLatency(kLatency);
  std::size_t requests = 0;
  double seconds = 0;
  for (auto _ : state) {
    c.server->ClearRequests();
    const auto start = std::chrono::steady_clock::now();
    if (tessary::Error err = op(c)) {
      state.SkipWithError(err.Message().c_str());
      break;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    requests = c.server->CountRequests();
  }
  c.SetLatency(0ms);
  state.counters["requests"] = static_cast<double>(requests);
  state.counters["round_trips"] =
      seconds / static_cast<double>(state.iterations()) / std::chrono::duration<double>(kLatency).count();
}

void BM_IssueNewAccount(benchmark::State& state) {
  Measure(state, [](Cluster& c) {
    ++c.issued;
    const std::string n = std::to_string(c.issued);
    Result result;
    return c.service->Issue(Context::Background(), c.NewAccount("user-" + n, "users-" + n), result);
  });
}

void BM_List(benchmark::State& state) {
  Measure(state, [](Cluster& c) {
    auto listed = c.service->List(Context::Background(), "");
    return listed ? tessary::Error() : listed.error();
  });
}

void BM_AccessList(benchmark::State& state) {
  Measure(state, [](Cluster& c) {
    auto access = c.service->Access(Context::Background(), "tessary-users", "alice", "");
    return access ? tessary::Error() : access.error();
  });
}

void BM_AccessPlanTwoGrants(benchmark::State& state) {
  Measure(state, [](Cluster& c) {
    const std::vector<GrantSpec> desired = {GrantSpec{"namespace", "team-a", "Role", "reader"},
                                            GrantSpec{"namespace", "team-b", "ClusterRole", "view"}};
    auto plan = c.service->PlanAccess(Context::Background(), "tessary-users", "alice", "", desired);
    return plan ? tessary::Error() : plan.error();
  });
}

BENCHMARK(BM_IssueNewAccount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_List)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_AccessList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_AccessPlanTwoGrants)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
