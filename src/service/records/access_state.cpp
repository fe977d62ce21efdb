#include "service/records/access_state.h"

#include "core/format.h"
#include "service/encoding/digest.h"

namespace tessary::service {

Expected<Grant> AccessState::ManagedGrant(std::string_view id) const {
  for (const Grant& grant : Grants) {
    if (grant.ID != id) {
      continue;
    }
    if (!grant.Managed) {
      return Errorf("grant %s is external and cannot be changed", id);
    }
    return grant;
  }
  return Errorf("unknown grant ID %q", id);
}

std::string stateDigest(const AccessState& state) {
  JsonWriter w;
  w.BeginObject();
  w.Key("Account");
  WriteJSON(w, state.Account);
  w.Key("Version").String(state.accountVersion);
  w.Key("Bindings").BeginArray();
  for (const Grant& grant : state.Grants) {
    w.String(grant.fingerprint);
  }
  w.EndArray();
  w.EndObject();
  return Sha256Hex(w.str());
}

}  // namespace tessary::service
