/*
 * Turns an HTTP method and path into the verb, group, resource and name that authorization works
 * on. The path is split into segments, the prefix, group and version are taken off the front, and
 * the rest is read by position.
 */
#include "testcluster/request_info.h"

#include <algorithm>
#include <cctype>

namespace tessary::testcluster {
namespace {

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    // Skips empty segments, so "/api//v1/" gives {"api", "v1"}.
    if (end > start) {
      parts.emplace_back(path.substr(start, end - start));
    }
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  return parts;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

}  // namespace

RequestInfo ParseRequestInfo(std::string_view method, std::string_view path, bool watch) {
  RequestInfo info;
  info.path = std::string(path);
  info.verb = Lower(method);
  std::vector<std::string> parts = SplitPath(path);
  // Too few segments to name a resource, as in "/api/v1", leaves a non-resource request with the
  // lowercased method as its verb.
  if (parts.size() < 3 || (parts[0] != "api" && parts[0] != "apis")) {
    return info;
  }
  info.api_prefix = parts[0];
  std::size_t i = 1;
  if (info.api_prefix == "apis") {
    if (parts.size() < 4) {
      return info;
    }
    info.group = parts[i++];
  }
  info.resource_request = true;
  info.version = parts[i++];
  std::vector<std::string> rest(parts.begin() + std::ptrdiff_t(i), parts.end());

  if (method == "POST") {
    info.verb = "create";
  } else if (method == "GET" || method == "HEAD") {
    info.verb = "get";
  } else if (method == "PUT") {
    info.verb = "update";
  } else if (method == "PATCH") {
    info.verb = "patch";
  } else if (method == "DELETE") {
    info.verb = "delete";
  }

  // /namespaces/{ns}/{resource}/... is relative to the resource; /namespaces/{ns}
  // itself (and its status and finalize subresources) is the namespace object.
  if (!rest.empty() && rest[0] == "namespaces") {
    if (rest.size() > 1) {
      info.namespace_ = rest[1];
      if (rest.size() > 2 && rest[2] != "status" && rest[2] != "finalize") {
        // For /api/v1/namespaces/dev/pods/web/log this leaves {pods, web, log}. For
        // /api/v1/namespaces/dev nothing is erased, so "dev" becomes both the namespace and the
        // name.
        rest.erase(rest.begin(), rest.begin() + 2);
      }
    }
  }
  if (!rest.empty()) {
    info.resource = rest[0];
  }
  if (rest.size() >= 2) {
    info.name = rest[1];
  }
  if (rest.size() >= 3) {
    info.subresource = rest[2];
  }

  // Needs the name, so it runs last. A GET with a name stays "get" even when `watch` is set.
  if (info.name.empty()) {
    if (info.verb == "get") {
      info.verb = watch ? "watch" : "list";
    } else if (info.verb == "delete") {
      info.verb = "deletecollection";
    }
  }
  return info;
}

}  // namespace tessary::testcluster
