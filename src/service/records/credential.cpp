#include "service/records/credential.h"

namespace tessary::service {

std::string Credential::AuditID() const { return IDSource == kIDSourceJTI ? "JTI=" + ID : std::string(); }

std::string Credential::Status(Time now) const {
  if (IsZero(ExpiresAt)) {
    return std::string(kStatusUnknown);
  }
  return std::string(now < ExpiresAt ? kStatusUnexpired : kStatusExpired);
}

}  // namespace tessary::service
