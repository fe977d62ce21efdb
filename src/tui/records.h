#pragma once

// Small records the screens share.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/error.h"
#include "service/batch/batch.h"
#include "service/records/grant.h"
#include "service/records/issue_result.h"

namespace tessary::tui {

// One input of a workflow form. `key` names the value it fills; a field
// without `custom` accepts only its `choices`.
struct Field {
  std::string key;
  std::string title;
  std::string hint;
  std::vector<std::string> choices;
  bool custom = false;
};

// An action offered inside a body: "[ key ] text".
struct InlineAction {
  std::string key;
  std::string text;
  bool danger = false;
};

// One account of a batch issuance.
struct BatchIssueRow {
  service::BatchIssueEntry Entry;
  std::string Status;  // "pending", "running", "success", "failed" or "attention"
  service::Result Result;
  Error Err;
};

// The cancellation of the batch account being issued. The issuing command
// registers its context's cancel function; a stop calls it, also when it
// comes before the command has started.
struct BatchCancel {
  void Stop();
  // Registers `cancel`; calls it at once when the batch was already stopped.
  void Arm(std::function<void()> cancel);
  void Disarm();

 private:
  std::mutex mu_;
  std::function<void()> cancel_;
  bool stopped_ = false;
};

// One grant row of the access workspace, derived from the state and the draft.
struct AccessRow {
  std::string binding_name;
  std::vector<service::Subject> matched_subjects;
  service::GrantSpec spec;
  std::string id;
  std::string Status;  // "KEEP", "REMOVE", "ADD" or "EXTERNAL"
  std::string source;
  bool managed = false;
};

}  // namespace tessary::tui
