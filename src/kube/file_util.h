#pragma once

#include <cstddef>
#include <string>

#include "core/expected.h"

namespace tessary::kube {

// Local files read whole (tokens, certificates, keys, kubeconfigs, access
// files) are small; a larger one is refused instead of filling memory.
inline constexpr std::size_t kMaxLocalFileBytes = std::size_t{4} << 20;

// The whole content of a regular file of at most `limit` bytes; the error
// names the file and the reason, never any content. Anything but a regular
// file (a FIFO, a device such as /dev/zero, a directory) is refused, and the
// file is opened without blocking, so a FIFO with no writer cannot hang.
[[nodiscard]] Expected<std::string> ReadFileBytes(const std::string& path,
                                                  std::size_t limit = kMaxLocalFileBytes);

// The limit as operators read it ("4 MiB").
[[nodiscard]] std::string SizeText(std::size_t bytes);

}  // namespace tessary::kube
