#pragma once

#include <ostream>

#include "cli/flagset.h"

namespace tessary::cli {

// The program's overview: what each command does and how flags are placed.
inline constexpr const char* kRootUsage =
    "tessary — Kubernetes access management\n"
    "\n"
    "Usage:\n"
    "  tessary [flags]                  Open the terminal UI\n"
    "  tessary issue [flags]            Issue credentials to a separate kubeconfig\n"
    "  tessary list [flags]             List managed accounts\n"
    "  tessary revoke [flags]           Delete an account and revoke its tokens\n"
    "  tessary access <command>         Manage existing account permissions\n"
    "\n"
    "Root flags may precede a command. --lang only affects the terminal UI.\n"
    "Run tessary <command> --help for command flags.\n";

// The overview followed by the root flag listing ("Usage of tessary:").
void PrintRootUsage(std::ostream& out, const FlagSet& root);

}  // namespace tessary::cli
