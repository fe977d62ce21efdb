#include "service/records/grant.h"

namespace tessary::service {

std::string Grant::String() const { return Spec.String() + " [" + ID + "]"; }

}  // namespace tessary::service
