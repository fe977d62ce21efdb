#pragma once

#include <string>
#include <string_view>

namespace tessary::service {

// `value` as one POSIX shell word: in single quotes, each single quote inside
// written as '"'"'. Nothing in it is expanded by the shell.
[[nodiscard]] std::string ShellQuote(std::string_view value);

// The command that deletes the account again, for pasting into a shell:
// "tessary revoke", then --kubeconfig and --context when given, then
// --namespace and --username, each value quoted with ShellQuote.
[[nodiscard]] std::string RevokeCommand(std::string_view kubeconfig, std::string_view context,
                                        std::string_view ns, std::string_view username);

}  // namespace tessary::service
