#include "service/records/account_ref.h"

#include "service/records/validate_name.h"

namespace tessary::service {

Error AccountRef::Validate() const {
  if (Error err = ValidateName(Namespace)) {
    return err;
  }
  return ValidateName(Username);
}

std::string AccountRef::Identity() const { return "system:serviceaccount:" + Namespace + ":" + Username; }

std::vector<std::string> AccountRef::Groups() const {
  return {"system:serviceaccounts", "system:serviceaccounts:" + Namespace, "system:authenticated"};
}

}  // namespace tessary::service
