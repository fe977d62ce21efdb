#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/expected.h"

namespace tessary::service::internal {

// Where a batch request's kubeconfig would go.
struct BatchOutput {
  std::string absolute;  // the path made absolute against the working directory, cleaned
  std::string resolved;  // the parent directory with symbolic links resolved, joined with the file name
};

// Makes `output` absolute, resolves symbolic links in its parent directory
// and requires that parent to be a directory. Touches nothing.
[[nodiscard]] Expected<BatchOutput> ResolveBatchOutput(std::string_view output);

// Fails with "output already exists: <given>" when anything is at the
// absolute path, a symbolic link included (it is not followed).
[[nodiscard]] Error RequireFreeOutput(const BatchOutput& output, std::string_view given);

}  // namespace tessary::service::internal
