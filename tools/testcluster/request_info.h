#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary::testcluster {

// What a request asks for, derived from its method and path the way the API
// server does before it authorizes: a resource request names a group,
// version, resource and maybe a namespace, name and subresource; anything
// else is a non-resource request of a path.
struct RequestInfo {
  bool resource_request = false;
  std::string path;
  // Resource requests: get, list, watch, create, update, patch, delete,
  // deletecollection. Non-resource requests: the lowercased HTTP method.
  std::string verb;
  std::string api_prefix;  // "api" or "apis"
  std::string group;
  std::string version;
  std::string namespace_;
  std::string resource;
  std::string subresource;
  std::string name;
};

// `watch` is the request's watch query parameter ("true" or "1" makes a GET of a collection a watch).
RequestInfo ParseRequestInfo(std::string_view method, std::string_view path, bool watch);

}  // namespace tessary::testcluster
