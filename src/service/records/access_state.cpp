/*
 * Looks up a grant that may be changed, and condenses an account's state into one digest for
 * comparing snapshots.
 */
#include "service/records/access_state.h"

#include "core/format.h"
#include "service/encoding/digest.h"

namespace tessary::service {

Expected<Grant> AccessState::ManagedGrant(std::string_view id) const {
  for (const Grant& grant : grants) {
    // The first grant with this ID decides the outcome, managed or not.
    if (grant.id != id) {
      continue;
    }
    if (!grant.managed) {
      return Errorf("grant %s is external and cannot be changed", id);
    }
    return grant;
  }
  return Errorf("unknown grant ID %q", id);
}

std::string StateDigest(const AccessState& state) {
  // Key names, their order and the order of the grants all enter the hash, so altering any of them
  // changes the digest of an unchanged state.
  JsonWriter w;
  w.BeginObject();
  w.Key("Account");
  WriteJSON(w, state.account);
  w.Key("Version").String(state.account_version);
  w.Key("Bindings").BeginArray();
  for (const Grant& grant : state.grants) {
    w.String(grant.fingerprint);
  }
  w.EndArray();
  w.EndObject();
  return Sha256Hex(w.str());
}

}  // namespace tessary::service
