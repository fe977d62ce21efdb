/*
 * Formats the target of a reported operation; a kubeconfig path gets no namespace prefix.
 */
#include "service/records/issue_result.h"

namespace tessary::service {

std::string IssueOperation::Target() const {
  if (kind == "kubeconfig") {
    return name;
  }
  return (namespace_name.empty() ? std::string("\u2014") : namespace_name) + "/" + name;
}

}  // namespace tessary::service
