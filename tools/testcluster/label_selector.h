#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"

namespace tessary::testcluster {

// A label selector in the API's text form: requirements joined by ",", each
// "key", "!key", "key=value", "key==value", "key!=value",
// "key in (a,b)", "key notin (a,b)", "key>1" or "key<1".
class LabelSelector {
 public:
  enum class Op { kExists, kNotExists, kEquals, kNotEquals, kIn, kNotIn, kGreaterThan, kLessThan };
  struct Requirement {
    std::string key;
    Op op = Op::kExists;
    std::vector<std::string> values;
  };

  // The empty text selects everything. Errors are the text after
  // "unable to parse requirement: " in the API's answer.
  static Expected<LabelSelector> Parse(std::string_view text);

  // `labels` is an object of strings, or null for an object without labels.
  bool Matches(const nlohmann::json& labels) const;
  bool Empty() const { return requirements_.empty(); }
  const std::vector<Requirement>& requirements() const { return requirements_; }

 private:
  std::vector<Requirement> requirements_;
};

}  // namespace tessary::testcluster
