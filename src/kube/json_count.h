#pragma once

#include <cstddef>
#include <string_view>

namespace tessary::kube {

// The number of JSON values in `text` (the root, every array element and
// every member value), counted without building anything and exact for valid
// JSON; counting stops once it passes `limit`, so the result is then limit + 1.
[[nodiscard]] std::size_t CountJsonValues(std::string_view text, std::size_t limit);

}  // namespace tessary::kube
