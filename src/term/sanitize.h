#pragma once

#include <string>
#include <string_view>

namespace tessary::term {

// What Sanitize leaves of the layout controls.
enum class SanitizeKeep {
  kNothing,            // every control goes
  kLineBreaksAndTabs,  // "\n" and "\t" stay; "\r\n" and a lone "\r" become "\n"
};

// What Sanitize does with characters that draw nothing (InvisibleFilter).
enum class SanitizeInvisible {
  kEscape,  // shown as \uHHHH or \UHHHHHHHH: text from outside, drawn for people
  kKeep,    // kept: the user's own typing and pastes, which become a value as they are
};

// Makes text that came from outside (cluster objects, kubeconfig names, server
// messages, pastes) safe to draw: removes every escape sequence (7-bit ESC
// forms and their UTF-8 encoded C1 equivalents, with their parameters and
// string bodies), every other C0 and C1 control and DEL, and replaces each
// byte of invalid UTF-8 with U+FFFD, so nothing in the result can move the
// cursor, restyle, retitle or otherwise command the terminal. Characters that
// draw nothing (InvisibleFilter, core/invisible.h) are shown as \uHHHH or
// \UHHHHHHHH unless `invisible` keeps them, so two different texts from
// outside never look the same.
[[nodiscard]] std::string Sanitize(std::string_view text, SanitizeKeep keep = SanitizeKeep::kNothing,
                                   SanitizeInvisible invisible = SanitizeInvisible::kEscape);

}  // namespace tessary::term
