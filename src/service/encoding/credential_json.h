#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "core/expected.h"
#include "kube/json.h"
#include "service/records/credential.h"

namespace tessary::service {

// The credential as compact JSON: "id", "idSource", "subject" (left out when
// empty), "kubeconfigUser", "issuedAt", "expiresAt", times in RFC 3339.
[[nodiscard]] std::string EncodeCredential(const Credential& credential);

// Reads a credential from a decoded JSON object. Unknown members are ignored;
// a missing or null member leaves its field empty (or zero); a member of the
// wrong type or a time that is not RFC 3339 is an error naming the member.
[[nodiscard]] Expected<Credential> DecodeCredential(const nlohmann::json& json);
// The same for an object read through a FieldReader (an item of a history).
[[nodiscard]] Expected<Credential> DecodeCredential(const kube::FieldReader& object);

// Parses the text and decodes it as DecodeCredential does.
[[nodiscard]] Expected<Credential> ParseCredential(std::string_view text);

}  // namespace tessary::service
