/*
 * Copies the process's environment into a map, splitting each entry at its first '=' so values may
 * contain more.
 */
#include "term/environment.h"

#include <unistd.h>

#include <string_view>

namespace tessary::term {

Environment ProcessEnvironment() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const std::size_t eq = entry.find('=');
    if (eq != std::string_view::npos) {
      // For a repeated name, emplace keeps the first entry.
      env.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    }
  }
  return env;
}

}  // namespace tessary::term
