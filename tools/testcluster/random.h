#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::testcluster {

// Cryptographically random bytes (secrets and identifiers).
std::string RandomBytes(std::size_t n);
// A version-4 UUID, lowercase with hyphens, as object UIDs and token IDs are.
std::string NewUID();
// `n` characters drawn from `alphabet`.
std::string RandomString(std::size_t n, std::string_view alphabet);

}  // namespace tessary::testcluster
