#include "tui/run.h"

#include <chrono>
#include <cstdio>

#include "service/service.h"
#include "term/run_terminal.h"
#include "tui/model.h"

namespace tessary::tui {

namespace {

// How long quitting waits for running commands: an issuance that holds its
// token finishes recording and writing it within kIssueFinishLimit, and one
// cut off earlier would leave its reserved file empty. The rest of the wait
// covers removing or closing that file. Commands without a token stop at once.
constexpr std::chrono::milliseconds kShutdownWait = service::kIssueFinishLimit + std::chrono::seconds(5);

}  // namespace

Error Run(const std::string& kubeconfig, const std::string& locale) {
  return RunWithContext(kubeconfig, locale, Context::Background());
}

Error RunWithContext(const std::string& kubeconfig, const std::string& locale, const Context& ctx) {
  // A batch stopped by the operator is summed up on the normal screen, so
  // what was issued before the stop stays in view after the program ends.
  std::string report;
  Error err = term::RunInTerminal(
      NewWithLocale(kubeconfig, locale), ctx, term::ProcessEnvironment(),
      std::function<void(const Model&)>([&](const Model& m) { report = m.BatchExitReport(); }),
      kShutdownWait);
  if (!report.empty()) {
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
  }
  return err;
}

}  // namespace tessary::tui
