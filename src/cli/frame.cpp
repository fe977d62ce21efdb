/*
 * Holds the steps that commands share around their own work: declaring the common flags, setting
 * the usage text, parsing, connecting and flushing the output. Failures come back as errors for
 * the caller to return.
 */
#include "cli/frame.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ostream>

#include "core/format.h"

namespace tessary::cli {

void AddCommonFlags(FlagSet& fs, CommonFlags& flags, const std::string& kubeconfig,
                    const std::string& kubeconfig_help) {
  fs.StringVar(&flags.lang, "lang", "", "ignored; language only affects the terminal UI");
  fs.StringVar(&flags.kubeconfig, "kubeconfig", kubeconfig, kubeconfig_help);
  fs.StringVar(&flags.context, "context", "", "kubectl context (default: current)");
}

void UseCommandUsage(FlagSet& fs) {
  // The callback is stored inside the set it refers to. That holds because a FlagSet cannot be
  // copied, so the reference cannot outlive its set.
  fs.SetUsage([&fs] {
    fs.Output() << "Usage of tessary " << fs.Name() << ":\n";
    fs.PrintDefaults(fs.Output());
  });
}

Error ParseCommandLine(FlagSet& fs, const std::vector<std::string>& args, StrayArguments stray) {
  if (Error err = fs.Parse(args)) {
    return err;
  }
  const std::vector<std::string>& rest = fs.Args();
  if (rest.empty()) {
    return {};
  }
  if (stray == StrayArguments::kUnnamed) {
    return Error::New("unexpected positional arguments");
  }
  std::string joined;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    joined += (i == 0 ? "" : " ") + rest[i];
  }
  return Errorf("unexpected positional arguments: %s", joined);
}

Error FlushOutput(std::ostream& out) {
  // Cleared first so that an older errno is not reported as the cause. A stream that had already
  // failed may leave it at 0, which selects the fallback text.
  errno = 0;
  out.flush();
  if (out) {
    return {};
  }
  std::string reason = errno != 0 ? std::strerror(errno) : "the stream failed";
  if (!reason.empty()) {
    // The reason lands in mid-sentence, so "No space left on device" becomes "no space left on
    // device". tolower needs the unsigned char cast because a negative char is outside its range.
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return Error::New("write standard output: " + reason);
}

Expected<service::Service> ConnectCluster(const std::string& kubeconfig, const std::string& context) {
  return service::Connect(kubeconfig, context);
}

}  // namespace tessary::cli
