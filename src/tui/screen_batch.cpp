// The batch issuance: the requests of the listed accounts, the preflight's
// answer, the review, the strictly sequential run, a stop that waits for the
// running account's clean-up, retry, and the keys of the review and results.
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/url_escape.h"
#include "service/issue/output_path.h"
#include "service/issue/revoke_command.h"
#include "service/service.h"
#include "term/key.h"
#include "term/sanitize.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

constexpr std::chrono::seconds kBatchWrite{120};

// A token exists for the account: its credential was made, or the
// TokenRequest answered. Such an account is never issued again automatically.
bool tokenIssued(const service::Result& r) {
  return !r.credential.id.empty() ||
         std::any_of(r.operations.begin(), r.operations.end(), [](const service::IssueOperation& op) {
           return op.kind == "TokenRequest" && op.action == "issued";
         });
}

bool retryable(const BatchIssueRow& r) { return r.Status == "pending" || r.Status == "failed"; }

}  // namespace

void BatchCancel::Stop() {
  std::function<void()> cancel;
  {
    const std::lock_guard<std::mutex> lock(mu_);
    stopped_ = true;
    cancel = cancel_;
  }
  if (cancel) {
    cancel();
  }
}

void BatchCancel::Arm(std::function<void()> cancel) {
  bool stopped = false;
  {
    const std::lock_guard<std::mutex> lock(mu_);
    cancel_ = cancel;
    stopped = stopped_;
  }
  if (stopped) {
    cancel();
  }
}

void BatchCancel::Disarm() {
  const std::lock_guard<std::mutex> lock(mu_);
  cancel_ = nullptr;
}

std::vector<service::Options> Model::batchInputs() const {
  std::string dir = batchDirectory;
  if (dir.empty()) {
    Expected<std::string> home = service::DefaultOutputDirectory();
    dir = home ? *home : "";
  }
  const std::string cluster = clusterName.empty() ? std::string("cluster") : QueryEscape(clusterName);
  std::vector<service::Options> out;
  for (const std::string& name : issueNames.value_or(std::vector<std::string>())) {
    service::Options o = options;
    o.username = name;
    o.output.clear();
    if (!dir.empty()) {
      o.output = (std::filesystem::path(dir) / (name + "." + cluster + ".kubeconfig")).string();
    }
    if (const auto it = issueAccountStates.find(name); it != issueAccountStates.end()) {
      o.expected_uid = it->second.account.uid;
    }
    out.push_back(std::move(o));
  }
  return out;
}

term::Cmd Model::planBatch(std::vector<int> indices, std::vector<service::Options> requests) const {
  return [indices = std::move(indices), requests = std::move(requests), path = path,
          context = contextName](const Context& parent) -> term::Msg {
    BatchPlannedMsg msg;
    msg.indices = indices;
    Expected<service::Service> svc = service::Connect(path, context);
    if (!svc) {
      msg.err = svc.error();
      return msg;
    }
    auto [ctx, stop] = Context::WithTimeout(parent, kBatchWrite);
    Expected<std::vector<service::BatchIssueEntry>> entries = svc->PlanBatchIssue(ctx, requests);
    stop();
    if (entries) {
      msg.entries = std::move(*entries);
    } else {
      msg.err = entries.error();
    }
    return msg;
  };
}

term::Cmd Model::issueBatchAccount(int index, const service::Options& request) const {
  return [index, request, path = path, context = contextName,
          cancel = batchCancelRun](const Context& parent) -> term::Msg {
    BatchIssuedMsg msg;
    msg.index = index;
    auto [ctx, stop] = Context::WithTimeout(parent, kBatchWrite);
    if (cancel) {
      cancel->Arm(stop);
    }
    Expected<service::Service> svc = service::Connect(path, context);
    if (!svc) {
      msg.err = svc.error();
    } else {
      // Issue removes its reserved file itself when it fails or is
      // cancelled, so the message arrives only after that clean-up.
      msg.err = svc->Issue(ctx, request, msg.result);
    }
    if (cancel) {
      cancel->Disarm();
    }
    stop();
    return msg;
  };
}

term::Cmd Model::nextBatchAccount() {
  for (std::size_t i = 0; i < batchRows.size(); ++i) {
    if (batchRows[i].Status != "pending") {
      continue;
    }
    batchRows[i].Status = "running";
    batchRunning = true;
    batchMenu = static_cast<int>(i);
    screen = Screen::BatchResult;
    return withSpinner(issueBatchAccount(static_cast<int>(i), batchRows[i].Entry.options));
  }
  batchRunning = false;
  screen = Screen::BatchResult;
  return {};
}

term::Cmd Model::stopBatch() {
  if (batchStopping) {
    return {};
  }
  batchStopping = true;
  if (batchCancelRun) {
    batchCancelRun->Stop();
  }
  setMessage([](const Model& m) { return m.text("batch.stopping"); });
  return {};
}

term::Cmd Model::batchPlanned(const BatchPlannedMsg& msg) {
  busy = false;
  scroll = 0;
  const bool retry = !msg.indices.empty();
  if (msg.err) {
    if (retry) {
      screen = Screen::BatchResult;
    } else {
      screen = Screen::Form;
      step = std::max(static_cast<int>(fields().size()) - 1, 0);
    }
    setErrorMessage("batch.preflight_error", msg.err);
    return {};
  }
  if (!retry) {
    batchRows.clear();
    for (const service::BatchIssueEntry& entry : msg.entries) {
      batchRows.push_back(BatchIssueRow{entry, "pending", {}, Error()});
    }
  } else {
    std::vector<BatchIssueRow> rows = batchRows;
    for (std::size_t i = 0; i < msg.indices.size() && i < msg.entries.size(); ++i) {
      const int at = msg.indices[i];
      if (at >= 0 && at < static_cast<int>(rows.size())) {
        rows[static_cast<std::size_t>(at)] = BatchIssueRow{msg.entries[i], "pending", {}, Error()};
      }
    }
    batchRows = std::move(rows);
  }
  batchMenu = 0;
  screen = Screen::BatchReview;
  clearMessage();
  return {};
}

term::Cmd Model::batchIssued(const BatchIssuedMsg& msg) {
  if (msg.index < 0 || msg.index >= static_cast<int>(batchRows.size()) ||
      batchRows[static_cast<std::size_t>(msg.index)].Status != "running") {
    return {};
  }
  BatchIssueRow& row = batchRows[static_cast<std::size_t>(msg.index)];
  row.Result = msg.result;
  row.Err = msg.err;
  batchMenu = msg.index;
  scroll = 0;
  if (!msg.err) {
    row.Status = "success";
  } else {
    row.Status = tokenIssued(msg.result) ? "attention" : "failed";
  }
  if (batchStopping) {
    // The stop waited for this account's clean-up; nothing else starts.
    batchRunning = false;
    screen = Screen::BatchResult;
    return term::Quit();
  }
  if (!msg.err) {
    return nextBatchAccount();
  }
  batchRunning = false;
  screen = Screen::BatchResult;
  return {};
}

term::Cmd Model::batchMessage(const term::Msg& msg) {
  if (const auto* planned = std::any_cast<BatchPlannedMsg>(&msg)) {
    return batchPlanned(*planned);
  }
  if (const auto* issued = std::any_cast<BatchIssuedMsg>(&msg)) {
    return batchIssued(*issued);
  }
  return {};
}

term::Cmd Model::batchKey(const term::Key& key) {
  const std::string name = keyName(key);
  if (batchRunning) {
    // Quitting in the middle of a run first stops it cleanly.
    if (name == "q") {
      return stopBatch();
    }
    return {};
  }
  const int count = static_cast<int>(batchRows.size());
  if (name == "j" || name == "down") {
    batchMenu = std::min(batchMenu + 1, std::max(count - 1, 0));
    scroll = 0;
  } else if (name == "k" || name == "up") {
    batchMenu = std::max(batchMenu - 1, 0);
    scroll = 0;
  } else if (name == "q") {
    return term::Quit();
  } else if (screen == Screen::BatchReview && name == "enter") {
    batchCancelRun = std::make_shared<BatchCancel>();
    batchStopping = false;
    clearMessage();
    return nextBatchAccount();
  } else if (screen == Screen::BatchReview && (name == "esc" || name == "ctrl+b")) {
    const bool started = std::any_of(batchRows.begin(), batchRows.end(), [](const BatchIssueRow& r) {
      return r.Status == "success" || r.Status == "attention" || !r.Result.operations.empty();
    });
    if (started) {
      screen = Screen::BatchResult;
      scroll = 0;
      return {};
    }
    step = std::max(static_cast<int>(fields().size()) - 1, 0);
    return focus();
  } else if (screen == Screen::BatchResult && (name == "esc" || name == "ctrl+b")) {
    screen = Screen::Home;
    clearMessage();
    scroll = 0;
  } else if (screen == Screen::BatchResult && name == "o") {
    return locateCredentialFile();
  } else if (screen == Screen::BatchResult && name == "r") {
    std::vector<int> indices;
    std::vector<service::Options> requests;
    for (int i = 0; i < count; ++i) {
      if (retryable(batchRows[static_cast<std::size_t>(i)])) {
        indices.push_back(i);
        requests.push_back(batchRows[static_cast<std::size_t>(i)].Entry.options);
      }
    }
    if (!indices.empty()) {
      busy = true;
      return withSpinner(planBatch(std::move(indices), std::move(requests)));
    }
  }
  return {};
}

std::string Model::batchExitReport() const {
  if (!batchStopping) {
    return "";
  }
  const auto succeeded = std::count_if(batchRows.begin(), batchRows.end(),
                                       [](const BatchIssueRow& r) { return r.Status == "success"; });
  std::string out =
      text("batch.stopped_report", static_cast<int>(succeeded), static_cast<int>(batchRows.size())) + "\n";
  for (const BatchIssueRow& r : batchRows) {
    if (r.Status != "success" && r.Status != "attention") {
      continue;
    }
    std::string line = visualText("batch.status." + r.Status) + "  " + r.Entry.options.namespace_name + "/" +
                       r.Entry.options.username;
    if (!r.Result.output.empty()) {
      line += "  " + r.Result.output;
    }
    out += term::Sanitize(line, term::SanitizeKeep::kNothing) + "\n";
  }
  return out;
}

}  // namespace tessary::tui
