#pragma once

// The records that commands of the terminal UI return to Update. Each command
// returns exactly one of them; `err` is empty on success.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "service/access/access_plan.h"
#include "service/batch/batch.h"
#include "service/check/check_result.h"
#include "service/operator_info.h"
#include "service/records/access_report.h"
#include "service/records/access_state.h"
#include "service/records/issue_result.h"
#include "service/records/managed_account.h"
#include "tui/localized.h"

namespace tessary::tui {

struct OperatorLoadedMsg {
  std::string context_name;
  int generation = 0;
  std::shared_ptr<const service::OperatorInfo> info;
  Error err;
};

struct KubeconfigLoadedMsg {
  int generation = 0;
  std::string path;
  std::vector<std::string> names;
  std::string current;
  Error err;
};

struct SuggestionsMsg {
  std::string proposed_namespace;
  int generation = 0;
  std::vector<std::string> values;
  std::string server;
  Error err;
};

struct StepValidatedMsg {
  int id = 0;
  std::string key;
  std::string value;
  std::string cluster_name;
  std::shared_ptr<const service::OperatorInfo> operator_;
  Error err;
};

struct AccountsLoadedMsg {
  std::vector<service::ManagedAccount> accounts;
  Error err;
};

struct IssueAccessLoadedMsg {
  std::map<std::string, service::AccessState> states;
  service::AccessState state;
  Error err;
};

struct AccessLoadedMsg {
  service::AccessState state;
  Error err;
  int generation = 0;  // the workspace request it answers
};

struct AccessPlannedMsg {
  service::AccessPlan plan;
  Error err;
  int generation = 0;  // the workspace request it answers
};

struct AccessAppliedMsg {
  service::AccessReport report;
  Error err;
  int generation = 0;  // the workspace request it answers
};

struct AccessCheckedMsg {
  service::CheckResult result;
  Error err;
  int generation = 0;  // the workspace request it answers
};

struct BatchPlannedMsg {
  std::vector<service::BatchIssueEntry> entries;
  std::vector<int> indices;
  Error err;
};

struct BatchIssuedMsg {
  int index = 0;
  service::Result result;
  Error err;
};

struct DoneMsg {
  std::shared_ptr<const service::Result> issue;
  std::string revoke_command;
  LocalizedText localized;
  std::string message;
  Error err;
};

struct RevealDoneMsg {
  Error err;
};

}  // namespace tessary::tui
