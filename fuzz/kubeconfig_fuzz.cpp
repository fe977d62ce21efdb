// Kubeconfig loading and merging: up to three files (the input split at NUL
// bytes) named in KUBECONFIG, loaded and merged, then every context resolved
// into a client configuration. Nothing here reads the files a kubeconfig
// names or starts a plugin.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_input.h"
#include "kube/loading_rules.h"
#include "kube/rest_config.h"

namespace {

namespace fs = std::filesystem;
using namespace tessary;

// A private directory per input, removed before the next one: libFuzzer
// ends a run without calling exit handlers, so nothing may outlive an input.
class WorkDir {
 public:
  WorkDir() {
    std::string pattern = (fs::temp_directory_path() / "tessary-fuzz-kubeconfig-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      fuzz::Fail("mkdtemp");
    }
    path_ = pattern;
  }
  ~WorkDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

constexpr std::size_t kFiles = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::SplitAtNul(fuzz::AsText(data, size), kFiles);
  const WorkDir dir;
  std::string list;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const fs::path file = dir.path() / ("config" + std::to_string(i));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << parts[i];
    list += (i ? ":" : "") + file.string();
  }
  kube::Environment env;
  env.lookup = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "KUBECONFIG") {
      return list;
    }
    if (name == "HOME") {
      return dir.path().string();
    }
    return std::nullopt;
  };
  env.root = dir.path().string();

  (void)kube::LoadKubeconfigFile((dir.path() / "config0").string());
  auto raw = kube::LoadRawConfig(kube::LoadingRules{"", env});
  if (!raw) {
    (void)raw.error().Message();
    return 0;
  }
  (void)kube::ClientConfigFor(*raw, "");
  std::size_t resolved = 0;
  for (const auto& [name, entry] : raw->contexts) {
    if (++resolved > 8) {
      break;
    }
    (void)kube::ClientConfigFor(*raw, name);
  }
  return 0;
}
