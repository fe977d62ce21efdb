#pragma once

#include <string>

#include "service/records/account_ref.h"
#include "service/records/grant_spec.h"
#include "service/records/ownership.h"

namespace tessary::service {

// The ID of grant `spec` for `account` (namespace, username and UID): the
// first 24 hex digits of the digest of {"Account":account,"Spec":spec}.
// Stored in labels, so its derivation never changes; an account re-created
// under the same name gets new IDs because its UID differs.
[[nodiscard]] std::string GrantID(const AccountRef& account, const GrantSpec& spec);

// The name of the binding that realises `spec` for `account`:
// "tessary-<username>-<grant ID>".
[[nodiscard]] std::string BindingName(const AccountRef& account, const GrantSpec& spec);

// The four labels of a managed binding: managed-by "tessary", the name label
// the username, account-uid the account's UID and grant-id GrantID.
[[nodiscard]] Labels GrantLabels(const AccountRef& account, const GrantSpec& spec);

}  // namespace tessary::service
