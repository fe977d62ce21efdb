#pragma once

#include <string>
#include <vector>

#include "service/records/credential.h"
#include "service/records/rfc3339.h"

namespace tessary::service {

// One managed account as listed.
struct ManagedAccount {
  std::vector<Credential> Credentials;  // newest first; empty when none or unreadable
  std::string CredentialError;          // why the history could not be read; empty otherwise
  std::string Username;
  std::string Namespace;
  std::string UID;
  Time Created;
  Time Expiry;                        // latest recorded credential expiry; zero when absent or unparsable
  std::vector<std::string> Bindings;  // descriptions of the account's managed bindings, sorted

  bool operator==(const ManagedAccount&) const = default;
};

}  // namespace tessary::service
