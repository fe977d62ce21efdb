/*
 * Links objects to an account through the managed-by and name labels, either as a selector for
 * queries or as a test on labels already read.
 */
#include "service/records/ownership.h"

namespace tessary::service {

std::string AccountSelector(std::string_view username) {
  std::string selector(kManagedSelector);
  // The comma requires both labels to match, as in
  // "app.kubernetes.io/managed-by=tessary,app.kubernetes.io/name=alice".
  selector += ',';
  selector += kNameLabel;
  selector += '=';
  selector += username;
  return selector;
}

bool IsManagedAccount(const Labels& labels, std::string_view name) {
  const auto managedBy = labels.find(std::string(kManagedByLabel));
  const auto owner = labels.find(std::string(kNameLabel));
  return managedBy != labels.end() && managedBy->second == kManagedByValue && owner != labels.end() &&
         owner->second == name;
}

}  // namespace tessary::service
