/*
 * Checks an operation's text fields and returns the first problem found.
 */
#include "service/check/operation.h"

#include <algorithm>

#include "core/unicode_text.h"
#include "service/records/validate_name.h"

namespace tessary::service {

Error Operation::Validate() const {
  if (!namespace_name.empty()) {
    if (Error err = ValidateName(namespace_name)) {
      return err;
    }
  }
  // Has to precede the slash test, since front() and back() need a non-empty resource. There
  // "pods/log" passes, while "a/b/c" fails with two slashes.
  if (TrimUnicodeSpace(resource).empty() || TrimUnicodeSpace(verb).empty()) {
    return Error::New("resource and verb are required");
  }
  if (std::count(resource.begin(), resource.end(), '/') > 1 || resource.front() == '/' ||
      resource.back() == '/') {
    return Error::New("resource must be resource or resource/subresource");
  }
  return {};
}

}  // namespace tessary::service
