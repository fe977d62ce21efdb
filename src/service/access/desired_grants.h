#pragma once

#include <vector>

#include "core/error.h"
#include "service/records/grant_spec.h"

namespace tessary::service::internal {

// Validates each grant in order and refuses the second occurrence of an equal
// grant with "duplicate grant: <spec text>"; the first failure wins.
Error CheckDesiredGrants(const std::vector<GrantSpec>& grants);

}  // namespace tessary::service::internal
