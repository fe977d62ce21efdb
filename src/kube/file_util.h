#pragma once

#include <string>

#include "core/expected.h"

namespace tessary::kube {

// The whole content of a file; the error names the file and the system's
// reason, never any content.
[[nodiscard]] Expected<std::string> ReadFileBytes(const std::string& path);

}  // namespace tessary::kube
