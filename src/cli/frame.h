#pragma once

#include <string>
#include <vector>

#include "cli/flagset.h"
#include "core/error.h"
#include "core/expected.h"
#include "service/service.h"

namespace tessary::cli {

// The flags every command declares besides its own. --lang is accepted so
// that scripts may pass it everywhere; only the terminal UI reads it.
struct CommonFlags {
  std::string lang;
  std::string kubeconfig;
  std::string context;
};

// Declares --lang, --kubeconfig (defaulting to the root value) and --context.
void AddCommonFlags(FlagSet& fs, CommonFlags& flags, const std::string& kubeconfig,
                    const std::string& kubeconfig_help);

// Makes the set print "Usage of tessary <set name>:" and its flags on its
// output when help is asked for or a flag is wrong.
void UseCommandUsage(FlagSet& fs);

// How leftover positional arguments are refused.
enum class StrayArguments {
  kNamed,    // "unexpected positional arguments: a b"
  kUnnamed,  // "unexpected positional arguments"
};

// Parses a command's flags and refuses leftover arguments. Returns ErrHelp()
// after a help request, which the command turns into success (HelpIsSuccess).
[[nodiscard]] Error ParseCommandLine(FlagSet& fs, const std::vector<std::string>& args, StrayArguments stray);

// A help request ends a command successfully; every other error stands.
[[nodiscard]] inline Error HelpIsSuccess(const Error& err) { return err.Is(ErrHelp()) ? Error() : err; }

// Flushes a command's standard output. A failed write (a full disk, a closed
// pipe) is an error: what was lost may be the only record of a credential.
[[nodiscard]] Error FlushOutput(std::ostream& out);

// Opens the command's one connection to the cluster of `context` in the
// operator's kubeconfig, after every local check has passed. The error is
// the service's own ("load operator kubeconfig: …"), as it is.
[[nodiscard]] Expected<service::Service> ConnectCluster(const std::string& kubeconfig,
                                                        const std::string& context);

}  // namespace tessary::cli
