/*
 * Runs the API server inside the calling process and gives tests direct access to its state. Start
 * configures the HTTP layer, binds the port, creates the built-in namespaces and then launches two
 * threads, one for listening and one for the store's janitor. HTTP requests all go to
 * ApiServer::Handle, while the object methods go straight to the same store and so skip
 * authentication, faults and the log. Stop undoes this in a fixed order: release waiting handlers,
 * stop listening, cut connections, join the threads.
 */
#include "testcluster/server.h"

#include <httplib.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "core/base64.h"
#include "core/format.h"
#include "testcluster/api_server.h"
#include "testcluster/json_access.h"
#include "testcluster/kubeconfig.h"
#include "testcluster/random.h"
#include "testcluster/status.h"
#include "testcluster/tls.h"

namespace tessary::testcluster {
namespace {

// Threads serving connections; a watch holds one for its whole life and an
// idle keep-alive connection one until it times out, so a few dozen clients
// that each send reads together need this many.
constexpr std::size_t kWorkers = 128;
// The API server's own limit on request bodies.
constexpr std::size_t kMaxBody = std::size_t{3} * 1024 * 1024;

const char* const kBuiltinNamespaces[] = {"default", "kube-node-lease", "kube-public", "kube-system"};

// Lets the object methods fail with a not-found error before they touch the store. On success the
// Expected holds a pointer, which is why callers write **type.
Expected<const ResourceType*> TypeNamed(std::string_view resource) {
  const ResourceType* type = FindStoredType(resource);
  if (type == nullptr) {
    return Error::New(Sprintf("unknown resource %q", resource), ErrorKind::kNotFound);
  }
  return type;
}

}  // namespace

// Members are destroyed in reverse order, so http goes before api, to which its handlers hold a
// raw pointer. Both threads must be joined by then, since destroying a joinable std::thread ends
// the process.
struct Server::Impl {
  explicit Impl(const Options& options) : api(options) {}

  ApiServer api;
  std::unique_ptr<httplib::Server> http;
  std::thread listener;
  std::thread janitor;
  // Set by the listener thread as its last act. Start reads it to notice a listener that ended
  // early, and Stop to know that the worker pool has drained.
  std::atomic<bool> listener_done{false};
  std::string url;
  std::string ca_pem;
  int port = 0;
  // Held for the whole of Stop, so a second caller waits until the first has finished and then
  // returns.
  std::mutex stop_mu;
  bool stopped = false;
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Server::~Server() { Stop(); }

Expected<std::unique_ptr<Server>> Server::Start(Options options) {
  // Must happen before Impl is built, because the ApiServer constructor copies the token. Thirty
  // bytes encode to 40 characters without padding, which makes 46 with the prefix.
  if (options.admin_token.empty()) {
    options.admin_token = "admin-" + Base64URLEncode(RandomBytes(30));
  }
  auto impl = std::make_unique<Impl>(options);
  if (options.http) {
    impl->http = std::make_unique<httplib::Server>();
  } else {
    Expected<ServerCertificates> certs = GenerateServerCertificates();
    if (!certs) {
      return Errorf("start test cluster: %w", certs.error());
    }
    impl->http = std::make_unique<httplib::SSLServer>(certs->cert.get(), certs->key.get());
    impl->ca_pem = certs->ca_pem;
  }
  // An SSLServer whose context failed to initialize reports it here rather than by throwing.
  if (!impl->http->is_valid()) {
    return Error::New("start test cluster: the TLS context could not be set up");
  }
  // httplib takes ownership of the queue and deletes it when listening ends.
  impl->http->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  impl->http->set_payload_max_length(kMaxBody);
  // Answers go out as headers and body in two writes; Nagle's algorithm would hold the second for an ACK.
  impl->http->set_tcp_nodelay(true);
  // The handlers capture this pointer and not impl, which is moved away below; the Impl stays at
  // the same heap address.
  ApiServer* api = &impl->api;
  const auto handler = [api](const httplib::Request& req, httplib::Response& res) { api->Handle(req, res); };
  // One catch-all pattern per method leaves the routing to ApiServer, so unknown paths also get
  // faults, authentication and a log entry.
  impl->http->Get(".*", handler);
  impl->http->Post(".*", handler);
  impl->http->Put(".*", handler);
  impl->http->Patch(".*", handler);
  impl->http->Delete(".*", handler);

  // bind_to_port returns a bool and bind_to_any_port a port number, so a failed bind is mapped to
  // -1 to let one test below cover both.
  if (options.port != 0) {
    impl->port = impl->http->bind_to_port("127.0.0.1", options.port) ? options.port : -1;
  } else {
    impl->port = impl->http->bind_to_any_port("127.0.0.1");
  }
  if (impl->port <= 0) {
    return Error::New(Sprintf("start test cluster: cannot listen on 127.0.0.1:%d", options.port));
  }
  // The URL and address need the real port, so they follow the bind. They are set before the
  // threads start, which makes them visible there without a lock.
  impl->url = Sprintf("%s://127.0.0.1:%d", options.http ? "http" : "https", impl->port);
  api->server_address = Sprintf("127.0.0.1:%d", impl->port);
  api->connections.SetServerPort(impl->port);
  for (const char* ns : kBuiltinNamespaces) {
    if (auto created = api->store.Create(NamespaceType(), "", {{"metadata", {{"name", ns}}}}, false);
        !created) {
      return Errorf("start test cluster: %w", created.error());
    }
  }

  Impl* raw = impl.get();
  raw->listener = std::thread([raw] {
    // A client that goes away mid-answer must not kill the process; the worker
    // threads started from here inherit this mask.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    // Blocks until the server is stopped or listening fails; in both cases the flag is set
    // afterwards.
    raw->http->listen_after_bind();
    raw->listener_done = true;
  });
  raw->janitor = std::thread([raw] { raw->api.store.RunJanitor(); });
  // From here on the Server owns the Impl, so the destructor stops and joins the threads on each
  // way out. raw stays valid because the Impl itself does not move.
  std::unique_ptr<Server> server(new Server(std::move(impl)));
  // Waits for at most 5000 sleeps of 1 ms, about five seconds, and gives up sooner when the
  // listener has already ended.
  for (int i = 0; i < 5000 && !raw->http->is_running() && !raw->listener_done; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!raw->http->is_running()) {
    server->Stop();
    return Error::New("start test cluster: the listener did not start");
  }
  return server;
}

void Server::Stop() {
  std::lock_guard lock(impl_->stop_mu);
  if (impl_->stopped) {
    return;
  }
  impl_->stopped = true;
  // Comes first so that handlers sitting in a fault delay wake up; their workers could not finish
  // otherwise, and the listener waits for its workers.
  impl_->api.Shutdown();
  impl_->http->stop();
  // Idle keep-alive connections would hold their workers for seconds; cut them
  // until the listener has drained its pool.
  while (impl_->listener.joinable() && !impl_->listener_done) {
    // Repeated because Handle may note another connection after a sweep.
    impl_->api.connections.DropAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (impl_->listener.joinable()) {
    impl_->listener.join();
  }
  // Depends on the store shutdown inside api.Shutdown() to make RunJanitor return; without it this
  // join would block.
  if (impl_->janitor.joinable()) {
    impl_->janitor.join();
  }
}

// The URL and the CA are written in Start and not changed afterwards, so references can be handed
// out without a lock. They are valid for as long as the Server lives.
const std::string& Server::URL() const { return impl_->url; }
int Server::Port() const { return impl_->port; }
const std::string& Server::CAPEM() const { return impl_->ca_pem; }
const std::string& Server::AdminToken() const { return impl_->api.admin_token; }

std::string Server::OperatorKubeconfig(const std::string& context_name) const {
  return KubeconfigForToken(impl_->api.admin_token, context_name);
}

std::string Server::KubeconfigForToken(const std::string& token, const std::string& context_name) const {
  return RenderKubeconfig(impl_->url, impl_->ca_pem, token, context_name);
}

Error Server::WriteOperatorKubeconfig(const std::string& path, const std::string& context_name) const {
  return WritePrivateFile(path, OperatorKubeconfig(context_name));
}

Expected<nlohmann::json> Server::Create(std::string_view resource, nlohmann::json object) {
  Expected<const ResourceType*> type = TypeNamed(resource);
  if (!type) {
    return type.error();
  }
  // Read in a statement of its own because the order in which arguments are evaluated is not
  // fixed: inside the call below, object might already have been moved from.
  const std::string ns = MetaString(object, "namespace");
  return impl_->api.store.Create(**type, ns, std::move(object), false);
}

Expected<nlohmann::json> Server::Update(std::string_view resource, nlohmann::json object) {
  Expected<const ResourceType*> type = TypeNamed(resource);
  if (!type) {
    return type.error();
  }
  const std::string ns = MetaString(object, "namespace");
  const std::string name = MetaString(object, "name");
  return impl_->api.store.Update(**type, ns, name, std::move(object), false);
}

Expected<nlohmann::json> Server::Get(std::string_view resource, std::string_view ns,
                                     std::string_view name) const {
  Expected<const ResourceType*> type = TypeNamed(resource);
  if (!type) {
    return type.error();
  }
  return impl_->api.store.Get(**type, std::string(ns), std::string(name));
}

Expected<nlohmann::json> Server::Delete(std::string_view resource, std::string_view ns,
                                        std::string_view name) {
  Expected<const ResourceType*> type = TypeNamed(resource);
  if (!type) {
    return type.error();
  }
  return impl_->api.store.Delete(**type, std::string(ns), std::string(name), {}, false);
}

Expected<std::vector<nlohmann::json>> Server::List(std::string_view resource, std::string_view ns,
                                                   std::string_view label_selector) const {
  Expected<const ResourceType*> type = TypeNamed(resource);
  if (!type) {
    return type.error();
  }
  // A malformed selector is returned as an error before the store is read.
  Expected<LabelSelector> labels = LabelSelector::Parse(label_selector);
  if (!labels) {
    return labels.error();
  }
  return impl_->api.store.List(**type, std::string(ns), *labels, FieldSelector()).items;
}

// Builds the body of a TokenRequest and takes the token from the status of the answer. The default
// lifetime of one hour is sent as expirationSeconds 3600.
Expected<std::string> Server::IssueToken(std::string_view ns, std::string_view name,
                                         std::chrono::seconds lifetime) {
  Expected<nlohmann::json> answer =
      impl_->api.RequestToken(std::string(ns), std::string(name),
                              {{"spec", {{"expirationSeconds", lifetime.count()}}}}, false, nullptr);
  if (!answer) {
    return answer.error();
  }
  return (*answer)["status"]["token"].get<std::string>();
}

std::vector<std::string> Server::IssuedTokens() const { return impl_->api.tokens.Minted(); }

std::vector<RequestRecord> Server::Requests() const { return impl_->api.log.Snapshot(); }
void Server::ClearRequests() { impl_->api.log.Clear(); }
std::size_t Server::CountRequests(std::string_view method, std::string_view path_glob) const {
  return impl_->api.log.Count(method, path_glob);
}

void Server::AddFault(FaultRule rule) { impl_->api.faults.Add(std::move(rule)); }
void Server::ClearFaults() { impl_->api.faults.Clear(); }

// An unknown resource name is reported, and no conflicts are set up.
Error Server::InjectConflicts(std::string_view resource, std::string_view ns, std::string_view name,
                              int count) {
  Expected<const ResourceType*> type = TypeNamed(resource);
  if (!type) {
    return type.error();
  }
  impl_->api.store.InjectConflicts(**type, std::string(ns), std::string(name), count);
  return {};
}

std::chrono::system_clock::time_point Server::Now() const { return impl_->api.clock.Now(); }

void Server::AdvanceClock(std::chrono::nanoseconds by) {
  // The clock moves before the wake-up; a thread woken first could read the old time and go back
  // to waiting.
  impl_->api.clock.Advance(by);
  impl_->api.store.Wake();
}

void Server::SetTerminatingDelay(std::chrono::milliseconds delay) {
  impl_->api.store.SetTerminatingDelay(delay);
}

void Server::SetTokenMaxSeconds(std::optional<std::int64_t> seconds) {
  // Capturing by reference is fine, as the callback runs before UpdateTokenSettings returns.
  impl_->api.UpdateTokenSettings([&](TokenSettings& s) { s.max_seconds = seconds; });
}

void Server::SetTokensWithoutJTI(bool on) {
  impl_->api.UpdateTokenSettings([&](TokenSettings& s) { s.without_jti = on; });
}

void Server::SetOpaqueTokens(bool on) {
  impl_->api.UpdateTokenSettings([&](TokenSettings& s) { s.opaque = on; });
}

}  // namespace tessary::testcluster
