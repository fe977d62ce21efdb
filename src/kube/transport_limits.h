#pragma once

#include <cstddef>

#include "core/error.h"

namespace tessary::kube {

// The largest response body a Transport reads, counted after decompression:
// a list of 20,000 RoleBindings stays well below it, and a small compressed
// answer cannot expand into gigabytes of memory. A larger body fails the request.
inline constexpr std::size_t kMaxResponseBytes = std::size_t{64} << 20;

// Within that cap a compressed body can still hold millions of tiny values,
// each costing far more decoded than its few bytes of text. A List response
// may hold at most this many items (more than any real namespace or cluster
// has of one kind; the API server pages far smaller)...
inline constexpr std::size_t kMaxListItems = 50000;
// ...and this many JSON values in all, counted on the text before anything is
// decoded: a real object has tens of values, so this passes 64 MiB of real
// objects while capping what decoding may build.
inline constexpr std::size_t kMaxListJsonValues = 2000000;

// In the chain of a Transport error when a request that is not sent twice got
// no answer: the server may or may not have carried it out. Only GET, HEAD and
// OPTIONS are sent again when a reused connection turns out dead; any other
// request is left to its caller to repeat or not.
[[nodiscard]] const Error& ReplyLostError();

}  // namespace tessary::kube
