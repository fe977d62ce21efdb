#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessary::kube {

// The problems that keep `value` from being a DNS-1123 label, worded as the
// API server words them, in its order (length first); empty when it is one.
[[nodiscard]] std::vector<std::string> IsDNS1123Label(std::string_view value);

}  // namespace tessary::kube
