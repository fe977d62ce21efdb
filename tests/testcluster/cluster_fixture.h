/*
 * Gives each test its own running cluster server and an HTTP client signed in as operator. The
 * fixture starts the server before the test body and stops it afterwards, and its helpers create
 * objects on the server directly instead of over HTTP. The client adds the bearer token and turns
 * an answer into a Reply, with status 0 standing for a failed connection, so tests can check
 * failures without exceptions.
 */
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "testcluster/server.h"

namespace tessary::testcluster {

// One HTTP answer, with the body parsed when it is JSON.
struct Reply {
  int status = 0;  // 0: no answer (connection failed or dropped)
  std::string text;
  nlohmann::json body;
  httplib::Headers headers;

  // The guard is needed because value() throws on JSON that is not an object, such as a list or a
  // body that did not parse.
  std::string Message() const { return body.is_object() ? body.value("message", "") : ""; }
  std::string Header(const std::string& key) const {
    // Header names compare without regard to case. For a repeated header this gives just one of
    // its values.
    const auto it = headers.find(key);
    return it == headers.end() ? "" : it->second;
  }
};

// A client of the test cluster that trusts only its CA, as kubectl would.
class TestClient {
 public:
  TestClient(const Server& server, std::string token) : client_(server.URL()), token_(std::move(token)) {
    // Without a CA there is nothing to verify against, so the TLS setup is left out.
    if (!server.CAPEM().empty()) {
      BIO* bio = BIO_new_mem_buf(server.CAPEM().data(), int(server.CAPEM().size()));
      X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
      BIO_free(bio);
      X509_STORE* store = X509_STORE_new();
      // The store takes its own reference to the certificate, so the local one is released right
      // after.
      X509_STORE_add_cert(store, ca);
      X509_free(ca);
      // The client takes over the store, which is why it is not freed here.
      client_.set_ca_cert_store(store);
      client_.enable_server_certificate_verification(true);
    }
    // A request left without data ends with status 0 after this time instead of hanging the test
    // run.
    client_.set_read_timeout(std::chrono::seconds(20));
  }

  Reply Send(const std::string& method, const std::string& path, const std::string& body = "",
             const std::string& content_type = "application/json", httplib::Headers headers = {}) {
    // An empty token sends no Authorization header at all, which makes the request anonymous.
    if (!token_.empty()) {
      headers.emplace("Authorization", "Bearer " + token_);
    }
    httplib::Request req;
    req.method = method;
    req.path = path;
    req.headers = std::move(headers);
    // The content type goes out only together with a body, so a GET or a DELETE without options
    // carries none.
    if (!body.empty()) {
      req.body = body;
      req.set_header("Content-Type", content_type);
    }
    httplib::Result res = client_.send(req);
    Reply reply;
    if (!res) {
      return reply;
    }
    reply.status = res->status;
    reply.text = res->body;
    reply.headers = res->headers;
    // With exceptions turned off, a body that is not JSON gives a discarded value instead of
    // throwing; the raw text stays in reply.text.
    reply.body = nlohmann::json::parse(res->body, nullptr, false);
    return reply;
  }

  // A GET whose body is handed to `chunk` as it arrives (a watch); the status,
  // or 0 when there was no answer.
  int Stream(const std::string& path, const std::function<void(std::string_view)>& chunk) {
    httplib::Headers headers;
    if (!token_.empty()) {
      headers.emplace("Authorization", "Bearer " + token_);
    }
    httplib::Result res = client_.Get(path, headers, [&](const char* data, std::size_t length) {
      // The view points into the client's buffer and holds only during this call, so the callback
      // must copy what it wants to keep. Returning true keeps the transfer going.
      chunk(std::string_view(data, length));
      return true;
    });
    return res ? res->status : 0;
  }

  Reply Get(const std::string& path, httplib::Headers headers = {}) {
    return Send("GET", path, "", "", std::move(headers));
  }
  Reply Post(const std::string& path, const nlohmann::json& body) { return Send("POST", path, body.dump()); }
  Reply Put(const std::string& path, const nlohmann::json& body) { return Send("PUT", path, body.dump()); }
  Reply Patch(const std::string& path, const nlohmann::json& body,
              const std::string& type = "application/merge-patch+json") {
    return Send("PATCH", path, body.dump(), type);
  }
  // Null options become an empty body, which Send leaves out altogether.
  Reply Delete(const std::string& path, const nlohmann::json& options = nullptr) {
    return Send("DELETE", path, options.is_null() ? "" : options.dump());
  }

 private:
  httplib::Client client_;
  std::string token_;
};

// A running cluster and an operator client for each test.
class ClusterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Options options = ClusterOptions();
    auto started = Server::Start(options);
    // A fatal failure here leaves server_ null. GoogleTest then skips the test body but still runs
    // TearDown, hence the null check there.
    ASSERT_TRUE(started) << started.error().Message();
    server_ = std::move(*started);
    admin_ = std::make_unique<TestClient>(*server_, server_->AdminToken());
  }
  void TearDown() override {
    if (server_) {
      server_->Stop();
    }
  }
  // Override this to start the cluster with other settings. SetUp calls it, not a constructor, so
  // the override is in effect.
  virtual Options ClusterOptions() { return {}; }

  // Creates an object directly, failing the test when that fails.
  nlohmann::json MustCreate(std::string_view resource, nlohmann::json object) {
    auto created = server_->Create(resource, std::move(object));
    // Not fatal, because a function that returns a value cannot use ASSERT; the caller gets null
    // JSON after a failure.
    EXPECT_TRUE(created) << created.error().Message();
    return created ? *created : nlohmann::json();
  }
  nlohmann::json Namespace(const std::string& name) {
    return MustCreate("namespaces", {{"metadata", {{"name", name}}}});
  }
  nlohmann::json ServiceAccount(const std::string& ns, const std::string& name) {
    return MustCreate("serviceaccounts", {{"metadata", {{"name", name}, {"namespace", ns}}}});
  }
  TestClient ClientWithToken(const std::string& token) { return TestClient(*server_, token); }

  // Declared before the client, so the client is destroyed first.
  std::unique_ptr<Server> server_;
  std::unique_ptr<TestClient> admin_;
};

}  // namespace tessary::testcluster
