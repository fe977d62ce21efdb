/*
 * Holds the question and answer of a Kubernetes access check as plain structs, with the functions
 * that convert them from and to JSON.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kube/json.h"
#include "kube/meta.h"
#include "kube/resource.h"

namespace tessary::kube {

struct ResourceAttributes {
  // Called "namespace" in JSON, which is a reserved word in C++.
  std::string namespace_name{};
  std::string verb{};
  std::string group{};
  std::string version{};
  std::string resource{};
  std::string subresource{};
  std::string name{};
};

// For requests to plain URL paths such as "/healthz", which have no resource or namespace.
struct NonResourceAttributes {
  std::string path{};
  std::string verb{};
};

struct SubjectAccessReviewSpec {
  // Optional so that an absent kind of question differs from one with empty fields; a review
  // normally sets just one of the two.
  std::optional<ResourceAttributes> resource_attributes{};
  std::optional<NonResourceAttributes> non_resource_attributes{};
  std::string user{};
  std::vector<std::string> groups{};
  std::map<std::string, std::vector<std::string>> extra{};
  std::string uid{};
};

struct SubjectAccessReviewStatus {
  // Not the opposite of denied: both are false when the authorizer has no opinion. The default
  // makes a missing answer read as not allowed.
  bool allowed = false;
  bool denied = false;
  std::string reason{};
  std::string evaluation_error{};
};

// Asks the authorizer whether a user may do something (authorization.k8s.io/v1).
struct SubjectAccessReview {
  static constexpr Resource kResource{"authorization.k8s.io", "v1", "subjectaccessreviews",
                                      "SubjectAccessReview", false};
  ObjectMeta metadata{};
  SubjectAccessReviewSpec spec{};
  SubjectAccessReviewStatus status{};
};

void Decode(const FieldReader& object, SubjectAccessReview* out);
// Empty fields are left out, as the API's omitempty fields are.
[[nodiscard]] Json Encode(const SubjectAccessReview& review);

}  // namespace tessary::kube
