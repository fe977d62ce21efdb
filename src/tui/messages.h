#pragma once

// The records that commands of the terminal UI return to Update. Each command
// returns exactly one of them; `err` is empty on success.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "service/access/access_plan.h"
#include "service/records/access_report.h"
#include "service/records/access_state.h"
#include "service/batch/batch.h"
#include "service/check/check_result.h"
#include "service/records/issue_result.h"
#include "service/records/managed_account.h"
#include "service/operator_info.h"
#include "tui/localized.h"

namespace tessary::tui {

struct operatorLoadedMsg {
  std::string contextName;
  int generation = 0;
  std::shared_ptr<const service::OperatorInfo> info;
  Error err;
};

struct kubeconfigLoadedMsg {
  int generation = 0;
  std::string path;
  std::vector<std::string> names;
  std::string current;
  Error err;
};

struct suggestionsMsg {
  std::string proposedNamespace;
  int generation = 0;
  std::vector<std::string> values;
  std::string server;
  Error err;
};

struct stepValidatedMsg {
  int id = 0;
  std::string key;
  std::string value;
  std::string clusterName;
  std::shared_ptr<const service::OperatorInfo> operator_;
  Error err;
};

struct accountsLoadedMsg {
  std::vector<service::ManagedAccount> accounts;
  Error err;
};

struct issueAccessLoadedMsg {
  std::map<std::string, service::AccessState> states;
  service::AccessState state;
  Error err;
};

struct accessLoadedMsg {
  service::AccessState state;
  Error err;
  int generation = 0;  // the workspace request it answers
};

struct accessPlannedMsg {
  service::AccessPlan plan;
  Error err;
  int generation = 0;  // the workspace request it answers
};

struct accessAppliedMsg {
  service::AccessReport report;
  Error err;
  int generation = 0;  // the workspace request it answers
};

struct accessCheckedMsg {
  service::CheckResult result;
  Error err;
  int generation = 0;  // the workspace request it answers
};

struct batchPlannedMsg {
  std::vector<service::BatchIssueEntry> entries;
  std::vector<int> indices;
  Error err;
};

struct batchIssuedMsg {
  int index = 0;
  service::Result result;
  Error err;
};

struct doneMsg {
  std::shared_ptr<const service::Result> issue;
  std::string revokeCommand;
  localizedText localized;
  std::string message;
  Error err;
};

struct revealDoneMsg {
  Error err;
};

}  // namespace tessary::tui
