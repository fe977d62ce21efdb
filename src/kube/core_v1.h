/*
 * Declares plain value types for two core API kinds, each pairing its decoded fields with the raw
 * object it came from. Decode fills a struct through a FieldReader, and Encode turns one back into
 * Json.
 */
#pragma once

#include <optional>
#include <string>

#include "kube/json.h"
#include "kube/meta.h"
#include "kube/raw_json.h"
#include "kube/resource.h"

namespace tessary::kube {

struct Namespace {
  static constexpr Resource kResource{"", "v1", "namespaces", "Namespace", false};
  ObjectMeta metadata{};
  std::string phase{};  // status.phase: "Active" or "Terminating"
  RawJson raw{};        // the object as read; unmodelled fields survive an Update
};

struct ServiceAccount {
  static constexpr Resource kResource{"", "v1", "serviceaccounts", "ServiceAccount", true};
  ObjectMeta metadata{};
  // Optional keeps an unset field distinct from an explicit false.
  std::optional<bool> automount_service_account_token{};
  RawJson raw{};
};

void Decode(const FieldReader& object, Namespace* out);
void Decode(const FieldReader& object, ServiceAccount* out);
[[nodiscard]] Json Encode(const Namespace& ns);
[[nodiscard]] Json Encode(const ServiceAccount& sa);

}  // namespace tessary::kube
