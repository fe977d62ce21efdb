/*
 * Derives the identity of a managed binding from its content. The ID is a truncated digest of
 * account and spec, and both the binding name and the grant-id label embed it, so equal inputs
 * lead to the same name and labels.
 */
#include "service/records/grant_id.h"

#include "service/encoding/digest.h"

namespace tessary::service {

namespace {

constexpr size_t kGrantIDLength = 24;

}  // namespace

std::string GrantID(const AccountRef& account, const GrantSpec& spec) {
  // Key names and their order are part of the hashed bytes.
  JsonWriter w;
  w.BeginObject();
  w.Key("Account");
  WriteJSON(w, account);
  w.Key("Spec");
  WriteJSON(w, spec);
  w.EndObject();
  return Sha256Hex(w.str()).substr(0, kGrantIDLength);
}

std::string BindingName(const AccountRef& account, const GrantSpec& spec) {
  return "tessary-" + account.username + "-" + GrantID(account, spec);
}

Labels GrantLabels(const AccountRef& account, const GrantSpec& spec) {
  return {
      {std::string(kManagedByLabel), std::string(kManagedByValue)},
      {std::string(kNameLabel), account.username},
      {std::string(kAccountUIDLabel), account.uid},
      {std::string(kGrantIDLabel), GrantID(account, spec)},
  };
}

}  // namespace tessary::service
