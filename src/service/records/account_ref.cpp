/*
 * Validates an account reference and derives the user name and groups that Kubernetes gives a
 * ServiceAccount, which RBAC subjects are matched against. The username appears in no group.
 */
#include "service/records/account_ref.h"

#include "service/records/validate_name.h"

namespace tessary::service {

Error AccountRef::Validate() const {
  if (Error err = ValidateName(namespace_name)) {
    return err;
  }
  return ValidateName(username);
}

std::string AccountRef::Identity() const {
  return "system:serviceaccount:" + namespace_name + ":" + username;
}

std::vector<std::string> AccountRef::Groups() const {
  return {"system:serviceaccounts", "system:serviceaccounts:" + namespace_name, "system:authenticated"};
}

}  // namespace tessary::service
