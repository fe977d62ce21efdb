#include "kube/transient.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "client_test_util.h"
#include "kube/transport.h"
#include "kube/transport_limits.h"

namespace tessary::kube {
namespace {

using namespace std::chrono_literals;
using testing::Bg;
using testing::ConfigFor;
using testing::FakeApiServer;
using testing::MustClient;
using testing::Reply;
using testing::StatusBody;

// A listening socket on loopback that accepts connections, reads what
// arrives and closes them without a word: a server that died mid-request.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len), 0);
    EXPECT_EQ(::listen(fd_, 8), 0);
    EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (true) {
        const int conn = ::accept(fd_, nullptr, nullptr);
        if (conn < 0 || stopping_) {
          if (conn >= 0) {
            ::close(conn);
          }
          return;
        }
        char buf[4096];
        (void)::recv(conn, buf, sizeof buf, 0);  // the request has arrived
        ::close(conn);
      }
    });
  }
  ~SilentServer() {
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// A loopback port where nothing listens.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(fd);
  return ntohs(addr.sin_port);
}

Error Send(const std::string& server, const std::string& method, const Context& ctx = Context::Background()) {
  TransportConfig config;
  config.server = server;
  auto transport = Transport::New(config);
  EXPECT_TRUE(transport) << transport.error().Message();
  HttpRequest request;
  request.method = method;
  request.path = "/api/v1/namespaces/team-a/serviceaccounts/alice";
  if (method != "GET") {
    request.body = "{}";
  }
  auto answer = (*transport)->Do(ctx, request);
  return answer ? Error() : answer.error();
}

// What the API server answers decides whether a caller that must not give up
// (a token already exists) sends the request again, and after how long. The
// error texts stay as they were.
TEST(TransientTest, ApiAnswersAreClassifiedAndCarryTheirRetryAfter) {
  struct Case {
    std::string name;
    int code;
    std::string reason;
    std::string retry_after_header;  // empty: none
    int body_retry_after;            // retryAfterSeconds in the Status; 0: none
    bool status_body;
    bool transient;
    bool not_carried_out;
    std::optional<std::chrono::seconds> retry_after;
  };
  const Case cases[] = {
      {"429 with Retry-After", 429, "TooManyRequests", "7", 0, true, true, true, 7s},
      {"429 Retry-After without a Status body", 429, "", "3", 0, false, true, true, 3s},
      {"429 retryAfterSeconds in the Status", 429, "TooManyRequests", "", 4, true, true, true, 4s},
      {"429 header over the Status", 429, "TooManyRequests", " 2 ", 9, true, true, true, 2s},
      {"429 without either", 429, "TooManyRequests", "", 0, true, true, true, std::nullopt},
      {"503 with a Retry-After date", 503, "ServiceUnavailable", "Wed, 21 Oct 2015 07:28:00 GMT", 0, true,
       true, false, std::nullopt},
      {"500", 500, "InternalError", "", 0, true, true, false, std::nullopt},
      {"504 without a Status body", 504, "", "", 0, false, true, false, std::nullopt},
      {"403", 403, "Forbidden", "", 0, true, false, false, std::nullopt},
      {"404", 404, "NotFound", "", 0, true, false, false, std::nullopt},
      {"409", 409, "Conflict", "", 0, true, false, false, std::nullopt},
      {"422", 422, "Invalid", "", 0, true, false, false, std::nullopt},
  };
  FakeApiServer server;
  const Client client = MustClient(ConfigFor(server));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = [&c](bool with_header) {
      return [&c, with_header](const httplib::Request&, httplib::Response& res) {
        if (c.status_body) {
          nlohmann::json body = StatusBody(c.code, c.reason, "refused for a while");
          if (c.body_retry_after > 0) {
            body["details"] = {{"retryAfterSeconds", c.body_retry_after}};
          }
          Reply(res, c.code, body);
        } else {
          res.status = c.code;
          res.set_content("busy", "text/plain");
        }
        if (with_header && !c.retry_after_header.empty()) {
          res.set_header("Retry-After", c.retry_after_header);
        }
      };
    };
    server.SetHandler(answer(false));
    auto without = client.ServiceAccounts().Get(Bg(), "team-a", "alice");
    server.SetHandler(answer(true));
    auto got = client.ServiceAccounts().Get(Bg(), "team-a", "alice");
    ASSERT_FALSE(got);
    ASSERT_FALSE(without);
    const Error& err = got.error();
    EXPECT_EQ(IsTransient(err), c.transient);
    EXPECT_EQ(NotCarriedOut(err), c.not_carried_out);
    EXPECT_EQ(RetryAfter(err), c.retry_after);
    EXPECT_EQ(err.Message(), without.error().Message()) << "the header changes no text";
  }
}

TEST(TransientTest, ConnectionFailuresKeepTheirTextsAndSayWhetherTheRequestLeft) {
  SilentServer silent;
  const std::string refused = "http://127.0.0.1:" + std::to_string(ClosedPort());
  struct Case {
    std::string name;
    std::string server;
    std::string method;
    bool not_carried_out;
  };
  const Case cases[] = {
      {"refused", refused, "PUT", true},
      {"closed after a read arrived", silent.Url(), "GET", false},
      {"closed after a write arrived", silent.Url(), "PUT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Error err = Send(c.server, c.method);
    ASSERT_TRUE(err);
    const std::string method = c.method == "GET" ? "Get" : "Put";
    EXPECT_EQ(err.Message().rfind(
                  method + " \"" + c.server + "/api/v1/namespaces/team-a/serviceaccounts/alice\": ", 0),
              0u)
        << err.Message();
    EXPECT_TRUE(IsTransient(err)) << err.Message();
    EXPECT_EQ(NotCarriedOut(err), c.not_carried_out) << err.Message();
    EXPECT_EQ(RetryAfter(err), std::nullopt);
  }
  // A write whose answer was lost keeps its own wording.
  EXPECT_TRUE(Send(silent.Url(), "PUT").Is(ReplyLostError()));

  // A cancelled request is never worth repeating, whatever the server did.
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  cancel();
  const Error cancelled = Send(refused, "PUT", ctx);
  ASSERT_TRUE(cancelled);
  EXPECT_FALSE(IsTransient(cancelled));
  EXPECT_FALSE(IsTransient(Error()));
}

}  // namespace
}  // namespace tessary::kube
