#pragma once

#include <string_view>

#include "core/error.h"

namespace tessary::service {

// The one message for every API server URL a kubeconfig cannot carry.
inline constexpr std::string_view kBadServerURL = "API server must be an http(s) URL without credentials";

// Succeeds when `url` is an absolute http or https URL (scheme compared
// without regard to case) with a non-empty host and no user information, so
// a generated kubeconfig never embeds a password in its server entry. A path,
// query and port are allowed.
Error ValidateServerURL(std::string_view url);

}  // namespace tessary::service
