#pragma once

#include <string>
#include <string_view>

namespace tessary::term {

// What Sanitize leaves of the layout controls.
enum class SanitizeKeep {
  kNothing,            // every control goes
  kLineBreaksAndTabs,  // "\n" and "\t" stay; "\r\n" and a lone "\r" become "\n"
};

// Makes text that came from outside (cluster objects, kubeconfig names, server
// messages, pastes) safe to draw: removes every escape sequence (7-bit ESC
// forms and their UTF-8 encoded C1 equivalents, with their parameters and
// string bodies), every other C0 and C1 control and DEL, and replaces each
// byte of invalid UTF-8 with U+FFFD, so nothing in the result can move the
// cursor, restyle, retitle or otherwise command the terminal.
[[nodiscard]] std::string Sanitize(std::string_view text, SanitizeKeep keep = SanitizeKeep::kNothing);

}  // namespace tessary::term
