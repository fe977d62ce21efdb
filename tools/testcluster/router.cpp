// The path of every request: faults, authentication, impersonation,
// authorization, then the handler; each request ends up in the log.
#include <cstdio>

#include "core/format.h"
#include "testcluster/api_server.h"
#include "testcluster/field_selector.h"
#include "testcluster/protobuf.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

// Returns what follows the first question mark, still percent-encoded, for the log.
// "/api/v1/pods?watch=1" gives "watch=1", and a target without a query gives an empty string.
std::string RawQuery(const std::string& target) {
  const std::size_t q = target.find('?');
  return q == std::string::npos ? "" : target.substr(q + 1);
}

// An absent parameter reads as an empty string and so means no watch, as does any other spelling,
// such as "True".
bool WatchParam(const httplib::Request& req) {
  const std::string w = req.get_param_value("watch");
  return w == "true" || w == "1";
}

Attributes AttributesOf(const Call& call) {
  Attributes a;
  a.user = call.user;
  a.verb = call.info.verb;
  a.resource_request = call.info.resource_request;
  a.path = call.info.path;
  a.ns = call.info.namespace_;
  a.group = call.info.group;
  a.version = call.info.version;
  a.resource = call.info.resource;
  a.subresource = call.info.subresource;
  a.name = call.info.name;
  // A selector that does not parse leaves the name from the path in place, so the request is then
  // authorized without the pinned name.
  if ((a.verb == "list" || a.verb == "watch") && call.req.has_param("fieldSelector")) {
    // A collection read pinned to one name is authorized as that name, so resourceNames rules apply.
    if (auto fields = FieldSelector::Parse(call.req.get_param_value("fieldSelector"))) {
      a.name = fields->ExactName();
    }
  }
  return a;
}

}  // namespace

ApiServer::ApiServer(const Options& options)
    : store(clock),
      tokens("https://kubernetes.default.svc.cluster.local"),
      admin_token(options.admin_token),
      log_requests_(options.log_requests) {
  // No lock is taken, because no other thread can reach the object while it is being constructed.
  token_settings_.max_seconds = options.token_max_seconds;
  token_settings_.without_jti = options.tokens_without_jti;
  token_settings_.opaque = options.opaque_tokens;
  store.SetTerminatingDelay(options.terminating_delay);
}

TokenSettings ApiServer::token_settings() const {
  std::lock_guard lock(mu_);
  return token_settings_;
}

// The callback runs with mu_ held, so it should be short and must not call token_settings() or
// Shutdown(), which lock the same mutex.
void ApiServer::UpdateTokenSettings(const std::function<void(TokenSettings&)>& change) {
  std::lock_guard lock(mu_);
  change(token_settings_);
}

void ApiServer::Shutdown() {
  {
    // The flag is set under the mutex that the fault delay in Serve waits with; otherwise a waiter
    // could test the flag, miss the notification and sleep out its full delay.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
  store.Shutdown();
}

// The -1 asks for compact output on one line. The replace handler writes U+FFFD where the default
// one would throw.
std::string DumpJSON(const nlohmann::json& value) {
  // Bytes that are not UTF-8 (from a protobuf body or a URL) must not make the answer fail.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void ReplyJSON(httplib::Response& res, int code, const nlohmann::json& body) {
  res.status = code;
  res.set_content(DumpJSON(body), "application/json");
}

// An error that carries a Status decides its own HTTP code; any other error becomes a 500 with its
// message.
void ReplyError(httplib::Response& res, const Error& error) {
  if (const Status* s = StatusOf(error)) {
    ReplyJSON(res, s->code, StatusBody(*s));
  } else {
    ReplyJSON(res, 500, StatusBody(StatusForCode(500, error.Message())));
  }
}

Expected<nlohmann::json> ParseBody(const httplib::Request& req) {
  if (req.body.empty()) {
    return nlohmann::json::object();
  }
  // This is a prefix test, so parameters after the media type do not matter.
  if (req.get_header_value("Content-Type").rfind(kProtobufMediaType, 0) == 0) {
    return DecodeProtobufObject(req.body);
  }
  // The false turns parse exceptions off, and a failure comes back as a discarded value. Valid
  // JSON that is not an object, such as [1], gets through, so callers that need an object must
  // check for one.
  nlohmann::json body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded()) {
    return StatusError(BadRequestStatus("the request body is not valid JSON"));
  }
  return body;
}

// A dryRun that is present but empty is an error too; leaving the parameter out is the way to get
// false.
Expected<bool> DryRun(const httplib::Request& req) {
  if (!req.has_param("dryRun")) {
    return false;
  }
  const std::string value = req.get_param_value("dryRun");
  if (value != "All") {
    return StatusError(
        BadRequestStatus(Sprintf(R"(Invalid dry run value: "%s", supported values: "All")", value)));
  }
  return true;
}

void ApiServer::Handle(const httplib::Request& req, httplib::Response& res) {
  connections.Seen(req.remote_port);
  // The user and the code start as "" and 0 and are filled in on the way. The last field comes
  // from the adjustable clock, whereas arrived and completed use the steady clock, so AdvanceClock
  // does not distort durations.
  RequestRecord record{req.method, req.path, RawQuery(req.target), "", 0, clock.Now()};
  record.arrived = std::chrono::steady_clock::now();
  bool answered = true;
  try {
    answered = Serve(req, res, &record);
  } catch (const std::exception& e) {
    // A handler met a body it did not expect; answer like an API server with a bug would.
    res = httplib::Response();
    ReplyJSON(res, 500, StatusBody(StatusForCode(500, std::string("internal error: ") + e.what())));
  }
  // A dropped connection got no answer, so its record keeps status 0.
  if (answered) {
    record.status = res.status;
  }
  if (log_requests_) {
    std::fprintf(stderr, "%s %s%s%s -> %d (%s)\n", record.method.c_str(), record.path.c_str(),
                 record.query.empty() ? "" : "?", record.query.c_str(), record.status,
                 record.user.empty() ? "-" : record.user.c_str());
  }
  record.completed = std::chrono::steady_clock::now();
  log.Add(std::move(record));
}

// Returns false when the connection was cut instead of answered. Faults come first, so an injected
// status or a drop also hits callers with no valid credentials, and such a record has no user.
bool ApiServer::Serve(const httplib::Request& req, httplib::Response& res, RequestRecord* record) {
  bool drop_reply = false;
  if (std::optional<FaultRule> fault = faults.Take(req.method, req.path)) {
    if (fault->hold) {
      fault->hold->Pass();
    }
    // Takes effect only after Dispatch: the request does its work, but the client never learns the
    // result. A failed login or a 403 is still answered.
    drop_reply = fault->drop_reply;
    if (fault->delay.count() > 0) {
      // Waiting on stop_cv_ rather than sleeping lets Shutdown end a long delay at once.
      std::unique_lock lock(mu_);
      stop_cv_.wait_for(lock, fault->delay, [this] { return stopping_; });
    }
    if (fault->drop) {
      connections.Drop(req.remote_port);
      return false;
    }
    if (fault->status != 0) {
      res.status = fault->status;
      for (const auto& [name, value] : fault->headers) {
        res.set_header(name, value);
      }
      if (!fault->body.empty()) {
        res.set_content(fault->body, "application/json");
      } else {
        res.set_content(StatusBody(StatusForCode(fault->status, "injected fault")).dump(),
                        "application/json");
      }
      return true;
    }
  }

  Expected<UserInfo> user = Authenticate(req);
  if (user) {
    user = Impersonate(req, std::move(*user));
  }
  if (!user) {
    ReplyError(res, user.error());
    return true;
  }
  // This is the impersonated name when there is one. It is copied before user is moved into the
  // call below.
  record->user = user->name;
  const Call call{req, ParseRequestInfo(req.method, req.path, WatchParam(req)), std::move(*user)};
  const Attributes attributes = AttributesOf(call);
  const Decision decision = Decide(attributes);
  // Authorization comes before the type lookup in Dispatch, so a caller without rights gets 403
  // even for a resource that does not exist, and 404 is kept for those allowed to ask.
  if (!decision.allowed) {
    ReplyJSON(res, 403, StatusBody(ForbiddenFor(attributes, decision.reason)));
    return true;
  }
  Dispatch(call, res);
  if (drop_reply) {
    connections.Drop(req.remote_port);
    return false;
  }
  return true;
}

// Authorize runs inside store.Read, on the view it passes in. Serve and ServeReview share this
// method, so a review gives the verdict that a real request with the same attributes would get.
Decision ApiServer::Decide(const Attributes& attributes) const {
  Decision decision;
  store.Read([&](const StoreView& view) { decision = Authorize(view, attributes); });
  return decision;
}

void ApiServer::Dispatch(const Call& call, httplib::Response& res) {
  const RequestInfo& info = call.info;
  if (!info.resource_request) {
    ServeNonResource(call, res);
    return;
  }
  const ResourceType* type = FindResourceType(info.group, info.version, info.resource);
  if (type == nullptr) {
    ReplyError(res, StatusError(RouteNotFoundStatus()));
    return;
  }
  // This test precedes the one for subresources because ServeReview rejects those itself.
  if (!type->stored) {
    ServeReview(call, *type, res);
    return;
  }
  if (!info.subresource.empty()) {
    ServeSubresource(call, *type, res);
    return;
  }
  ServeObjects(call, *type, res);
}

}  // namespace tessary::testcluster
