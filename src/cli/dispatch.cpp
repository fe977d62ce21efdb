/*
 * Parses the root flags, then starts the terminal UI or hands the remaining arguments to one
 * command. Root parsing stops at the command word, so flags after it reach the command unparsed.
 * The root --kubeconfig value travels along as the default of the command's own flag. Both the UI
 * and the commands receive ctx.
 */
#include "cli/dispatch.h"

#include "cli/commands.h"
#include "cli/flagset.h"
#include "cli/frame.h"
#include "cli/usage.h"
#include "core/format.h"
#include "i18n/locale.h"

namespace tessary::cli {

Error RunWithTUI(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const TUIEntry& tui, const Context& ctx) {
  FlagSet root("tessary", err);
  std::string kubeconfig;
  std::string lang;
  root.StringVar(&kubeconfig, "kubeconfig", "",
                 "operator kubeconfig path (default: KUBECONFIG or ~/.kube/config)");
  root.StringVar(
      &lang, "lang", "",
      "TUI language: en, zh-CN, zh-TW, ja, fr or de (default: TESSARY_LANG, system locale, or host "
      "timezone; ignored by CLI commands)");
  // Parse problems are reported on standard error, the overview itself on standard output.
  root.SetUsage([&] { PrintRootUsage(out, root); });
  if (Error parse_err = root.Parse(args)) {
    return HelpIsSuccess(parse_err);
  }

  const std::vector<std::string>& rest = root.Args();
  // The language is resolved only on this path, so an unsupported --lang before a command word
  // cannot make that command fail.
  if (rest.empty()) {
    Expected<std::string> locale = i18n::Resolve(lang);
    if (!locale) {
      return locale.error();
    }
    return tui(kubeconfig, *locale, ctx);
  }

  const std::string& command = rest.front();
  // The list is not empty here, so begin() + 1 is valid; for a lone command word it equals end()
  // and the command gets no arguments.
  const std::vector<std::string> command_args(rest.begin() + 1, rest.end());
  if (command == "help") {
    PrintRootUsage(out, root);
    return {};
  }
  if (command == "access") {
    return RunAccess(ctx, command_args, out, err, kubeconfig);
  }
  if (command == "issue") {
    return RunIssue(ctx, command_args, out, err, kubeconfig);
  }
  if (command == "list") {
    return RunList(ctx, command_args, out, err, kubeconfig);
  }
  if (command == "revoke") {
    return RunRevoke(ctx, command_args, out, err, kubeconfig);
  }
  return Errorf("unknown command %q; run tessary --help", command);
}

}  // namespace tessary::cli
