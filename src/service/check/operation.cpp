#include "service/check/operation.h"

#include <algorithm>

#include "core/unicode_text.h"
#include "service/records/validate_name.h"

namespace tessary::service {

Error Operation::Validate() const {
  if (!Namespace.empty()) {
    if (Error err = ValidateName(Namespace)) {
      return err;
    }
  }
  if (TrimUnicodeSpace(Resource).empty() || TrimUnicodeSpace(Verb).empty()) {
    return Error::New("resource and verb are required");
  }
  if (std::count(Resource.begin(), Resource.end(), '/') > 1 || Resource.front() == '/' ||
      Resource.back() == '/') {
    return Error::New("resource must be resource or resource/subresource");
  }
  return {};
}

}  // namespace tessary::service
