/*
 * Finds the kubeconfig files to use, reads them and merges them into one RawConfig. Precedence
 * lists the candidates, ReadIfExists tells a missing file from an unreadable one, and MergeInto
 * adds each parsed file behind those before it, so the order of the list decides which entry wins.
 * An explicit path skips the merge and goes through LoadKubeconfigFile, where a missing file is an
 * error.
 */
#include "kube/loading_rules.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "core/format.h"
#include "kube/file_util.h"

namespace tessary::kube {
namespace {

// Reads a whole file; nothing when it does not exist, an error when it
// exists but cannot be read.
Expected<std::optional<std::string>> ReadIfExists(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR means that a parent in the path is not a directory, so the file cannot exist either.
    if (errno == ENOENT || errno == ENOTDIR) {
      return std::optional<std::string>();
    }
    return Errorf("load kubeconfig %q: %s", path, std::strerror(errno));
  }
  if (S_ISDIR(st.st_mode)) {
    return Errorf("load kubeconfig %q: is a directory", path);
  }
  // Opening a FIFO, for instance, could block until something writes to it.
  if (!S_ISREG(st.st_mode)) {
    return Errorf("load kubeconfig %q: not a regular file", path);
  }
  auto text = ReadFileBytes(path);
  if (!text) {
    return Errorf("load kubeconfig %q: %w", path, text.error());
  }
  return std::optional<std::string>(std::move(*text));
}

// Adds the entries of `next` that `merged` does not have yet.
void MergeInto(RawConfig* merged, RawConfig next) {
  // Entries are taken whole, not field by field: if both files define `dev`, the later one is
  // dropped even where it sets fields the first leaves empty.
  for (auto& [name, c] : next.clusters) {
    merged->clusters.try_emplace(name, std::move(c));
  }
  for (auto& [name, u] : next.users) {
    merged->users.try_emplace(name, std::move(u));
  }
  for (auto& [name, c] : next.contexts) {
    merged->contexts.try_emplace(name, std::move(c));
  }
  if (merged->current_context.empty()) {
    merged->current_context = next.current_context;
  }
  for (auto& f : next.files) {
    merged->files.push_back(std::move(f));
  }
}

}  // namespace

std::vector<std::string> LoadingRules::Precedence() const {
  if (!explicit_path.empty()) {
    return {explicit_path};
  }
  std::vector<std::string> files;
  // An empty KUBECONFIG counts as unset and falls through to HOME. One holding only colons does
  // not: it yields an empty list.
  if (auto list = env.Get("KUBECONFIG"); list && !list->empty()) {
    std::set<std::string> seen;
    std::string_view rest = *list;
    while (true) {
      const size_t colon = rest.find(':');
      // Without a further colon the length is npos, which takes the rest of the text. `a::b:a`
      // gives `a`, then `b`; the empty item and the repeated `a` are dropped.
      const std::string item(rest.substr(0, colon));
      if (!item.empty() && seen.insert(item).second) {
        files.push_back(item);
      }
      if (colon == std::string_view::npos) {
        break;
      }
      rest.remove_prefix(colon + 1);
    }
    return files;
  }
  if (auto home = env.Get("HOME"); home && !home->empty()) {
    files.push_back(*home + "/.kube/config");
  }
  return files;
}

Expected<RawConfig> LoadKubeconfigFile(const std::string& path) {
  auto text = ReadIfExists(path);
  if (!text) {
    return text.error();
  }
  if (!*text) {
    return Errorf("load kubeconfig %q: file does not exist", path);
  }
  auto config = ParseKubeconfig(**text, path);
  if (!config) {
    return Errorf("load kubeconfig %q: %w", path, config.error());
  }
  ResolveLocalPaths(&*config);
  return config;
}

Expected<RawConfig> LoadRawConfig(const LoadingRules& rules) {
  if (!rules.explicit_path.empty()) {
    return LoadKubeconfigFile(rules.explicit_path);
  }
  RawConfig merged;
  for (const std::string& path : rules.Precedence()) {
    auto text = ReadIfExists(path);
    if (!text) {
      return text.error();
    }
    if (!*text) {
      continue;  // listed but missing: skipped, as the standard loader does
    }
    // One malformed file fails the whole load, even if earlier files were fine.
    auto config = ParseKubeconfig(**text, path);
    if (!config) {
      return Errorf("load kubeconfig %q: %w", path, config.error());
    }
    MergeInto(&merged, std::move(*config));
  }
  // Resolving after the merge works because every entry still carries the location of its own
  // file.
  ResolveLocalPaths(&merged);
  return merged;
}

}  // namespace tessary::kube
