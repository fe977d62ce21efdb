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

// The limit of one preflight or of one account, not of the whole batch: three accounts get three
// separate limits of 120 seconds.
constexpr std::chrono::seconds kBatchWrite{120};

// A token exists for the account: its credential was made, or the
// TokenRequest answered. Such an account is never issued again automatically.
bool TokenIssued(const service::Result& r) {
  return !r.credential.id.empty() ||
         std::any_of(r.operations.begin(), r.operations.end(), [](const service::IssueOperation& op) {
           return op.kind == "TokenRequest" && op.action == "issued";
         });
}

// Pending rows count because a failure ends the run and leaves the later rows untouched.
// "attention" is left out since a token already exists for it.
bool Retryable(const BatchIssueRow& r) { return r.status == "pending" || r.status == "failed"; }

}  // namespace

// The function is copied under the lock and called outside it, so whatever it runs may use this
// object without a deadlock. It can therefore still be called just after Disarm, and must tolerate
// that and repeated calls.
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

// Storing the function and reading `stopped_` happen under one lock, as do the two steps in Stop.
// Whichever comes second sees the other, so a stop is not lost between them.
void BatchCancel::Arm(const std::function<void()>& cancel) {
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

// Forgets the function but not the stop: `stopped_` stays set, and a later Arm would cancel at
// once.
void BatchCancel::Disarm() {
  const std::lock_guard<std::mutex> lock(mu_);
  cancel_ = nullptr;
}

// Builds one request per chosen name from the shared options; without chosen names the result is
// empty.
std::vector<service::Options> Model::BatchInputs() const {
  std::string dir = batch_directory;
  if (dir.empty()) {
    Expected<std::string> home = service::DefaultOutputDirectory();
    dir = home ? *home : "";
  }
  // Escaped because it becomes part of a file name. Account alice on cluster dev gives
  // "alice.dev.kubeconfig", and without a cluster name "alice.cluster.kubeconfig".
  const std::string cluster = cluster_name.empty() ? std::string("cluster") : QueryEscape(cluster_name);
  std::vector<service::Options> out;
  for (const std::string& name : issue_names.value_or(std::vector<std::string>())) {
    service::Options o = options;
    o.username = name;
    // A path left in the shared options would otherwise be used by every account. It stays empty
    // when no directory could be found.
    o.output.clear();
    if (!dir.empty()) {
      std::string file = name;
      file += '.';
      file += cluster;
      file += ".kubeconfig";
      o.output = (std::filesystem::path(dir) / file).string();
    }
    if (const auto it = issue_account_states.find(name); it != issue_account_states.end()) {
      // Ties the request to the account that was read, not just to its name.
      o.expected_uid = it->second.account.uid;
    }
    out.push_back(std::move(o));
  }
  return out;
}

// The command holds copies of all it needs and does not touch the Model while it runs. `indices`
// travels to the answer unchanged; BatchPlanned uses it to tell a retry from a first preflight.
term::Cmd Model::PlanBatch(std::vector<int> indices, std::vector<service::Options> requests) const {
  return [indices = std::move(indices), requests = std::move(requests), path = path,
          context = context_name](const Context& parent) -> term::Msg {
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

term::Cmd Model::IssueBatchAccount(int index, const service::Options& request) const {
  // Sharing ownership of the BatchCancel keeps it alive for this command even if the Model
  // replaces its own pointer.
  return [index, request, path = path, context = context_name,
          cancel = batch_cancel_run](const Context& parent) -> term::Msg {
    BatchIssuedMsg msg;
    msg.index = index;
    auto [ctx, stop] = Context::WithTimeout(parent, kBatchWrite);
    if (cancel) {
      // Armed before connecting, so a stop that came earlier has cancelled the context by the time
      // Issue gets it.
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

// Starts the first pending row and nothing more; the run goes on because BatchIssued calls this
// again after each success. The row must be marked "running" here, or its answer would be ignored.
term::Cmd Model::NextBatchAccount() {
  for (std::size_t i = 0; i < batch_rows.size(); ++i) {
    if (batch_rows[i].status != "pending") {
      continue;
    }
    batch_rows[i].status = "running";
    batch_running = true;
    batch_menu = static_cast<int>(i);
    screen = Screen::kBatchResult;
    return WithSpinner(IssueBatchAccount(static_cast<int>(i), batch_rows[i].entry.options));
  }
  // No pending row is left, so the run is over.
  batch_running = false;
  screen = Screen::kBatchResult;
  return {};
}

// Asks for the stop without quitting. `batch_running` stays true until the account's answer
// arrives, and BatchIssued then ends the program; a second stop does nothing.
term::Cmd Model::StopBatch() {
  if (batch_stopping) {
    return {};
  }
  batch_stopping = true;
  if (batch_cancel_run) {
    batch_cancel_run->Stop();
  }
  SetMessage([](const Model& m) { return m.Text("batch.stopping"); });
  return {};
}

term::Cmd Model::BatchPlanned(const BatchPlannedMsg& msg) {
  busy = false;
  scroll = 0;
  // A first preflight has no indices, and BatchKey does not start a retry without at least one.
  const bool retry = !msg.indices.empty();
  if (msg.err) {
    if (retry) {
      screen = Screen::kBatchResult;
    } else {
      screen = Screen::kForm;
      step = std::max(static_cast<int>(Fields().size()) - 1, 0);
    }
    SetErrorMessage("batch.preflight_error", msg.err);
    return {};
  }
  if (!retry) {
    batch_rows.clear();
    for (const service::BatchIssueEntry& entry : msg.entries) {
      batch_rows.push_back(BatchIssueRow{entry, "pending", {}, Error()});
    }
  } else {
    std::vector<BatchIssueRow> rows = batch_rows;
    // Entries and indices pair up by position: with indices {1, 3}, entry 0 replaces row 1 and
    // entry 1 replaces row 3. Replaced rows lose their old result and error, while the others keep
    // theirs.
    for (std::size_t i = 0; i < msg.indices.size() && i < msg.entries.size(); ++i) {
      const int at = msg.indices[i];
      if (at >= 0 && at < static_cast<int>(rows.size())) {
        rows[static_cast<std::size_t>(at)] = BatchIssueRow{msg.entries[i], "pending", {}, Error()};
      }
    }
    batch_rows = std::move(rows);
  }
  batch_menu = 0;
  screen = Screen::kBatchReview;
  ClearMessage();
  return {};
}

term::Cmd Model::BatchIssued(const BatchIssuedMsg& msg) {
  // Only a running row takes an answer, so a repeated or late one cannot overwrite a finished row
  // or start another account.
  if (msg.index < 0 || msg.index >= static_cast<int>(batch_rows.size()) ||
      batch_rows[static_cast<std::size_t>(msg.index)].status != "running") {
    return {};
  }
  BatchIssueRow& row = batch_rows[static_cast<std::size_t>(msg.index)];
  row.result = msg.result;
  row.err = msg.err;
  batch_menu = msg.index;
  scroll = 0;
  if (!msg.err) {
    row.status = "success";
  } else {
    // A failure after the token was issued becomes "attention", which keeps the row out of any
    // retry.
    row.status = TokenIssued(msg.result) ? "attention" : "failed";
  }
  // Must come before the success branch, which would start the next account despite the stop.
  if (batch_stopping) {
    // The stop waited for this account's clean-up; nothing else starts.
    batch_running = false;
    screen = Screen::kBatchResult;
    return term::Quit();
  }
  if (!msg.err) {
    return NextBatchAccount();
  }
  // A failure ends the run and leaves later rows pending. With rows success, failed and pending, a
  // retry sends indices 1 and 2.
  batch_running = false;
  screen = Screen::kBatchResult;
  return {};
}

term::Cmd Model::BatchMessage(const term::Msg& msg) {
  if (const auto* planned = std::any_cast<BatchPlannedMsg>(&msg)) {
    return BatchPlanned(*planned);
  }
  if (const auto* issued = std::any_cast<BatchIssuedMsg>(&msg)) {
    return BatchIssued(*issued);
  }
  return {};
}

term::Cmd Model::BatchKey(const term::Key& key) {
  const std::string name = KeyName(key);
  if (batch_running) {
    // Quitting in the middle of a run first stops it cleanly.
    if (name == "q") {
      return StopBatch();
    }
    return {};
  }
  const int count = static_cast<int>(batch_rows.size());
  if (name == "j" || name == "down") {
    batch_menu = std::min(batch_menu + 1, std::max(count - 1, 0));
    scroll = 0;
  } else if (name == "k" || name == "up") {
    batch_menu = std::max(batch_menu - 1, 0);
    scroll = 0;
  } else if (name == "q") {
    return term::Quit();
  } else if (screen == Screen::kBatchReview && name == "enter") {
    // A BatchCancel stays stopped for good, so each run needs a new one.
    batch_cancel_run = std::make_shared<BatchCancel>();
    batch_stopping = false;
    ClearMessage();
    return NextBatchAccount();
  } else if (screen == Screen::kBatchReview && (name == "esc" || name == "ctrl+b")) {
    // True when some row still holds the outcome of an earlier run, as in the review of a retry.
    // Going back then leads to the results, so they stay in view; otherwise it leads to the last
    // field of the form.
    const bool started = std::any_of(batch_rows.begin(), batch_rows.end(), [](const BatchIssueRow& r) {
      return r.status == "success" || r.status == "attention" || !r.result.operations.empty();
    });
    if (started) {
      screen = Screen::kBatchResult;
      scroll = 0;
      return {};
    }
    step = std::max(static_cast<int>(Fields().size()) - 1, 0);
    return Focus();
  } else if (screen == Screen::kBatchResult && (name == "esc" || name == "ctrl+b")) {
    screen = Screen::kHome;
    ClearMessage();
    scroll = 0;
  } else if (screen == Screen::kBatchResult && name == "o") {
    return LocateCredentialFile();
  } else if (screen == Screen::kBatchResult && name == "r") {
    std::vector<int> indices;
    std::vector<service::Options> requests;
    for (int i = 0; i < count; ++i) {
      if (Retryable(batch_rows[static_cast<std::size_t>(i)])) {
        indices.push_back(i);
        // The retry sends the options stored with the row, not the current form values.
        requests.push_back(batch_rows[static_cast<std::size_t>(i)].entry.options);
      }
    }
    if (!indices.empty()) {
      busy = true;
      return WithSpinner(PlanBatch(std::move(indices), std::move(requests)));
    }
  }
  return {};
}

// Gives text only after a stop, so a program that ends in another way prints nothing.
std::string Model::BatchExitReport() const {
  if (!batch_stopping) {
    return "";
  }
  // Counts successes only, while the list below also has the "attention" rows, whose tokens exist.
  // With five rows, two successes and one "attention", the heading gets 2 and 5 and three lines
  // follow.
  const auto succeeded = std::count_if(batch_rows.begin(), batch_rows.end(),
                                       [](const BatchIssueRow& r) { return r.status == "success"; });
  std::string out =
      Text("batch.stopped_report", static_cast<int>(succeeded), static_cast<int>(batch_rows.size())) + "\n";
  for (const BatchIssueRow& r : batch_rows) {
    if (r.status != "success" && r.status != "attention") {
      continue;
    }
    std::string line = VisualText("batch.status." + r.status) + "  " + r.entry.options.namespace_name + "/" +
                       r.entry.options.username;
    if (!r.result.output.empty()) {
      line += "  " + r.result.output;
    }
    // The line break is added after the cleaning, which is told to keep nothing special, so a name
    // or path cannot bring in a line of its own.
    out += term::Sanitize(line, term::SanitizeKeep::kNothing) + "\n";
  }
  return out;
}

}  // namespace tessary::tui
