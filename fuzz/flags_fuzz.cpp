// Command lines (arguments separated by NUL bytes): the root flags as the
// dispatcher declares them and the language they select, then either the
// flags of an access subcommand with every check that needs no cluster, or a
// set of string and boolean flags like the other commands declare.
#include <sstream>
#include <string>
#include <vector>

#include "cli/access_command.h"
#include "cli/frame.h"
#include "cli/usage.h"
#include "fuzz_input.h"
#include "i18n/locale.h"

namespace {

using namespace tessary;

constexpr std::size_t kMaxArgs = 64;

void ParseAccess(const cli::AccessCommandInfo& info, const std::vector<std::string>& args,
                 const std::string& kubeconfig) {
  std::ostringstream err;
  cli::FlagSet fs("access " + std::string(info.name), err);
  cli::UseCommandUsage(fs);
  cli::AccessFlags flags;
  cli::DeclareAccessFlags(fs, info.command, flags, kubeconfig);
  if (cli::ParseCommandLine(fs, args, cli::StrayArguments::kUnnamed)) {
    return;
  }
  // The file would be read from wherever the input points; access files
  // have a fuzzer of their own.
  flags.file.clear();
  (void)cli::ValidateAccessRequest(info.command, flags);
}

void ParseOther(const std::string& name, const std::vector<std::string>& args,
                const std::string& kubeconfig) {
  std::ostringstream err;
  cli::FlagSet fs(name, err);
  cli::UseCommandUsage(fs);
  cli::CommonFlags common;
  cli::AddCommonFlags(fs, common, kubeconfig, "operator kubeconfig path");
  std::string username, duration;
  bool insecure = false, dry_run = false;
  fs.StringVar(&username, "username", "", "account name");
  fs.StringVar(&duration, "duration", "24h", "requested token duration");
  fs.BoolVar(&insecure, "insecure-skip-tls-verify", false, "disable server TLS verification");
  fs.BoolVar(&dry_run, "dry-run", false, "print without changing");
  (void)cli::ParseCommandLine(fs, args, cli::StrayArguments::kNamed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = fuzz::SplitAtNul(fuzz::AsText(data, size), kMaxArgs);

  std::ostringstream out, err;
  cli::FlagSet root("tessary", err);
  std::string kubeconfig, lang;
  root.StringVar(&kubeconfig, "kubeconfig", "", "operator kubeconfig path");
  root.StringVar(&lang, "lang", "", "TUI language");
  root.SetUsage([&] { cli::PrintRootUsage(out, root); });
  if (root.Parse(args)) {
    return 0;
  }
  const std::vector<std::string>& rest = root.Args();
  if (rest.empty()) {
    const i18n::EnvLookup no_environment = [](std::string_view) { return std::string(); };
    (void)i18n::Resolve(lang, no_environment, [] { return 0; });
    return 0;
  }
  const std::vector<std::string> command_args(rest.begin() + 1, rest.end());
  if (rest.front() == "access" && !command_args.empty()) {
    for (const auto& info : cli::kAccessCommands) {
      if (info.name == command_args.front()) {
        ParseAccess(info, {command_args.begin() + 1, command_args.end()}, kubeconfig);
        return 0;
      }
    }
  }
  ParseOther(rest.front(), command_args, kubeconfig);
  return 0;
}
