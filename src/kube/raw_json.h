#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "kube/json.h"

namespace tessary::kube {

// An object's JSON as read, which an update sends back so that fields this
// program does not model survive. An object decoded from a List keeps only
// its slice of the shared response body and parses it when asked: a listing
// of thousands of objects reads their typed fields, and only the few it
// writes back or fingerprints ever need the whole JSON.
class RawJson {
 public:
  RawJson() = default;
  explicit RawJson(Json json) : json_(std::move(json)) {}
  // `slice` lies within `*body` and is one JSON value.
  RawJson(std::shared_ptr<const std::string> body, std::string_view slice)
      : body_(std::move(body)), slice_(slice) {}

  // The JSON; null for an object that was never read.
  [[nodiscard]] Json Value() const;

 private:
  Json json_{};
  std::shared_ptr<const std::string> body_{};
  std::string_view slice_{};
};

}  // namespace tessary::kube
