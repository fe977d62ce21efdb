/*
 * Encodes bytes as Base64 text and decodes it again, in a standard and a URL alphabet. The four
 * public functions only pick an alphabet or its reverse table and a padding flag; Encode and
 * Decode do the work. The reverse tables are built at compile time from the same alphabets, so
 * both directions agree.
 */
#include "core/base64.h"

#include <array>
#include <cstdint>

namespace tessary {
namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kURL = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using Reverse = std::array<int8_t, 256>;

constexpr Reverse MakeReverse(std::string_view alphabet) {
  Reverse table{};
  // -1 marks bytes outside the alphabet; zero could not, as it is the value of "A".
  for (auto& v : table) {
    v = -1;
  }
  for (size_t i = 0; i < alphabet.size(); ++i) {
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  }
  return table;
}

constexpr Reverse kStandardReverse = MakeReverse(kStandard);
constexpr Reverse kURLReverse = MakeReverse(kURL);

std::string Encode(std::string_view bytes, std::string_view alphabet, bool pad) {
  std::string out;
  // Room for full quads: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])); };
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const uint32_t n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += alphabet[(n >> 6) & 63];
    out += alphabet[n & 63];
  }
  const size_t rest = bytes.size() - i;
  if (rest == 0) {
    return out;
  }
  // One or two bytes remain, with zero bits in place of the absent ones: "A" gives "QQ" and "AB"
  // gives "QUI"; padding makes them "QQ==" and "QUI=".
  const uint32_t n = (byte(i) << 16) | (rest == 2 ? byte(i + 1) << 8 : 0);
  out += alphabet[(n >> 18) & 63];
  out += alphabet[(n >> 12) & 63];
  if (rest == 2) {
    out += alphabet[(n >> 6) & 63];
  }
  if (pad) {
    out.append(3 - rest, '=');
  }
  return out;
}

// `padded`: "=" may close the text (and must then complete a quad);
// otherwise "=" is refused like any other foreign character.
std::optional<std::string> Decode(std::string_view text, const Reverse& reverse, bool padded) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t acc = 0;
  int bits = 0;
  size_t padding = 0;
  size_t symbols = 0;
  for (const char c : text) {
    // Line breaks are skipped and not counted, so wrapped text decodes like unwrapped text.
    if (c == '\n' || c == '\r') {
      continue;
    }
    if (c == '=' && padded) {
      ++padding;
      continue;
    }
    const int8_t v = reverse[static_cast<unsigned char>(c)];
    if (v < 0 || padding > 0) {
      return std::nullopt;  // an unknown character, or data after padding
    }
    ++symbols;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    // Two symbols hold 12 bits: "QU" yields "A" and leaves 4 bits for the next byte. Old high bits
    // may stay in acc, as the mask removes them.
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xff);
    }
  }
  // A lone trailing symbol cannot encode a byte; padding must complete a quad.
  if (symbols % 4 == 1 || padding > 2 || (padding > 0 && (symbols + padding) % 4 != 0)) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) { return Encode(bytes, kStandard, true); }

std::optional<std::string> Base64Decode(std::string_view text) {
  return Decode(text, kStandardReverse, true);
}

std::string Base64URLEncode(std::string_view bytes) { return Encode(bytes, kURL, false); }

std::optional<std::string> Base64URLDecode(std::string_view text) { return Decode(text, kURLReverse, false); }

}  // namespace tessary
