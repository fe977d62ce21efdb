#include "service/records/issue_result.h"

namespace tessary::service {

std::string IssueOperation::Target() const {
  if (Kind == "kubeconfig") {
    return Name;
  }
  return (Namespace.empty() ? std::string("\u2014") : Namespace) + "/" + Name;
}

}  // namespace tessary::service
