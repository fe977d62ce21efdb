/*
 * Answers environment lookups and places absolute paths under a configurable root, falling back to
 * the process environment and unchanged paths.
 */
#include "kube/environment.h"

#include <cstdlib>

namespace tessary::kube {

std::optional<std::string> Environment::Get(std::string_view name) const {
  if (lookup) {
    return lookup(name);
  }
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) {
    return std::nullopt;
  }
  return std::string(value);
}

std::string Environment::Path(std::string_view absolute) const {
  if (root.empty()) {
    return std::string(absolute);
  }
  std::string out = root;
  // Avoids a doubled slash: root "/tmp/x/" and "/var/run" give "/tmp/x/var/run".
  while (!out.empty() && out.back() == '/') {
    out.pop_back();
  }
  return out + std::string(absolute);
}

}  // namespace tessary::kube
