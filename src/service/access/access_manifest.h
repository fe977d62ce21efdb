#pragma once

#include <string_view>
#include <vector>

#include "core/expected.h"
#include "service/records/grant_spec.h"

namespace tessary::service {

// The access file: the complete list of grants the account should hold
// through tessary's own bindings.
struct AccessManifest {
  std::vector<GrantSpec> grants;

  bool operator==(const AccessManifest&) const = default;
};

// Reads an access file (YAML, or JSON as YAML) strictly: a repeated key, an
// unknown key, a value of the wrong type, a missing `grants` key or a null
// `grants` is an error, and so is an invalid or repeated grant. Returns the
// grants in file order; an empty list is valid and removes every managed grant.
[[nodiscard]] Expected<std::vector<GrantSpec>> ParseAccessManifest(std::string_view data);

}  // namespace tessary::service
