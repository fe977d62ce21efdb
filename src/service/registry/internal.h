#pragma once

#include <string_view>

#include "core/context.h"
#include "core/error.h"
#include "service/records/credential.h"
#include "service/records/rfc3339.h"

namespace tessary::service {
struct Service;
}

// The steps of the credential history that operations are made of; internal
// to the access service and reachable by its tests.
namespace tessary::service::internal {

// Adds `credential` to the history of account ns/username (UID `uid`) and
// drops records expired longer than the retention, by read-modify-write with
// conflict retries.
[[nodiscard]] Error RecordCredential(const Service& service, const Context& ctx, std::string_view ns,
                                     std::string_view username, std::string_view uid,
                                     const Credential& credential, Time now);

}  // namespace tessary::service::internal
