#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/entry.h"
#include "core/context.h"
#include "core/error.h"

namespace tessary::cli {

// Runs one invocation: `args` without the program name. With no command word
// it resolves the UI language and runs `tui` (which does not get `ctx`);
// otherwise it runs exactly one command with `ctx`. Returns the error the
// entry prints; help requests succeed.
[[nodiscard]] Error RunWithTUI(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                               const TUIEntry& tui, const Context& ctx);

}  // namespace tessary::cli
