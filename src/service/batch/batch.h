#pragma once

#include "service/records/access_state.h"
#include "service/records/options.h"

namespace tessary::service {

// One account of a batch that passed planning, ready to be issued.
struct BatchIssueEntry {
  // The request as it will be issued: ExpectedUID pinned to the account's UID
  // at planning (empty for an account that does not exist yet), Output
  // absolute, Grants as requested.
  service::Options options;
  bool existing = false;  // the account's ServiceAccount exists
  AccessState access;     // the account's access as previewed
};

}  // namespace tessary::service
