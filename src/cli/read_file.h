#pragma once

#include <string>

#include "core/expected.h"

namespace tessary::cli {

// The whole content of the file at `path`. Errors name the step and the path
// the way operators see them from other tools: "open <path>: no such file or
// directory", "read <path>: is a directory".
[[nodiscard]] Expected<std::string> ReadFile(const std::string& path);

}  // namespace tessary::cli
