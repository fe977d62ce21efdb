/*
 * Produces random bytes, UUIDs and strings, all drawn from OpenSSL's generator through
 * RandomBytes, which aborts the process rather than return on failure.
 */
#include "testcluster/random.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

#include "testcluster/encoding.h"

namespace tessary::testcluster {

std::string RandomBytes(std::size_t n) {
  std::string out(n, '\0');
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(n)) != 1) {
    // Without randomness no token or UID can be trusted; there is nothing sensible to go on with.
    std::fputs("testcluster: RAND_bytes failed\n", stderr);
    std::abort();
  }
  return out;
}

std::string NewUID() {
  std::string b = RandomBytes(16);
  // Sets the version and variant bits of a version-4 UUID: 0xa7 in byte 6 becomes 0x47, and 0xff
  // in byte 8 becomes 0xbf.
  b[6] = char((b[6] & 0x0f) | 0x40);
  b[8] = char((b[8] & 0x3f) | 0x80);
  const std::string hex = HexEncode(b);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

// Uses one random byte per character; `alphabet` must not be empty.
std::string RandomString(std::size_t n, std::string_view alphabet) {
  const std::string bytes = RandomBytes(n);
  std::string out;
  out.reserve(n);
  for (unsigned char c : bytes) {
    out += alphabet[c % alphabet.size()];
  }
  return out;
}

}  // namespace tessary::testcluster
