/*
 * Turns 16 random bytes from OpenSSL into UUID text, with six bits overwritten by the version and
 * variant marks and 122 left random.
 */
#include "service/issue/uuid.h"

#include <openssl/err.h>
#include <openssl/rand.h>

#include <array>

#include "core/format.h"

namespace tessary::service {

Expected<std::string> NewUUID() {
  std::array<unsigned char, 16> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    char reason[256] = {};
    ERR_error_string_n(ERR_get_error(), reason, sizeof(reason));
    return Errorf("generate credential ID: %s", reason);
  }
  // The masks keep the low bits: 0xAB becomes 0x4B here, and 0xFF becomes 0xBF on the next line.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before these bytes give groups of 8-4-4-4-12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      out.push_back('-');
    }
    out.push_back(kHex[bytes[i] >> 4]);
    out.push_back(kHex[bytes[i] & 0x0f]);
  }
  return out;
}

}  // namespace tessary::service
