#pragma once

#include <string>

#include "core/error.h"

namespace tessary::tui {

// Runs the terminal UI until the operator quits. `kubeconfig` is the
// operator's --kubeconfig value (empty: the standard rules), `locale` one of
// the six locale tags.
Error Run(const std::string& kubeconfig, const std::string& locale);

}  // namespace tessary::tui
