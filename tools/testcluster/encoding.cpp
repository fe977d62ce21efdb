/*
 * Writes each byte as two hex digits, high half first: 0x0A becomes "0a".
 */
#include "testcluster/encoding.h"

namespace tessary::testcluster {

std::string HexEncode(std::string_view data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  // Unsigned, as a negative char would index outside kDigits.
  for (unsigned char c : data) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

}  // namespace tessary::testcluster
