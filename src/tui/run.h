#pragma once

#include <string>

#include "core/context.h"
#include "core/error.h"

namespace tessary::tui {

// Runs the terminal UI until the operator quits. `kubeconfig` is the
// operator's --kubeconfig value (empty: the standard rules), `locale` one of
// the six locale tags.
Error Run(const std::string& kubeconfig, const std::string& locale);

// The same, also ending (with the terminal given back) when `ctx` is
// cancelled, for example by SIGTERM or SIGHUP; the error then says the
// program was interrupted. Either way an issuance that holds its token is
// waited for until it has recorded and written it.
Error RunWithContext(const std::string& kubeconfig, const std::string& locale, const Context& ctx);

}  // namespace tessary::tui
