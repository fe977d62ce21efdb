/*
 * Validates each desired grant and then compares it with all earlier ones, so the cost is
 * quadratic and an empty list passes.
 */
#include "service/access/desired_grants.h"

#include "core/format.h"

namespace tessary::service::internal {

Error CheckDesiredGrants(const std::vector<GrantSpec>& grants) {
  for (size_t i = 0; i < grants.size(); ++i) {
    if (Error err = grants[i].Validate()) {
      return err;
    }
    for (size_t j = 0; j < i; ++j) {
      if (grants[j] == grants[i]) {
        return Errorf("duplicate grant: %s", grants[i].String());
      }
    }
  }
  return {};
}

}  // namespace tessary::service::internal
