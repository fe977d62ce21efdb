/*
 * Derives a credential's audit ID and its status at a given time from the recorded fields alone,
 * without asking the cluster.
 */
#include "service/records/credential.h"

namespace tessary::service {

std::string Credential::AuditID() const { return id_source == kIDSourceJTI ? "JTI=" + id : std::string(); }

std::string Credential::Status(Time now) const {
  if (IsZero(expires_at)) {
    return std::string(kStatusUnknown);
  }
  return std::string(now < expires_at ? kStatusUnexpired : kStatusExpired);
}

}  // namespace tessary::service
