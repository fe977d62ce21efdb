// Listing managed accounts on a cluster of realistic size: 2,000 accounts
// with a credential history each and 10,000 bindings naming them. Measures
// wall time, API requests and the memory the listing allocates, with and
// without 20 ms of latency per request, next to kubectl fetching the same
// three lists.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "allocation_scope.h"
#include "kube/core_v1.h"
#include "kube/json.h"
#include "kube/rbac_v1.h"
#include "kube/resource_client.h"
#include "service/connection.h"
#include "service/records/ownership.h"
#include "service/registry/registry.h"
#include "service/service.h"
#include "testcluster/server.h"

// Measures listing managed accounts from three sides: the full Service::List call, the client's
// parsing and decoding alone, and kubectl as a yardstick. SharedCluster() lazily seeds one server
// and connects one service, and the benchmarks build on it directly or through Bodies(), which
// turns its objects into three List texts. The network benchmarks set a delay on the shared server
// before their loop and remove it afterwards, so the order in which they run does not matter.
// Allocation peaks come from an AllocationScope opened anew in each iteration.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using tessary::service::Credential;

constexpr int kAccounts = 2000;
constexpr int kBindingsPerAccount = 5;  // 10,000 bindings
// 2000 accounts over 20 namespaces make 100 service accounts in each.
constexpr int kNamespaces = 20;
// Has to match the label that Labels() writes. If the two drifted apart, Bodies() would build
// empty lists and kubectl would fetch none of the seeded objects.
constexpr const char* kSelector = "app.kubernetes.io/managed-by=tessary";

using tessary::bench::AllocationScope;

// The high-water mark of the whole process, which Linux gives in KiB. It includes seeding and
// earlier benchmarks, so it can only stay or rise from one benchmark to the next.
double MaxRSSMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Used for accounts and bindings alike, so one selector finds both and the name label ties a
// binding to its account.
json Labels(const std::string& user) {
  return {{std::string(tessary::service::kManagedByLabel), "tessary"},
          {std::string(tessary::service::kNameLabel), user}};
}

// Encodes three credentials, newest first, into the text stored in the account's annotation. All
// accounts get the same now, so their histories differ only in names.
std::string History(const std::string& user, tessary::service::Time now) {
  std::vector<Credential> items;
  for (int i = 0; i < 3; ++i) {
    Credential c;
    c.id = user + "-credential-" + std::to_string(i);
    c.id_source = "jti";
    c.subject = "system:serviceaccount:" + user;
    c.kubeconfig_user = user + "-token-" + c.id;
    // Each credential lasts 24 hours: i = 0 runs from now until tomorrow, i = 1 was issued a day
    // ago and ends now, and i = 2 ended a day ago. A history thus mixes current and expired
    // entries.
    c.issued_at = now - std::chrono::hours(24 * i);
    c.expires_at = c.issued_at + 24h;
    items.push_back(std::move(c));
  }
  return tessary::service::EncodeCredentialRegistry(items);
}

// One seeded test cluster shared by every benchmark of the run.
struct Cluster {
  std::unique_ptr<tessary::testcluster::Server> server;
  std::string dir;
  std::string kubeconfig;
  std::unique_ptr<tessary::service::Service> service;
};

void Seed(tessary::testcluster::Server& server) {
  // The cast fixes the resolution at nanoseconds, whatever tick the platform's system_clock uses.
  const auto now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
  for (int n = 0; n < kNamespaces; ++n) {
    (void)server.Create("namespaces", {{"metadata", {{"name", "team-" + std::to_string(n)}}}});
  }
  for (int a = 0; a < kAccounts; ++a) {
    const std::string user = "user-" + std::to_string(a);
    // The remainder spreads accounts evenly: user-25 goes to team-5.
    const std::string ns = "team-" + std::to_string(a % kNamespaces);
    (void)server.Create(
        "serviceaccounts",
        {{"metadata",
          {{"name", user},
           {"namespace", ns},
           {"labels", Labels(user)},
           {"annotations",
            {{std::string(tessary::service::kCredentialsAnnotation), History(user, now)},
             {std::string(tessary::service::kLatestCredentialExpiryAnnotation), "2030-01-01T00:00:00Z"}}}}}});
    // The explicit json::array keeps this a list with one subject; plain nested braces with a
    // single element can be read as the object itself. The value is copied into each of the
    // account's bindings.
    const json subjects = json::array({{{"kind", "ServiceAccount"}, {"name", user}, {"namespace", ns}}});
    for (int b = 0; b < kBindingsPerAccount; ++b) {
      const std::string name = "tessary-" + user + "-" + std::to_string(b);
      // Roles alternate, so the five bindings use view for b = 0, 2 and 4 and edit for b = 1 and
      // 3.
      json binding = {{"metadata", {{"name", name}, {"labels", Labels(user)}}},
                      {"subjects", subjects},
                      {"roleRef",
                       {{"apiGroup", "rbac.authorization.k8s.io"},
                        {"kind", "ClusterRole"},
                        {"name", b % 2 == 0 ? "view" : "edit"}}}};
      // Two of the five bindings are cluster-wide and three are namespaced, which gives 4,000
      // cluster role bindings and 6,000 role bindings in total.
      if (b < 2) {
        (void)server.Create("clusterrolebindings", std::move(binding));
      } else {
        // Since b is 2 to 4 here, the binding never lands in the account's own namespace: user-19
        // lives in team-19 and is bound in team-1, team-2 and team-3. A listing has to match
        // bindings to accounts across namespaces.
        binding["metadata"]["namespace"] = "team-" + std::to_string((a + b) % kNamespaces);
        (void)server.Create("rolebindings", std::move(binding));
      }
    }
  }
}

// Builds the cluster on first use, so a run filtered to the benchmarks that don't need it first
// still works, and repeated calls of a benchmark function don't seed again. The object is kept
// until the process ends.
Cluster& SharedCluster() {
  static Cluster* cluster = [] {
    auto* c = new Cluster;
    tessary::testcluster::Options options;
    auto started = tessary::testcluster::Server::Start(options);
    if (!started) {
      std::fprintf(stderr, "start test cluster: %s\n", started.error().Message().c_str());
      std::exit(1);
    }
    c->server = std::move(*started);
    Seed(*c->server);
    std::string pattern = (std::filesystem::temp_directory_path() / "list-bench-XXXXXX").string();
    // mkdtemp replaces the six X characters inside the buffer it is given, so it needs a writable
    // string and not a literal. The finished path is then copied into dir.
    c->dir = ::mkdtemp(pattern.data());
    c->kubeconfig = c->dir + "/operator.kubeconfig";
    (void)c->server->WriteOperatorKubeconfig(c->kubeconfig);
    // Reads the kubeconfig path filled in just above, so the file has to be written before this
    // call.
    auto service = tessary::service::Connect(c->kubeconfig, "");
    if (!service) {
      std::fprintf(stderr, "connect: %s\n", service.error().Message().c_str());
      std::exit(1);
    }
    c->service = std::make_unique<tessary::service::Service>(std::move(*service));
    return c;
  }();
  return *cluster;
}

void SetLatency(Cluster& c, std::chrono::milliseconds latency) {
  // Clearing first keeps rules from piling up when this is called repeatedly. A latency of 0
  // therefore just removes the delay.
  c.server->ClearFaults();
  if (latency > 0ms) {
    tessary::testcluster::FaultRule rule;
    rule.path = "*";
    rule.delay = latency;
    c.server->AddFault(rule);
  }
}

void BM_List(benchmark::State& state) {
  Cluster& c = SharedCluster();
  SetLatency(c, std::chrono::milliseconds(state.range(0)));
  const tessary::Context ctx = tessary::Context::Background();
  std::size_t requests = 0;
  std::size_t accounts = 0;
  std::size_t bindings = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    // Resetting the log is kept out of the measured time. As it happens in every iteration, the
    // requests counter is that of the last listing and needs no averaging.
    state.PauseTiming();
    c.server->ClearRequests();
    state.ResumeTiming();
    // Declared before the result, so it is destroyed after it. The constructor zeroes the thread's
    // counters, which makes each iteration's peak independent of the one before.
    AllocationScope scope;
    auto listed = c.service->List(ctx, "");
    if (!listed) {
      state.SkipWithError(listed.error().Message().c_str());
      break;
    }
    accounts = listed->size();
    // Starts again for each listing; otherwise the total would grow with the number of iterations.
    bindings = 0;
    for (const auto& account : *listed) {
      bindings += account.bindings.size();
    }
    // Read while the listing is still held, so the figure covers the working memory and the result
    // together. It is the last iteration's peak, not the maximum over all of them.
    peak = scope.Peak();
    requests = c.server->CountRequests();
  }
  SetLatency(c, 0ms);
  state.counters["requests"] = static_cast<double>(requests);
  // Together with the bindings counter this shows whether the listing saw the seeded data: compare
  // them with kAccounts and with kAccounts * kBindingsPerAccount.
  state.counters["accounts"] = static_cast<double>(accounts);
  state.counters["bindings"] = static_cast<double>(bindings);
  state.counters["peak_alloc_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["maxrss_MiB"] = MaxRSSMiB();
}
// Runs once without delay and once with 20 ms; the argument reaches the function as
// state.range(0). Real time is used so that waiting for replies counts.
BENCHMARK(BM_List)->ArgName("latency_ms")->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The client's CPU in a listing, without the server and the network: the
// three List bodies of the cluster above parsed into documents, decoded into
// the typed objects (in one pass, as the client does, and through a document
// for comparison), then each account's credential history read as the
// listing reads it.
struct ListBodies {
  std::string accounts;
  std::string clusterBindings;
  std::string roleBindings;
};

const ListBodies& Bodies() {
  // Built once and kept, so the decoding benchmarks work on identical text and none of them pays
  // for fetching or serialising it, as long as Bodies() is called before the loop.
  static const ListBodies bodies = [] {
    Cluster& c = SharedCluster();
    auto body = [&](const char* resource, const char* kind, const char* apiVersion) {
      // If this lookup fails, the body gets an empty items array, which shows up as a low objects
      // counter in the decoding benchmarks.
      auto items = c.server->List(resource, "", kSelector);
      json list = {{"kind", kind},
                   {"apiVersion", apiVersion},
                   {"metadata", {{"resourceVersion", "1"}}},
                   {"items", items ? json(*items) : json::array()}};
      // dump() without arguments writes compact JSON with no indentation, so the bytes counter
      // holds no padding.
      return list.dump();
    };
    return ListBodies{body("serviceaccounts", "ServiceAccountList", "v1"),
                      body("clusterrolebindings", "ClusterRoleBindingList", "rbac.authorization.k8s.io/v1"),
                      body("rolebindings", "RoleBindingList", "rbac.authorization.k8s.io/v1")};
  }();
  return bodies;
}

void BM_ListBodiesParse(benchmark::State& state) {
  const ListBodies& b = Bodies();
  for (auto _ : state) {
    for (const std::string* body : {&b.accounts, &b.clusterBindings, &b.roleBindings}) {
      // The parsed document is destroyed at the end of each pass, so the time includes freeing it
      // as well as building it.
      auto parsed = tessary::kube::ParseJson(*body);
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.counters["bytes"] =
      static_cast<double>(b.accounts.size() + b.clusterBindings.size() + b.roleBindings.size());
}
BENCHMARK(BM_ListBodiesParse)->Unit(benchmark::kMillisecond);

// The body as the client holds it after the response: one shared string.
std::shared_ptr<const std::string> Shared(const std::string& body) {
  // Copies the text. The decoding benchmarks call this before their loop, so the copy is neither
  // timed nor counted in the allocation peak.
  return std::make_shared<const std::string>(body);
}

template <typename T>
std::size_t DecodeOnePass(const std::shared_ptr<const std::string>& body) {
  auto list = tessary::kube::DecodeListBody<T>(body);
  // A body that can't be decoded counts as 0 objects and does not stop the benchmark. With all
  // three bodies decoded the sum is 2000 + 4000 + 6000 = 12000.
  return list ? list->items.size() : 0;
}

// The way the client decodes: each object read in one pass from the text.
void BM_ListBodiesParseAndDecode(benchmark::State& state) {
  const ListBodies& b = Bodies();
  const auto accounts = Shared(b.accounts);
  const auto clusterBindings = Shared(b.clusterBindings);
  const auto roleBindings = Shared(b.roleBindings);
  std::size_t objects = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    AllocationScope scope;
    objects = DecodeOnePass<tessary::kube::ServiceAccount>(accounts) +
              DecodeOnePass<tessary::kube::ClusterRoleBinding>(clusterBindings) +
              DecodeOnePass<tessary::kube::RoleBinding>(roleBindings);
    // The helper drops its list before returning, so the three lists are not held together. The
    // peak reflects the most expensive body, not the sum of all three.
    peak = scope.Peak();
  }
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["peak_alloc_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ListBodiesParseAndDecode)->Unit(benchmark::kMillisecond);

template <typename T>
std::size_t DecodeDocument(const std::string& body) {
  auto parsed = tessary::kube::ParseJson(body);
  if (!parsed) {
    return 0;
  }
  // The document is handed over with std::move, so its parts can be taken instead of copied. The
  // number returned is comparable with that of DecodeOnePass.
  auto list = tessary::kube::DecodeList<T>(std::move(*parsed));
  return list ? list->items.size() : 0;
}

// For comparison: the whole body parsed into a document first, then decoded.
void BM_ListBodiesDocumentDecode(benchmark::State& state) {
  const ListBodies& b = Bodies();
  std::size_t objects = 0;
  std::size_t peak = 0;
  for (auto _ : state) {
    // The body texts were allocated before this scope, as in the one-pass benchmark, so the two
    // peaks leave out the same input and can be compared directly.
    AllocationScope scope;
    objects = DecodeDocument<tessary::kube::ServiceAccount>(b.accounts) +
              DecodeDocument<tessary::kube::ClusterRoleBinding>(b.clusterBindings) +
              DecodeDocument<tessary::kube::RoleBinding>(b.roleBindings);
    peak = scope.Peak();
  }
  state.counters["objects"] = static_cast<double>(objects);
  state.counters["peak_alloc_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ListBodiesDocumentDecode)->Unit(benchmark::kMillisecond);

void BM_ListCredentialHistories(benchmark::State& state) {
  // Decoding happens once, ahead of the loop, so only the reading of the annotations is timed.
  auto accounts = tessary::kube::DecodeListBody<tessary::kube::ServiceAccount>(Shared(Bodies().accounts));
  std::size_t credentials = 0;
  for (auto _ : state) {
    credentials = 0;
    for (const auto& account : accounts->items) {
      auto read = tessary::service::ReadCredentials(account);
      // A history that can't be read adds nothing. With three credentials for each of 2000
      // accounts the full count is 6000.
      credentials += read ? read->size() : 0;
    }
  }
  state.counters["credentials"] = static_cast<double>(credentials);
}
BENCHMARK(BM_ListCredentialHistories)->Unit(benchmark::kMillisecond);

// Runs kubectl with `args` against the cluster, output discarded; false when it fails.
bool Kubectl(const Cluster& c, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"kubectl", "--kubeconfig", c.kubeconfig};
  argv.insert(argv.end(), args.begin(), args.end());
  // The pointers refer to the characters inside argv's strings, so they are collected only after
  // argv is complete. Adding to argv later could move the strings and leave these pointers
  // dangling.
  std::vector<char*> cargv;
  for (std::string& a : argv) {
    cargv.push_back(a.data());
  }
  // posix_spawn finds the end of the argument list by this null pointer; the environment list
  // below needs one too.
  cargv.push_back(nullptr);
  // This is the child's entire environment, nothing is inherited. HOME and the cache directory
  // point into the benchmark's own directory, so the user's kubectl settings play no part and the
  // discovery cache carries over from one call to the next.
  std::vector<std::string> env = {"HOME=" + c.dir, "KUBECACHEDIR=" + c.dir + "/cache", "PATH=/usr/bin:/bin"};
  std::vector<char*> cenv;
  for (std::string& e : env) {
    cenv.push_back(e.data());
  }
  cenv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Only standard output is redirected. Standard error stays connected, so kubectl's own messages
  // remain visible when a command fails.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, "/usr/bin/kubectl", &actions, nullptr, cargv.data(), cenv.data());
  // Released before rc is examined, so the failure path needs no cleanup of its own.
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    return false;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Success means a normal exit with status 0; a child ended by a signal counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The same three lists fetched by kubectl, one process after the other, with
// its discovery cache warm.
void BM_KubectlThreeLists(benchmark::State& state) {
  Cluster& c = SharedCluster();
  if (access("/usr/bin/kubectl", X_OK) != 0) {
    state.SkipWithError("kubectl is not installed");
    return;
  }
  // The -A flag widens the two namespaced kinds to all namespaces; cluster role bindings have no
  // namespace and go without it.
  const std::vector<std::vector<std::string>> commands = {
      {"get", "serviceaccounts", "-A", "-l", kSelector, "-o", "json"},
      {"get", "clusterrolebindings", "-l", kSelector, "-o", "json"},
      {"get", "rolebindings", "-A", "-l", kSelector, "-o", "json"},
  };
  // An untimed round that fills the discovery cache. It runs before the delay is set, so the
  // warm-up itself is not slowed down.
  for (const auto& command : commands) {
    if (!Kubectl(c, command)) {
      state.SkipWithError("kubectl failed");
      return;
    }
  }
  SetLatency(c, std::chrono::milliseconds(state.range(0)));
  std::size_t requests = 0;
  for (auto _ : state) {
    state.PauseTiming();
    c.server->ClearRequests();
    state.ResumeTiming();
    for (const auto& command : commands) {
      if (!Kubectl(c, command)) {
        state.SkipWithError("kubectl failed");
        break;
      }
    }
    // Read after all three commands, so it covers everything the three processes asked for in the
    // last iteration.
    requests = c.server->CountRequests();
  }
  SetLatency(c, 0ms);
  state.counters["requests"] = static_cast<double>(requests);
}
// Real time is essential here: the work is done in child processes, whose CPU time does not appear
// in the benchmark thread's own.
BENCHMARK(BM_KubectlThreeLists)
    ->ArgName("latency_ms")
    ->Arg(0)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
