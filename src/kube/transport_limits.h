#pragma once

#include <cstddef>

#include "core/error.h"

namespace tessary::kube {

// The largest response body a Transport reads, counted after decompression:
// a list of 20,000 RoleBindings stays well below it, and a small compressed
// answer cannot expand into gigabytes of memory. A larger body fails the request.
inline constexpr std::size_t kMaxResponseBytes = std::size_t{64} << 20;

// In the chain of a Transport error when a request that is not sent twice got
// no answer: the server may or may not have carried it out. Only GET, HEAD and
// OPTIONS are sent again when a reused connection turns out dead; any other
// request is left to its caller to repeat or not.
[[nodiscard]] const Error& ReplyLostError();

}  // namespace tessary::kube
