#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/expected.h"

namespace tessary::testcluster {

// A field selector over metadata.name and metadata.namespace, the fields
// every kind supports: terms "field=value", "field==value" or "field!=value"
// joined by ",".
class FieldSelector {
 public:
  struct Term {
    std::string field;
    bool equal = true;
    std::string value;
  };

  // Errors carry the API's message for a 400 answer.
  static Expected<FieldSelector> Parse(std::string_view text);

  bool Matches(const nlohmann::json& object) const;
  // The name the selector pins with metadata.name=..., or empty.
  std::string ExactName() const;

 private:
  std::vector<Term> terms_;
};

}  // namespace tessary::testcluster
