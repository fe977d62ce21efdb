// Paths that name no resource: discovery, version, health and OpenAPI.
#include "testcluster/api_server.h"
#include "testcluster/discovery.h"
#include "testcluster/openapi.h"
#include "testcluster/status.h"

namespace tessary::testcluster {
namespace {

// Stops at one character so that "/" itself survives; "/apis//" becomes "/apis".
std::string TrimSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  return path;
}

}  // namespace

void ApiServer::ServeNonResource(const Call& call, httplib::Response& res) {
  const std::string path = TrimSlashes(call.info.path);
  // Comes before the path is looked at, so a POST to an unknown path is answered as a wrong
  // method, not as a missing route.
  if (call.req.method != "GET" && call.req.method != "HEAD") {
    ReplyError(res, StatusError(MethodNotAllowedStatus()));
    return;
  }
  if (path == "/api") {
    ReplyJSON(res, 200, APIVersionsDocument(server_address));
    return;
  }
  if (path == "/apis") {
    ReplyJSON(res, 200, APIGroupListDocument());
    return;
  }
  if (path == "/version") {
    ReplyJSON(res, 200, VersionDocument());
    return;
  }
  if (path == "/healthz" || path == "/livez" || path == "/readyz") {
    res.status = 200;
    res.set_content("ok", "text/plain");
    return;
  }
  if (path == "/openapi/v3") {
    ReplyJSON(res, 200, OpenAPIV3Index());
    return;
  }
  // rfind with position 0 is a prefix test. When no document matches, control falls through to the
  // not-found reply at the end.
  if (path.rfind("/openapi/v3/", 0) == 0) {
    if (auto doc = OpenAPIV3Document(path.substr(std::string("/openapi/v3/").size()))) {
      ReplyJSON(res, 200, *doc);
      return;
    }
  }
  if (path == "/api/v1") {
    // The core group has an empty name and is served under /api instead of /apis.
    ReplyJSON(res, 200, *APIResourceListDocument("", "v1"));
    return;
  }
  if (path.rfind("/apis/", 0) == 0) {
    const std::string rest = path.substr(6);
    // "apps" asks for the group's document; "apps/v1" splits at 4 into group "apps" and version
    // "v1". Slashes were trimmed from the end, so rest is not empty.
    const std::size_t slash = rest.find('/');
    if (slash == std::string::npos) {
      if (auto doc = APIGroupDocument(rest)) {
        ReplyJSON(res, 200, *doc);
        return;
      }
    } else if (auto doc = APIResourceListDocument(rest.substr(0, slash), rest.substr(slash + 1))) {
      ReplyJSON(res, 200, *doc);
      return;
    }
  }
  ReplyError(res, StatusError(RouteNotFoundStatus()));
}

}  // namespace tessary::testcluster
