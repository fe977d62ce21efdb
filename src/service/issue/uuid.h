#pragma once

#include <string>

#include "core/expected.h"

namespace tessary::service {

// A random version-4 UUID in lowercase with hyphens
// (xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx), from the operating system's
// cryptographic random source. Fails only when that source does.
[[nodiscard]] Expected<std::string> NewUUID();

}  // namespace tessary::service
