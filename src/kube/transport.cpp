#include "kube/transport.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "core/format.h"
#include "kube/curl_pool.h"
#include "kube/transient.h"
#include "kube/transport_limits.h"

namespace tessary::kube {
// Named, not anonymous: Transport::Impl holds these types as members.
namespace transport_detail {

using Clock = std::chrono::steady_clock;

// How often a request in flight looks at its context.
constexpr int kRequestPollMillis = 20;

struct ParsedServer {
  std::string scheme;
  std::string host;  // without brackets
  std::string port;
  std::string base_path;  // without a trailing "/"
  bool has_userinfo = false;
};

Expected<ParsedServer> ParseServer(const std::string& server) {
  CURLU* url = curl_url();
  ParsedServer out;
  auto part = [&](CURLUPart which, unsigned flags) {
    char* text = nullptr;
    std::string value;
    if (curl_url_get(url, which, &text, flags) == CURLUE_OK && text != nullptr) {
      value = text;
    }
    curl_free(text);
    return value;
  };
  const CURLUcode rc = curl_url_set(url, CURLUPART_URL, server.c_str(), 0);
  if (rc == CURLUE_OK) {
    out.scheme = part(CURLUPART_SCHEME, 0);
    out.host = part(CURLUPART_HOST, 0);
    out.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    out.base_path = part(CURLUPART_PATH, 0);
    out.has_userinfo = !part(CURLUPART_USER, 0).empty() || !part(CURLUPART_PASSWORD, 0).empty();
  }
  curl_url_cleanup(url);
  // A URL with user information may hold a password; it is not echoed.
  const std::string shown = server.find('@') == std::string::npos ? Quote(server) : "(not shown)";
  if (rc != CURLUE_OK) {
    return Errorf("invalid server URL %s: %s", shown, curl_url_strerror(rc));
  }
  if (out.scheme != "https" && out.scheme != "http") {
    return Errorf("invalid server URL %s: the scheme must be http or https", shown);
  }
  if (out.host.empty()) {
    return Errorf("invalid server URL %s: no host", shown);
  }
  if (out.host.front() == '[' && out.host.back() == ']') {
    out.host = out.host.substr(1, out.host.size() - 2);
  }
  while (!out.base_path.empty() && out.base_path.back() == '/') {
    out.base_path.pop_back();
  }
  return out;
}

std::string HostPort(const std::string& host, const std::string& port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + port;
}

// Go's spelling of a method in error texts ("Get", "Post"), which Kubernetes
// users know from every other client.
std::string MethodWord(const std::string& method) {
  std::string out = method;
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  if (!out.empty()) {
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
  }
  return out;
}

std::string DurationText(std::chrono::milliseconds d) {
  return d.count() % 1000 == 0 ? Sprintf("%ds", d.count() / 1000) : Sprintf("%dms", d.count());
}

// What one transfer collects. libcurl hands the body over decompressed, so
// the size limit holds for what is kept in memory, not for what was sent.
struct Transfer {
  HttpResponse response;
  std::size_t max_body = kMaxResponseBytes;
  bool body_too_large = false;
  // Whether libcurl may send the request again on a fresh connection after a
  // reused one died before any answer arrived.
  bool may_resend = false;
  int sends = 0;
  bool resend_refused = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* out) {
  auto* transfer = static_cast<Transfer*>(out);
  const size_t n = size * count;
  if (n > transfer->max_body - std::min(transfer->max_body, transfer->response.body.size())) {
    transfer->body_too_large = true;
    return 0;  // anything but n ends the transfer
  }
  transfer->response.body.append(data, n);
  return n;
}

// Runs before every send of the request, including the one libcurl makes on
// its own after a reused connection died without an answer. That connection
// may have delivered the request, so a write is not sent a second time.
int BeforeSend(void* out, char*, char*, int, int) {
  auto* transfer = static_cast<Transfer*>(out);
  if (++transfer->sends > 1 && !transfer->may_resend) {
    transfer->resend_refused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  return CURL_PREREQFUNC_OK;
}

// Methods that change nothing, so sending them twice is harmless.
bool SafeToResend(const std::string& method) {
  return method == "GET" || method == "HEAD" || method == "OPTIONS";
}

size_t ReadHeader(char* data, size_t size, size_t count, void* out) {
  auto* response = &static_cast<Transfer*>(out)->response;
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after 100 Continue or a proxy CONNECT).
    response->content_type.clear();
    response->retry_after.clear();
  }
  const size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front()))) {
      value.remove_prefix(1);
    }
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) {
      value.remove_suffix(1);
    }
    if (name == "content-type") {
      response->content_type = std::string(value);
    } else if (name == "retry-after") {
      response->retry_after = std::string(value);
    }
  }
  return size * count;
}

// Failures before the request could be sent: it never reached the server.
bool ConnectFailed(CURLcode rc) {
  return rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_HOST || rc == CURLE_COULDNT_RESOLVE_PROXY;
}

// Failures of a connection in use: the server may have received the request.
bool ConnectionBroke(CURLcode rc) {
  return rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING ||
         rc == CURLE_PARTIAL_FILE || rc == CURLE_HTTP2 || rc == CURLE_HTTP2_STREAM;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void Append(Slist* list, const std::string& line) {
  list->reset(curl_slist_append(list->release(), line.c_str()));
}

}  // namespace transport_detail

using namespace transport_detail;

struct Transport::Impl {
  TransportConfig config;
  ParsedServer server;
  std::string url_prefix;      // what requests are sent to
  std::string display_prefix;  // what error texts show
  std::string connect_to;      // set with tls_server_name: name:port -> real host:port
  std::string host_header;
  mutable CurlPool pool;  // thread-safe; handing out slots does not change the transport

  void Configure(CURL* easy, const HttpRequest& request, const std::string& url, curl_slist* headers,
                 curl_slist* connect_to_list, long timeout_ms, Transfer* transfer, char* errbuf) const {
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, pool.Share());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, config.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &BeforeSend);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, transfer);
    if (!config.disable_compression) {
      // gzip only, as the standard clients ask: API servers compress nothing
      // else, and offering brotli invites a server to spend seconds
      // compressing a large list at its slowest setting.
      curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip");
    }
    if (request.method == "GET") {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
      }
    }
    if (connect_to_list != nullptr) {
      curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to_list);
    }
    if (!config.proxy_url.empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXY, config.proxy_url.c_str());
    }
    if (server.scheme == "https") {
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, config.insecure ? 0L : 1L);
      curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, config.insecure ? 0L : 2L);
      if (!config.ca_pem.empty()) {
        // Only the configured CA is trusted, not the system store besides it.
        curl_blob ca{const_cast<char*>(config.ca_pem.data()), config.ca_pem.size(), CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &ca);
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
      }
      if (!request.client_cert_pem.empty() && !request.client_key_pem.empty()) {
        curl_blob cert{const_cast<char*>(request.client_cert_pem.data()), request.client_cert_pem.size(),
                       CURL_BLOB_COPY};
        curl_blob key{const_cast<char*>(request.client_key_pem.data()), request.client_key_pem.size(),
                      CURL_BLOB_COPY};
        curl_easy_setopt(easy, CURLOPT_SSLCERT_BLOB, &cert);
        curl_easy_setopt(easy, CURLOPT_SSLCERTTYPE, "PEM");
        curl_easy_setopt(easy, CURLOPT_SSLKEY_BLOB, &key);
        curl_easy_setopt(easy, CURLOPT_SSLKEYTYPE, "PEM");
      }
    }
  }

  // Runs the transfer on the slot's multi handle, looking at `ctx` between
  // waits so a cancelled request ends promptly.
  CURLcode Run(const Context& ctx, CurlSlot* slot, bool* cancelled) const {
    curl_multi_add_handle(slot->multi, slot->easy);
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
      int running = 0;
      if (curl_multi_perform(slot->multi, &running) != CURLM_OK) {
        result = CURLE_FAILED_INIT;
        break;
      }
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(slot->multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          result = msg->data.result;
          done = true;
        }
      }
      if (done || running == 0) {
        break;
      }
      if (ctx.Done()) {
        *cancelled = true;
        break;
      }
      curl_multi_poll(slot->multi, nullptr, 0, kRequestPollMillis, nullptr);
    }
    // Removing an unfinished transfer closes its connection; a finished one stays cached.
    curl_multi_remove_handle(slot->multi, slot->easy);
    return result;
  }
};

Transport::Transport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Transport::~Transport() = default;

Expected<std::shared_ptr<Transport>> Transport::New(TransportConfig config) {
  EnsureCurlInitialized();
  auto server = ParseServer(config.server);
  if (!server) {
    return server.error();
  }
  auto impl = std::make_unique<Impl>();
  impl->server = *server;
  const std::string real = HostPort(server->host, server->port);
  impl->display_prefix = server->scheme + "://" + real + server->base_path;
  if (!config.tls_server_name.empty() && server->scheme == "https") {
    // The certificate is checked against (and SNI names) tls-server-name while
    // the connection still goes to the server's address and Host stays the same.
    const std::string named = HostPort(config.tls_server_name, server->port);
    impl->url_prefix = server->scheme + "://" + named + server->base_path;
    impl->connect_to = named + ":" + real;
    impl->host_header = "Host: " + real;
  } else {
    impl->url_prefix = impl->display_prefix;
  }
  impl->config = std::move(config);
  return std::shared_ptr<Transport>(new Transport(std::move(impl)));
}

const std::string& Transport::DisplayServer() const { return impl_->display_prefix; }

Expected<HttpResponse> Transport::Do(const Context& ctx, const HttpRequest& request) const {
  const Impl& impl = *impl_;
  const std::string shown = Sprintf("%s %q", MethodWord(request.method), impl.display_prefix + request.path);
  if (Error err = ctx.Err()) {
    return Errorf("%s: %w", shown, err);
  }
  auto timeout = impl.config.timeout;
  bool deadline_first = false;
  if (auto deadline = ctx.Deadline()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    if (left < timeout || timeout.count() <= 0) {
      timeout = left;
      deadline_first = true;
    }
  }
  // Zero would mean no limit to libcurl; an (almost) spent deadline still has one.
  const long timeout_ms = timeout.count() > 0 ? static_cast<long>(timeout.count())
                                              : (deadline_first || impl.config.timeout.count() > 0 ? 1L : 0L);

  Slist headers;
  for (const auto& [name, value] : request.headers) {
    // A line break would end the header and start one of the value's choosing.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return Errorf("%s: the %s header contains a line break or NUL", shown, name);
    }
    std::string line = name;
    line += ": ";
    line += value;
    Append(&headers, line);
  }
  Append(&headers, "Expect:");  // no 100-continue round trip before bodies
  if (!impl.host_header.empty()) {
    Append(&headers, impl.host_header);
  }
  Slist connect_to;
  if (!impl.connect_to.empty()) {
    Append(&connect_to, impl.connect_to);
  }

  auto slot = impl.pool.Take();
  if (!slot) {
    return Errorf("%s: cannot create a libcurl handle", shown);
  }
  Transfer transfer;
  transfer.may_resend = SafeToResend(request.method);
  char errbuf[CURL_ERROR_SIZE] = {0};
  impl.Configure(slot->easy, request, impl.url_prefix + request.path, headers.get(), connect_to.get(),
                 timeout_ms, &transfer, errbuf);
  bool cancelled = false;
  const CURLcode rc = impl.Run(ctx, slot.get(), &cancelled);
  long status = 0;
  curl_easy_getinfo(slot->easy, CURLINFO_RESPONSE_CODE, &status);
  impl.pool.Give(std::move(slot));

  if (cancelled || (rc != CURLE_OK && ctx.Done())) {
    return Errorf("%s: %w", shown, ctx.Err());
  }
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    if (deadline_first) {
      return Errorf("%s: %w", shown, DeadlineExceededError());
    }
    return Error::Wrap(Sprintf("%s: request timed out after %s", shown, DurationText(impl.config.timeout)),
                       Error(), ErrorKind::kTimeout);
  }
  if (transfer.body_too_large) {
    return Errorf("%s: the response body exceeds %d MiB", shown,
                  static_cast<std::int64_t>(kMaxResponseBytes >> 20));
  }
  if (transfer.resend_refused || (rc == CURLE_GOT_NOTHING && !transfer.may_resend)) {
    return Errorf("%s: %w", shown, ReplyLostError());
  }
  if (rc != CURLE_OK) {
    const std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    std::string text = Sprintf("%s: %s", shown, detail);
    // The kind of failure rides in the chain; the text stays libcurl's.
    if (ConnectFailed(rc)) {
      return Error::Wrap(std::move(text), ConnectFailedError());
    }
    if (ConnectionBroke(rc)) {
      return Error::Wrap(std::move(text), ConnectionBrokenError());
    }
    return Error::New(std::move(text));
  }
  transfer.response.status = static_cast<int>(status);
  return std::move(transfer.response);
}

const Error& ReplyLostError() {
  static const Error kErr = Error::New(
      "the connection closed before the answer arrived; the server may have carried out the request");
  return kErr;
}

}  // namespace tessary::kube
