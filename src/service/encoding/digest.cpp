#include "service/encoding/digest.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace tessary::service {

std::string Sha256Hex(std::string_view bytes) {
  unsigned char sum[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Only a broken crypto library fails here. Carrying on with an empty digest
  // would make every concurrency check compare equal, so stop instead.
  if (EVP_Digest(bytes.data(), bytes.size(), sum, &length, EVP_sha256(), nullptr) != 1) {
    std::abort();
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(static_cast<std::size_t>(length) * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[sum[i] >> 4];
    hex += kHex[sum[i] & 0xf];
  }
  return hex;
}

}  // namespace tessary::service
