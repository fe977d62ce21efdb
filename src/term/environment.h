#pragma once

#include <map>
#include <string>

namespace tessary::term {

// Environment variables as the program sees them. Passed in rather than read
// from the process, so tests can describe any terminal.
using Environment = std::map<std::string, std::string>;

// The environment of this process.
[[nodiscard]] Environment ProcessEnvironment();

}  // namespace tessary::term
