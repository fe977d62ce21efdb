#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/error.h"
#include "core/format.h"

namespace tessary {

// One task of a concurrent group: it runs with the group's context for that
// task and returns its error (empty on success). Results go to variables the
// task captured; each task writes only its own.
using GroupTask = std::function<Error(const Context&)>;

// At most this many tasks of one group run at once, so a long batch does not
// open dozens of connections to the API server.
inline constexpr std::size_t kMaxConcurrentTasks = 8;

// Runs independent tasks at the same time (the calling thread takes part) and
// returns once all of them have ended. The result is what running them one
// after the other would return: the error of the first failing task in order.
// When a task fails, the tasks after it are cancelled or not started (running
// them one after the other would never have reached them) while those before
// it finish, since an error of theirs comes first. Every task's context is a
// child of `ctx`, so its cancellation and deadline reach all of them.
Error RunConcurrently(const Context& ctx, std::vector<GroupTask> tasks);

// A task that stores the value `read(ctx)` returns (an Expected) in `out`. Its
// error is the read's, wrapped by `wrap` ("list bindings: %w") when given.
template <typename T, typename Read>
GroupTask ReadInto(T& out, Read read, std::string_view wrap = {}) {
  return [&out, read = std::move(read), wrap = std::string(wrap)](const Context& ctx) -> Error {
    auto value = read(ctx);
    if (!value) {
      return wrap.empty() ? value.error() : Errorf(wrap, value.error());
    }
    out = std::move(*value);
    return {};
  };
}

}  // namespace tessary
