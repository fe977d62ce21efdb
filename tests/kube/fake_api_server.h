/*
 * Serves a loopback port from its own thread, so a client under test goes through real sockets
 * and, if asked, TLS or mutual TLS. A request is recorded first, then passed to the current
 * handler, or answered with a 404 Status body if none is set. One mutex guards the handler, the
 * record and the release flag, but handlers run without it, so a test can inspect requests or swap
 * the handler while one is blocked in Hold(). Destruction releases blocked handlers before joining
 * the thread.
 */
#pragma once

// A small in-process HTTP(S) server standing in for an API server: every
// request is recorded and answered by the handler the test sets.

#include <httplib.h>
#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_pki.h"

namespace tessary::kube::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string target;  // path and query as sent
  httplib::Params params;
  httplib::Headers headers;
  std::string body;
  int remote_port = 0;
  std::string client_cn;  // common name of the client certificate, if any

  // An absent header and an empty one both give an empty string. httplib's header map ignores case
  // in names.
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
  std::string Param(const std::string& name) const {
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
  }
};

// A Status body as the API server sends it.
inline nlohmann::json StatusBody(int code, const std::string& reason, const std::string& message) {
  return {{"kind", "Status"},    {"apiVersion", "v1"}, {"metadata", nlohmann::json::object()},
          {"status", "Failure"}, {"message", message}, {"reason", reason},
          {"code", code}};
}

inline void Reply(httplib::Response& res, int status, const nlohmann::json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

class FakeApiServer {
 public:
  enum class Tls { kNone, kServer, kMutual };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // Returns once the server is running and its port is known. A null `server_cert` selects the one
  // from TestPki.
  explicit FakeApiServer(Tls tls = Tls::kServer, const Pem* server_cert = nullptr) : tls_(tls) {
    const TestPki& pki = TestPki::Get();
    const Pem& cert = server_cert ? *server_cert : pki.server;
    if (tls == Tls::kNone) {
      server_ = std::make_unique<httplib::Server>();
    } else {
      // httplib runs this callback while constructing the SSLServer, so the captured references
      // need not outlive this constructor.
      auto ssl = std::make_unique<httplib::SSLServer>([&cert, tls, &pki](SSL_CTX& ctx) {
        auto x509 = pki_detail::ParseCert(cert.cert);
        auto key = pki_detail::ParseKey(cert.key);
        if (SSL_CTX_use_certificate(&ctx, x509.get()) != 1 || SSL_CTX_use_PrivateKey(&ctx, key.get()) != 1) {
          return false;
        }
        if (tls == Tls::kMutual) {
          X509_STORE* store = X509_STORE_new();
          // The store takes its own reference, so the temporary certificate may be freed at the
          // end of the statement.
          X509_STORE_add_cert(store, pki_detail::ParseCert(pki.ca.cert).get());
          // Ownership of the store passes to the context; freeing it here would be a double free.
          SSL_CTX_set_cert_store(&ctx, store);
          // SSL_VERIFY_PEER alone would accept a client that sends no certificate; the second flag
          // fails that handshake.
          SSL_CTX_set_verify(&ctx, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        }
        return true;
      });
      ssl_ = ssl.get();
      server_ = std::move(ssl);
    }
    // A low limit would close reused connections early and so raise the count from Connections().
    server_->set_keep_alive_max_count(100000);
    server_->set_tcp_nodelay(true);  // as real API servers do; avoids 40 ms Nagle stalls
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
      // Recorded before the handler runs, so a request blocked in Hold() is already visible to the
      // test.
      Record(req);
      Handler h;
      {
        std::lock_guard<std::mutex> lock(mu_);
        // Copied so that the lock is gone before the call: Hold() locks the same non-recursive
        // mutex.
        h = handler_;
      }
      if (h) {
        h(req, res);
      } else {
        Reply(res, 404, StatusBody(404, "NotFound", "no handler"));
      }
    };
    server_->Get(".*", dispatch);
    server_->Post(".*", dispatch);
    server_->Put(".*", dispatch);
    server_->Delete(".*", dispatch);
    server_->Patch(".*", dispatch);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() does nothing to a server that is not running yet, so without this wait an early
    // destruction could hang in join().
    while (!server_->is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  ~FakeApiServer() {
    // Must come first: a handler still in Hold() would delay the join until its limit, 20 seconds
    // by default.
    Release();
    server_->stop();
    thread_.join();
  }

  FakeApiServer(const FakeApiServer&) = delete;
  FakeApiServer& operator=(const FakeApiServer&) = delete;

  void SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mu_);
    handler_ = std::move(handler);
  }

  // Answers every request with `status` and `body` as JSON.
  void AlwaysReply(int status, nlohmann::json body) {
    SetHandler([status, body](const httplib::Request&, httplib::Response& res) { Reply(res, status, body); });
  }

  // Blocks the calling handler until Release() (or the server goes away), at most `limit`.
  void Hold(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mu_);
    // The flag is not reset, so after the first Release() later calls return at once, as does one
    // that starts after it.
    released_cv_.wait_for(lock, limit, [this] { return released_; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      released_ = true;
    }
    released_cv_.notify_all();
  }

  std::string Url() const {
    return (tls_ == Tls::kNone ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port_);
  }
  int Port() const { return port_; }

  std::vector<RecordedRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }
  RecordedRequest LastRequest() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_.empty() ? RecordedRequest{} : requests_.back();
  }
  // Distinct client connections seen (by source port).
  size_t Connections() const {
    std::set<int> ports;
    // Requests() locks and returns a copy, so the lock must not be held here. Two requests from
    // port 50001 and one from 50002 give 2; a connection without a request is not counted.
    for (const auto& r : Requests()) {
      ports.insert(r.remote_port);
    }
    return ports.size();
  }
  // Completed server-side TLS handshakes.
  long TlsHandshakes() const { return ssl_ ? SSL_CTX_sess_accept_good(ssl_->ssl_context()) : 0; }

 private:
  void Record(const httplib::Request& req) {
    RecordedRequest r{req.method,  req.path, req.target,      req.params,
                      req.headers, req.body, req.remote_port, ""};
    if (req.ssl != nullptr) {
      // This call returns an owned reference, hence the X509_free below.
      if (X509* peer = SSL_get1_peer_certificate(req.ssl)) {
        char cn[256] = {0};
        X509_NAME_get_text_by_NID(X509_get_subject_name(peer), NID_commonName, cn, sizeof cn);
        r.client_cn = cn;
        X509_free(peer);
      }
    }
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(std::move(r));
  }

  Tls tls_;
  std::unique_ptr<httplib::Server> server_;
  // Points to the object server_ owns; null for kNone, where TlsHandshakes() returns 0.
  httplib::SSLServer* ssl_ = nullptr;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mu_;
  std::condition_variable released_cv_;
  bool released_ = false;
  Handler handler_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace tessary::kube::testing
