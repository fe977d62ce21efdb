/*
 * Drives a real API server for the tests through scripts/realcluster.sh, which runs as a
 * background process. The two sides talk through files in one directory: the script's "ready" file
 * ends the wait in Start, and Control writes a command, signals the script and polls for its
 * answer. Objects are created and read by running kubectl with the operator's kubeconfig, and the
 * audit log is read straight from disk. Calls that use kubectl share the same scratch files, so
 * they must not overlap on one cluster.
 */
#include "support/real_cluster.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "support/files.h"

namespace tessary::testsupport {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// apiVersion and kind of the resources the tests create.
std::pair<std::string, std::string> TypeOf(std::string_view resource) {
  if (resource == "namespaces") {
    return {"v1", "Namespace"};
  }
  if (resource == "serviceaccounts") {
    return {"v1", "ServiceAccount"};
  }
  const std::string rbac = "rbac.authorization.k8s.io/v1";
  if (resource == "roles") {
    return {rbac, "Role"};
  }
  if (resource == "clusterroles") {
    return {rbac, "ClusterRole"};
  }
  if (resource == "rolebindings") {
    return {rbac, "RoleBinding"};
  }
  // Any other name ends up here, so a new resource needs its own branch above or it is created as
  // a ClusterRoleBinding.
  return {rbac, "ClusterRoleBinding"};
}

}  // namespace

// An unset variable reads as empty, which ClusterTest takes as the sign to use the in-process test
// cluster.
std::string RealCluster::BinaryDir() {
  const char* dir = ::getenv("TESSARY_REAL_CLUSTER_BIN");
  return dir != nullptr ? dir : "";
}

std::unique_ptr<RealCluster> RealCluster::Start(const std::string& dir, const std::string& context,
                                                std::string* error, const std::string& apiserverFlags) {
  std::unique_ptr<RealCluster> cluster(new RealCluster());
  cluster->dir_ = dir;
  fs::create_directories(dir + "/kubectl-home");
  const std::string log = dir + "/realcluster.log";
  const char* home = ::getenv("HOME");
  // The script sees only the variables listed here, so anything else it should take from the
  // test's environment has to be added. HOME falls back to the cluster's directory when it is
  // unset.
  cluster->pid_ = StartProcess(
      {"/bin/bash", std::string(TESSARY_SOURCE_DIR) + "/scripts/realcluster.sh", "serve", dir, context},
      {"PATH=/usr/bin:/bin", "HOME=" + std::string(home != nullptr ? home : dir),
       "TESSARY_REAL_CLUSTER_BIN=" + BinaryDir(), "REALCLUSTER_APISERVER_FLAGS=" + apiserverFlags},
      log);
  if (cluster->pid_ < 0) {
    *error = "cannot start scripts/realcluster.sh";
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  // Polls for the script's "ready" file, and gives up early when the script has ended, so that a
  // failed start does not cost the full three minutes. The error then carries the script's log.
  while (!fs::exists(dir + "/ready")) {
    int status = 0;
    if (::waitpid(cluster->pid_, &status, WNOHANG) == cluster->pid_ ||
        std::chrono::steady_clock::now() > deadline) {
      if (WIFEXITED(status) || WIFSIGNALED(status)) {
        cluster->pid_ = -1;
      }
      *error = "the real cluster did not become ready:\n" + ReadFile(log);
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  cluster->kubeconfig_ = dir + "/operator.kubeconfig";
  // The "ready" file also holds the server's URL; its line end is trimmed so that the URL can be
  // used as it is.
  cluster->url_ = ReadFile(dir + "/ready");
  while (!cluster->url_.empty() && cluster->url_.back() == '\n') {
    cluster->url_.pop_back();
  }
  return cluster;
}

RealCluster::~RealCluster() { StopProcess(pid_); }

// Returns an empty string when the script answers "ok", otherwise the command with the answer or
// the reason there was none.
std::string RealCluster::Control(const std::string& command) const {
  const std::string done = dir_ + "/control.done";
  // An answer left from an earlier command would end the wait below at once, so it goes first. The
  // command must also be on disk before the signal; the temporary stream closes at the end of its
  // statement.
  fs::remove(done);
  std::ofstream(dir_ + "/control") << command << "\n";
  if (pid_ < 0 || ::kill(pid_, SIGUSR1) != 0) {
    return "the real cluster's script does not run";
  }
  // The script answers within the two minutes it gives a server to start.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!fs::exists(done)) {
    // Ended (left for the destructor to reap), or no answer in time.
    siginfo_t info{};
    // WNOWAIT leaves an ended script unreaped, so its ID stays valid for StopProcess. With WNOHANG
    // the call also returns 0 when nothing has ended; si_pid then stays 0, which is why it is
    // compared too.
    const bool ended = ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       info.si_pid == pid_;
    if (ended || std::chrono::steady_clock::now() > deadline) {
      return command + ": no answer from the real cluster's script:\n" + ReadFile(dir_ + "/realcluster.log");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string answer = ReadFile(done);
  while (!answer.empty() && answer.back() == '\n') {
    answer.pop_back();
  }
  return answer == "ok" ? "" : command + ": " + answer;
}

std::string RealCluster::CAPEM() const { return ReadFile(dir_ + "/ca.crt"); }

std::string RealCluster::AuditLog() const { return ReadFile(dir_ + "/audit.log"); }

std::vector<json> RealCluster::AuditEvents() const {
  std::vector<json> events;
  std::istringstream lines(ReadFile(dir_ + "/audit.log"));
  for (std::string line; std::getline(lines, line);) {
    // Parsing without exceptions lets a line that is not complete JSON, such as one still being
    // written, be skipped.
    json event = json::parse(line, nullptr, false);
    if (!event.is_discarded()) {
      events.push_back(std::move(event));
    }
  }
  return events;
}

ProcessResult RealCluster::Kubectl(std::vector<std::string> args) const {
  // The connection options go in front of the caller's arguments, so callers pass just the
  // subcommand and what follows it.
  args.insert(args.begin(), {kKubectl, "--kubeconfig", kubeconfig_, "--request-timeout=20s"});
  return RunProcess(std::move(args),
                    {"HOME=" + dir_ + "/kubectl-home", "KUBECACHEDIR=" + dir_ + "/kubectl-home/cache",
                     "PATH=/usr/bin:/bin"},
                    dir_);
}

// Fills in apiVersion and kind from the resource name, so tests can leave them out. Returns an
// empty string on success, otherwise kubectl's error text, or a fixed message when kubectl printed
// none.
std::string RealCluster::Create(std::string_view resource, json object, bool replace) const {
  const auto [apiVersion, kind] = TypeOf(resource);
  object["apiVersion"] = apiVersion;
  object["kind"] = kind;
  const std::string file = dir_ + "/object.json";
  std::ofstream(file) << object.dump();
  ProcessResult r = Kubectl({"create", "-f", file});
  // Replacing is a second step, tried only when the object turned out to exist; other failures are
  // reported as they are.
  if (r.status != 0 && replace && r.err.find("AlreadyExists") != std::string::npos) {
    r = Kubectl({"replace", "-f", file});
  }
  return r.status == 0 ? "" : r.err.empty() ? "kubectl failed" : r.err;
}

std::optional<json> RealCluster::Get(std::string_view resource, std::string_view ns,
                                     std::string_view name) const {
  std::vector<std::string> args = {"get", std::string(resource), std::string(name), "-o", "json"};
  // Without a namespace the flag is left out, as for cluster-wide kinds such as clusterroles.
  if (!ns.empty()) {
    args.insert(args.end(), {"-n", std::string(ns)});
  }
  const ProcessResult r = Kubectl(std::move(args));
  // Any failure of kubectl gives nullopt, not just a missing object.
  if (r.status != 0) {
    return std::nullopt;
  }
  return json::parse(r.out);
}

std::vector<json> RealCluster::List(std::string_view resource) const {
  const ProcessResult r = Kubectl({"get", std::string(resource), "--all-namespaces", "-o", "json"});
  // A failed call gives an empty list, the same result as a cluster without such objects.
  if (r.status != 0) {
    return {};
  }
  return json::parse(r.out)["items"].get<std::vector<json>>();
}

// Asks the API server for a new token of that ServiceAccount. The result is empty on failure,
// which NamespaceAdminKubeconfig checks for.
std::string RealCluster::Token(std::string_view ns, std::string_view name) const {
  ProcessResult r = Kubectl({"create", "token", std::string(name), "-n", std::string(ns)});
  while (!r.out.empty() && r.out.back() == '\n') {
    r.out.pop_back();
  }
  return r.status == 0 ? r.out : "";
}

}  // namespace tessary::testsupport
