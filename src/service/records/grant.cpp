/*
 * Joins the spec's display text and the bracketed grant ID.
 */
#include "service/records/grant.h"

namespace tessary::service {

std::string Grant::String() const { return spec.String() + " [" + id + "]"; }

}  // namespace tessary::service
