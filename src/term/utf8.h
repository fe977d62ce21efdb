#pragma once

// The terminal code decodes UTF-8 with the one decoder of core; these names
// keep its own spelling.
#include "core/utf8.h"

namespace tessary::term {

using ::tessary::AppendUtf8;
using ::tessary::DecodeUtf8;
using ::tessary::kReplacementChar;
using ::tessary::Utf8Char;

}  // namespace tessary::term
