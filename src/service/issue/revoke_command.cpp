/*
 * Builds the command as text; an empty kubeconfig or context drops its option, while an empty
 * namespace or username is still written, as ''.
 */
#include "service/issue/revoke_command.h"

namespace tessary::service {

std::string ShellQuote(std::string_view value) {
  std::string out = "'";
  for (char c : value) {
    if (c == '\'') {
      // Closes the quoted part, adds the quote inside double quotes and reopens: it's becomes
      // 'it'"'"'s'.
      out += "'\"'\"'";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

std::string RevokeCommand(std::string_view kubeconfig, std::string_view context, std::string_view ns,
                          std::string_view username) {
  std::string out = "tessary revoke";
  if (!kubeconfig.empty()) {
    out += " --kubeconfig " + ShellQuote(kubeconfig);
  }
  if (!context.empty()) {
    out += " --context " + ShellQuote(context);
  }
  out += " --namespace " + ShellQuote(ns);
  out += " --username " + ShellQuote(username);
  return out;
}

}  // namespace tessary::service
