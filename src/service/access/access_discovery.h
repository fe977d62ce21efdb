#pragma once

#include <functional>
#include <string_view>

#include "core/context.h"
#include "core/expected.h"
#include "kube/core_v1.h"
#include "service/records/access_state.h"
#include "service/service.h"

namespace tessary::service::internal {

// Reads the account whose access is discovered; its error ends discovery.
using AccountRead = std::function<Expected<kube::ServiceAccount>(const tessary::Context&)>;

// The access state of the account `read` returns. The account and both
// binding lists are read together; the account's error comes first. A label
// selector limits the lists to the bindings it selects.
Expected<AccessState> discoverAccess(const Service& service, const tessary::Context& ctx, std::string_view ns,
                                     std::string_view username, const AccountRead& read,
                                     std::string_view labelSelector = "");

}  // namespace tessary::service::internal
