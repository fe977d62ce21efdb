/*
 * Derives the default kubeconfig path from HOME, the username and the cluster name by text
 * operations alone; the disk is not consulted, so the directory may not exist.
 */
#include "service/issue/output_path.h"

#include <cstdlib>
#include <filesystem>

#include "core/format.h"
#include "core/url_escape.h"

namespace tessary::service {

Expected<std::string> DefaultOutputDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return Errorf("determine home directory (specify an output path): %w",
                  Error::New("$HOME is not defined"));
  }
  // A relative home would make the result depend on the working directory.
  if (home[0] != '/') {
    return Error::New("home directory must be absolute (specify an output path)");
  }
  return std::string(home);
}

Expected<std::string> DefaultOutputPath(std::string_view username, std::string_view cluster) {
  auto home = DefaultOutputDirectory();
  if (!home) {
    return home.error();
  }
  std::string file(username);
  file += '.';
  // Escaping keeps the cluster name within one path component: "ci" and "a/b" give
  // "ci.a%2Fb.kubeconfig".
  file += cluster.empty() ? std::string("cluster") : QueryEscape(cluster);
  file += ".kubeconfig";
  // Repeated slashes, "." and ".." in $HOME go; ".." stops at the root.
  return std::filesystem::path(*home + "/" + file).lexically_normal().string();
}

}  // namespace tessary::service
