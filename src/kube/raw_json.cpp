#include "kube/raw_json.h"

namespace tessary::kube {

Json RawJson::Value() const {
  if (body_ == nullptr) {
    return json_;
  }
  // The slice was read as JSON when the object was decoded (a tape accepts
  // only what ParseJson accepts), so this parse does not fail.
  auto parsed = ParseJson(slice_);
  return parsed ? std::move(*parsed) : Json();
}

}  // namespace tessary::kube
