#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kube/json.h"
#include "kube/meta.h"
#include "kube/resource.h"

namespace tessary::kube {

struct BoundObjectReference {
  std::string kind{};
  std::string api_version{};
  std::string name{};
  std::string uid{};
};

struct TokenRequestSpec {
  std::vector<std::string> audiences{};  // empty: the API server's audiences
  std::optional<int64_t> expiration_seconds{};
  std::optional<BoundObjectReference> bound_object_ref{};
};

struct TokenRequestStatus {
  std::string token{};  // a secret: never logged or put into an error
  std::optional<Time> expiration_timestamp{};
};

// The ServiceAccount "token" subresource (authentication.k8s.io/v1).
struct TokenRequest {
  static constexpr Resource kResource{"authentication.k8s.io", "v1", "tokenrequests", "TokenRequest", true};
  ObjectMeta metadata{};
  TokenRequestSpec spec{};
  TokenRequestStatus status{};
};

void Decode(const FieldReader& object, TokenRequest* out);
[[nodiscard]] Json Encode(const TokenRequest& request);

}  // namespace tessary::kube
