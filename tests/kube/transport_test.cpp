#include "kube/transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "fake_api_server.h"
#include "kube/curl_pool.h"
#include "kube/transport_limits.h"
#include "support/files.h"

namespace tessary::kube {
namespace {

using namespace std::chrono_literals;
using testing::FakeApiServer;
using testing::Reply;
using testing::TestPki;
using testsupport::TempDir;

// Echoes the request path, so every answer can be checked against its request.
void EchoPath(FakeApiServer& server) {
  server.SetHandler([](const httplib::Request& req, httplib::Response& res) {
    Reply(res, 200, {{"path", req.path}, {"host", req.get_header_value("Host")}});
  });
}

std::shared_ptr<Transport> MakeTransport(TransportConfig config) {
  auto transport = Transport::New(std::move(config));
  EXPECT_TRUE(transport) << transport.error().Message();
  return transport ? *transport : nullptr;
}

TransportConfig TrustingConfig(const FakeApiServer& server) {
  TransportConfig config;
  config.server = server.Url();
  config.ca_pem = TestPki::Get().ca.cert;
  return config;
}

TEST(TransportTest, SequentialRequestsReuseOneTlsConnection) {
  FakeApiServer server;
  EchoPath(server);
  auto transport = MakeTransport(TrustingConfig(server));
  for (int i = 0; i < 25; ++i) {
    HttpRequest req;
    req.path = "/api/v1/namespaces/n" + std::to_string(i);
    auto res = transport->Do(Context::Background(), req);
    ASSERT_TRUE(res) << res.error().Message();
    ASSERT_EQ(res->status, 200);
    EXPECT_EQ(nlohmann::json::parse(res->body)["path"], req.path);
    EXPECT_EQ(res->content_type, "application/json");
  }
  EXPECT_EQ(server.Connections(), 1u);
  EXPECT_EQ(server.TlsHandshakes(), 1);
}

TEST(TransportTest, ConcurrentRequestsFromSeveralThreads) {
  FakeApiServer server;
  EchoPath(server);
  auto transport = MakeTransport(TrustingConfig(server));
  constexpr int kThreads = 6;
  constexpr int kEach = 15;
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        HttpRequest req;
        req.path = "/t" + std::to_string(t) + "/" + std::to_string(i);
        auto res = transport->Do(Context::Background(), req);
        if (res && res->status == 200 && nlohmann::json::parse(res->body)["path"] == req.path) {
          ++ok;
        }
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(ok.load(), kThreads * kEach);
  // Connections are reused: at most one per concurrent request, each with one handshake.
  EXPECT_LE(server.Connections(), static_cast<size_t>(kThreads));
  EXPECT_EQ(static_cast<size_t>(server.TlsHandshakes()), server.Connections());
}

TEST(CurlPoolTest, CallersAtOnceGetDistinctHandlesAndReuseThem) {
  CurlPool pool;
  constexpr int kCallers = 4;
  std::vector<std::unique_ptr<CurlSlot>> slots(kCallers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCallers; ++i) {
    threads.emplace_back([&, i] { slots[i] = pool.Take(); });
  }
  for (auto& t : threads) {
    t.join();
  }
  std::set<CURL*> easy;
  std::set<CURLM*> multi;
  for (const auto& slot : slots) {
    ASSERT_NE(slot, nullptr);
    easy.insert(slot->easy);
    multi.insert(slot->multi);
  }
  EXPECT_EQ(easy.size(), static_cast<size_t>(kCallers));
  EXPECT_EQ(multi.size(), static_cast<size_t>(kCallers));
  CURL* last = slots.back()->easy;
  for (auto& slot : slots) {
    pool.Give(std::move(slot));
  }
  auto again = pool.Take();
  EXPECT_EQ(again->easy, last) << "the most recently used slot comes first";
  pool.Give(std::move(again));
}

TEST(TransportTest, VerifiesTheServerUnlessTold) {
  const TestPki& pki = TestPki::Get();
  struct Case {
    std::string name;
    const testing::Pem* server_cert;
    std::string ca;
    bool insecure;
    std::string tls_server_name;
    bool want_ok;
  };
  const std::vector<Case> cases = {
      {"trusted CA", &pki.server, pki.ca.cert, false, "", true},
      {"unknown CA", &pki.other_server, pki.ca.cert, false, "", false},
      {"system store does not know the test CA", &pki.server, "", false, "", false},
      {"unknown CA but insecure", &pki.other_server, pki.ca.cert, true, "", true},
      {"name mismatch", &pki.named, pki.ca.cert, false, "", false},
      {"name given by tls-server-name", &pki.named, pki.ca.cert, false, "kube.test", true},
      {"wrong tls-server-name", &pki.server, pki.ca.cert, false, "kube.test", false},
  };
  for (const Case& c : cases) {
    FakeApiServer server(FakeApiServer::Tls::kServer, c.server_cert);
    EchoPath(server);
    TransportConfig config;
    config.server = server.Url();
    config.ca_pem = c.ca;
    config.insecure = c.insecure;
    config.tls_server_name = c.tls_server_name;
    auto transport = MakeTransport(config);
    HttpRequest req;
    req.path = "/version";
    auto res = transport->Do(Context::Background(), req);
    EXPECT_EQ(static_cast<bool>(res), c.want_ok) << c.name << ": " << (res ? "ok" : res.error().Message());
    if (res && !c.tls_server_name.empty()) {
      // The name only changes verification; Host still names the server as configured.
      EXPECT_EQ(nlohmann::json::parse(res->body)["host"], "127.0.0.1:" + std::to_string(server.Port()));
    }
    if (!res) {
      EXPECT_EQ(res.error().Message().rfind("Get \"" + server.Url() + "/version\": ", 0), 0u)
          << res.error().Message();
    }
  }
}

TEST(TransportTest, PresentsTheClientCertificate) {
  const TestPki& pki = TestPki::Get();
  FakeApiServer server(FakeApiServer::Tls::kMutual);
  EchoPath(server);
  auto transport = MakeTransport(TrustingConfig(server));
  HttpRequest req;
  req.path = "/api";
  req.client_cert_pem = pki.client.cert;
  req.client_key_pem = pki.client.key;
  auto res = transport->Do(Context::Background(), req);
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_EQ(server.LastRequest().client_cn, "alice");

  HttpRequest anonymous;
  anonymous.path = "/api";
  EXPECT_FALSE(transport->Do(Context::Background(), anonymous));
}

TEST(TransportTest, CancellationEndsARequestInFlightPromptly) {
  FakeApiServer server;
  // The request is cancelled only once the server holds it.
  std::promise<void> arrived;
  std::once_flag once;
  server.SetHandler([&](const httplib::Request&, httplib::Response& res) {
    std::call_once(once, [&] { arrived.set_value(); });
    server.Hold();
    Reply(res, 200, {});
  });
  auto transport = MakeTransport(TrustingConfig(server));
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  std::atomic<int64_t> cancelled_at{0};
  std::thread canceller([&, cancel = cancel] {
    EXPECT_EQ(arrived.get_future().wait_for(20s), std::future_status::ready) << "the request never arrived";
    cancelled_at = Context::Clock::now().time_since_epoch().count();
    cancel();
  });
  HttpRequest req;
  req.path = "/slow";
  auto res = transport->Do(ctx, req);
  const auto returned = Context::Clock::now();
  canceller.join();
  ASSERT_FALSE(res);
  EXPECT_TRUE(IsCanceled(res.error()));
  EXPECT_EQ(res.error().Message(), "Get \"" + server.Url() + "/slow\": context canceled");
  const auto latency = returned - Context::Clock::time_point(Context::Clock::duration(cancelled_at.load()));
  std::cout << "cancellation latency: "
            << std::chrono::duration_cast<std::chrono::microseconds>(latency).count() / 1000.0 << " ms\n";
  // Polled every 20 ms; the bound leaves room for a loaded machine.
  EXPECT_LT(latency, 1s);

  // The transport stays usable after an abandoned request.
  server.Release();
  auto again = transport->Do(Context::Background(), req);
  EXPECT_TRUE(again) << again.error().Message();
}

TEST(TransportTest, TimeOutAndDeadline) {
  FakeApiServer server;
  server.SetHandler([&server](const httplib::Request&, httplib::Response& res) {
    server.Hold(5s);
    Reply(res, 200, {});
  });
  TransportConfig config = TrustingConfig(server);
  config.timeout = 300ms;
  auto transport = MakeTransport(config);
  HttpRequest req;
  req.path = "/slow";
  auto timed_out = transport->Do(Context::Background(), req);
  ASSERT_FALSE(timed_out);
  EXPECT_TRUE(timed_out.error().Is(ErrorKind::kTimeout));
  EXPECT_FALSE(IsCanceled(timed_out.error()));
  EXPECT_EQ(timed_out.error().Message(), "Get \"" + server.Url() + "/slow\": request timed out after 300ms");

  // A context deadline sooner than the time-out ends the request as the context's error.
  config.timeout = 30s;
  auto patient = MakeTransport(config);
  auto [ctx, cancel] = Context::WithTimeout(Context::Background(), 200ms);
  auto expired = patient->Do(ctx, req);
  cancel();
  ASSERT_FALSE(expired);
  EXPECT_TRUE(expired.error().Is(ErrorKind::kDeadlineExceeded));
  EXPECT_EQ(expired.error().Message(), "Get \"" + server.Url() + "/slow\": context deadline exceeded");
}

TEST(TransportTest, SendsMethodBodyAndHeadersUnderTheServerPath) {
  FakeApiServer server(FakeApiServer::Tls::kNone);
  server.AlwaysReply(201, {{"ok", true}});
  TransportConfig config;
  config.server = server.Url() + "/k8s/clusters/c-1/";
  auto transport = MakeTransport(config);
  for (const std::string method : {"POST", "PUT", "DELETE", "PATCH"}) {
    HttpRequest req;
    req.method = method;
    req.path = "/api/v1/namespaces?dryRun=All";
    req.headers = {{"Content-Type", "application/json"}, {"X-Test", "1"}};
    req.body = R"({"kind":"Namespace"})";
    auto res = transport->Do(Context::Background(), req);
    ASSERT_TRUE(res) << res.error().Message();
    EXPECT_EQ(res->status, 201);
    const auto got = server.LastRequest();
    EXPECT_EQ(got.method, method);
    EXPECT_EQ(got.target, "/k8s/clusters/c-1/api/v1/namespaces?dryRun=All");
    EXPECT_EQ(got.body, req.body);
    EXPECT_EQ(got.Header("X-Test"), "1");
    EXPECT_EQ(got.Header("User-Agent"), "tessary");
  }
}

// gzip of `size` zero bytes, made by the gzip program every Debian system has.
std::string GzipOfZeros(std::size_t size) {
  TempDir dir;
  const std::string plain = dir.Write("plain", std::string(size, '\0'));
  const std::string packed = dir.path() + "/packed.gz";
  EXPECT_EQ(std::system(("gzip -c " + plain + " > " + packed).c_str()), 0);
  std::ifstream in(packed, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The limit holds for the body as kept in memory, after decompression: a few
// kilobytes of gzip must not become gigabytes.
TEST(TransportTest, ResponseBodiesAreCappedAfterDecompression) {
  FakeApiServer server(FakeApiServer::Tls::kNone);
  const std::size_t over = kMaxResponseBytes + (std::size_t{1} << 20);
  const std::string bomb = GzipOfZeros(over);
  const std::string small = GzipOfZeros(std::size_t{1} << 20);
  ASSERT_LT(bomb.size(), std::size_t{256} << 10);
  server.SetHandler([&](const httplib::Request& req, httplib::Response& res) {
    res.status = 200;
    if (req.path == "/plain") {
      res.set_content(std::string(over, 'a'), "application/json");
      return;
    }
    res.set_header("Content-Encoding", "gzip");
    res.set_content(req.path == "/bomb" ? bomb : small, "application/json");
  });
  TransportConfig config;
  config.server = server.Url();
  auto transport = MakeTransport(config);
  for (const std::string path : {"/bomb", "/plain"}) {
    SCOPED_TRACE(path);
    HttpRequest req;
    req.path = path;
    auto res = transport->Do(Context::Background(), req);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().Message(), "Get \"" + server.Url() + path + "\": the response body exceeds 64 MiB");
  }
  HttpRequest req;
  req.path = "/small";
  auto res = transport->Do(Context::Background(), req);
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_EQ(res->body, std::string(std::size_t{1} << 20, '\0'));
}

// Header values never carry a line break onto the wire.
TEST(TransportTest, RefusesHeaderValuesWithLineBreaks) {
  FakeApiServer server(FakeApiServer::Tls::kNone);
  server.AlwaysReply(200, {{"ok", true}});
  TransportConfig config;
  config.server = server.Url();
  auto transport = MakeTransport(config);
  for (const std::string& value :
       {std::string("a\r\nX-Evil: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
    HttpRequest req;
    req.headers = {{"Authorization", value}};
    req.path = "/api";
    auto res = transport->Do(Context::Background(), req);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().Message(),
              "Get \"" + server.Url() + "/api\": the Authorization header contains a line break or NUL");
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST(TransportTest, GoesThroughTheConfiguredProxy) {
  FakeApiServer proxy(FakeApiServer::Tls::kNone);
  proxy.AlwaysReply(200, {{"via", "proxy"}});
  TransportConfig config;
  config.server = "http://kube.invalid:6443";
  config.proxy_url = proxy.Url();
  auto transport = MakeTransport(config);
  HttpRequest req;
  req.path = "/api";
  auto res = transport->Do(Context::Background(), req);
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_EQ(proxy.LastRequest().target, "http://kube.invalid:6443/api");
}

TEST(TransportTest, RejectsBadServerUrlsWithoutEchoingCredentials) {
  struct Case {
    std::string server;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"ftp://example.com", "invalid server URL \"ftp://example.com\": the scheme must be http or https"},
      {"https://user:s3cr3t@exa mple.com", "invalid server URL (not shown): "},
  };
  for (const Case& c : cases) {
    TransportConfig config;
    config.server = c.server;
    auto transport = Transport::New(config);
    ASSERT_FALSE(transport) << c.server;
    EXPECT_EQ(transport.error().Message().rfind(c.want, 0), 0u) << transport.error().Message();
    EXPECT_EQ(transport.error().Message().find("s3cr3t"), std::string::npos);
  }
}

}  // namespace
}  // namespace tessary::kube
