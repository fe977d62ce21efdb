#pragma once

#include <functional>
#include <string>

#include "core/context.h"
#include "core/error.h"

namespace tessary::cli {

// The terminal UI entry, handed in by main so the dispatcher does not depend on
// the UI. The context ends when the process is asked to stop (SIGINT, SIGTERM,
// SIGHUP).
using TUIEntry =
    std::function<Error(const std::string& kubeconfig, const std::string& locale, const Context& ctx)>;

// Runs one invocation of the program and returns its exit status.
int Main(int argc, char** argv, const TUIEntry& tui);

}  // namespace tessary::cli
