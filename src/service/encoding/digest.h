#pragma once

#include <string>
#include <string_view>

#include "service/encoding/record_json.h"

namespace tessary::service {

// SHA-256 of `bytes` as 64 lowercase hexadecimal digits.
[[nodiscard]] std::string Sha256Hex(std::string_view bytes);

// The digest of a value: the SHA-256 of its compact JSON text (ToJSON), as 64
// lowercase hexadecimal digits. Equal values always give equal digests.
template <typename T>
[[nodiscard]] std::string Digest(const T& value) {
  return Sha256Hex(ToJSON(value));
}

}  // namespace tessary::service
