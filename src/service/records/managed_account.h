#pragma once

#include <string>
#include <vector>

#include "service/records/credential.h"
#include "service/records/rfc3339.h"

namespace tessary::service {

// One managed account as listed.
struct ManagedAccount {
  std::vector<Credential> credentials;  // newest first; empty when none or unreadable
  std::string credential_error;         // why the history could not be read; empty otherwise
  // One line per record of the history set aside as invalid, naming its place.
  std::vector<std::string> invalid_credentials;
  std::string username;
  std::string namespace_name;
  std::string uid;
  Time created;
  Time expiry;                        // latest recorded credential expiry; zero when absent or unparsable
  std::vector<std::string> bindings;  // descriptions of the account's managed bindings, sorted

  bool operator==(const ManagedAccount&) const = default;
};

}  // namespace tessary::service
