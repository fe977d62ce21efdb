#pragma once

// The service speaks of the one time type and its RFC 3339 form by these names.
#include "core/time.h"

namespace tessary::service {

using tessary::FormatRFC3339;
using tessary::FormatRFC3339Seconds;
using tessary::IsZero;
using tessary::kZeroTimeText;
using tessary::ParseRFC3339;
using tessary::ParseRFC3339OrZero;
using tessary::Time;

}  // namespace tessary::service
