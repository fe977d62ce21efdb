#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/error.h"

namespace tessary::cli {

// The commands the dispatcher routes to. Each takes the arguments after its
// command word, the run's cancellable context, both output streams and the
// root --kubeconfig value (the default of its own --kubeconfig flag), and
// returns the error the entry prints; a help request is a success.

// tessary issue: one credential in a new kubeconfig file.
[[nodiscard]] Error RunIssue(const Context& ctx, const std::vector<std::string>& args, std::ostream& out,
                             std::ostream& err, const std::string& kubeconfig);
// tessary list: the managed accounts, or their recorded credentials.
[[nodiscard]] Error RunList(const Context& ctx, const std::vector<std::string>& args, std::ostream& out,
                            std::ostream& err, const std::string& kubeconfig);
// tessary revoke: deletes one account, invalidating its tokens.
[[nodiscard]] Error RunRevoke(const Context& ctx, const std::vector<std::string>& args, std::ostream& out,
                              std::ostream& err, const std::string& kubeconfig);
// tessary access <command>: shows, plans and changes one account's grants.
[[nodiscard]] Error RunAccess(const Context& ctx, const std::vector<std::string>& args, std::ostream& out,
                              std::ostream& err, const std::string& kubeconfig);

}  // namespace tessary::cli
