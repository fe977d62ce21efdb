#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"
#include "service/records/account_ref.h"
#include "service/records/credential.h"
#include "service/records/grant.h"
#include "service/records/rfc3339.h"

namespace tessary::service {

// One account's access at the moment it was read: its credential state and
// every RBAC binding in the cluster that reaches it, managed or not. A
// snapshot: never updated in place; staleness is detected later through
// StateDigest and the grants' fingerprints.
struct AccessState {
  Time created;                         // ServiceAccount creation; zero when the account does not exist
  std::vector<Credential> credentials;  // newest issue time first; empty when unreadable
  std::string credential_error;         // why the history could not be read; empty otherwise
  // One line per record of the history set aside as invalid, naming its place.
  std::vector<std::string> invalid_credentials;
  Time expiry;         // latest-credential-expiry annotation; zero when absent or malformed
  AccountRef account;  // namespace and username as requested, UID as read
  // Every binding that matches the account, ordered by spec text followed by
  // binding name, byte by byte.
  std::vector<Grant> grants;
  // A digest of the ServiceAccount as read, without its resourceVersion,
  // managed fields and credential history annotations (recording a credential
  // does not make a plan stale); empty for no object. Never shown, only digested.
  std::string account_version;

  // The managed grant with this ID. An ID that belongs to an external, stale
  // or conflicting grant, or to none, is an error.
  [[nodiscard]] Expected<Grant> ManagedGrant(std::string_view id) const;

  bool operator==(const AccessState&) const = default;
};

// A digest over the account (reference and accountVersion) and the
// fingerprints of all its grants, in order. It changes whenever the
// ServiceAccount is changed other than by recording a credential, and when
// any matching binding is created, changed or deleted.
[[nodiscard]] std::string StateDigest(const AccessState& state);

}  // namespace tessary::service
