#pragma once

#include <string>
#include <vector>

#include "core/expected.h"
#include "kube/environment.h"
#include "kube/kubeconfig.h"

namespace tessary::kube {

// Which kubeconfig files to read, by the standard client rules: an explicit
// path alone (it must exist); otherwise every file named in KUBECONFIG
// (colon-separated, duplicates and empty items dropped, missing files
// skipped); otherwise $HOME/.kube/config when it exists.
struct LoadingRules {
  std::string explicit_path;
  Environment env;

  // The candidate files in precedence order, before checking that they exist.
  [[nodiscard]] std::vector<std::string> Precedence() const;
};

// Reads and merges the files of `rules`. For each cluster, user and context
// name the first file that defines it wins, as does the first non-empty
// current-context. Relative paths are resolved against the file naming
// them. No file at all gives an empty config, not an error; a missing
// explicit path, an unreadable or malformed file is an error naming it.
[[nodiscard]] Expected<RawConfig> LoadRawConfig(const LoadingRules& rules);

// Reads one kubeconfig file (no merging, paths resolved).
[[nodiscard]] Expected<RawConfig> LoadKubeconfigFile(const std::string& path);

}  // namespace tessary::kube
