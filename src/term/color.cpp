/*
 * Parses hex colours, judges their brightness and lowers 24-bit colour sequences to the 256-colour
 * palette. DetectColorProfile picks a profile from the environment, which AdaptColors takes as an
 * argument. For the palette, AdaptColors finds each complete SGR sequence, AdaptSgr rewrites its
 * colour groups and Nearest256 supplies the index.
 */
#include "term/color.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "term/ansi.h"

namespace tessary::term {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// Undoes the sRGB transfer curve, giving linear light from 0 to 1, which the weights in IsDark
// need.
double Linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The six levels of each axis of the xterm colour cube.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

int NearestCubeIndex(int v) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    // The strict comparison keeps the lower level on a tie: 115 is 20 away from both 95 and 135
    // and gets index 1.
    if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) {
      best = i;
    }
  }
  return best;
}

// Squared distance; the root is not needed because results are only compared with each other.
int Distance(int r1, int g1, int b1, int r2, int g2, int b2) {
  return (r1 - r2) * (r1 - r2) + (g1 - g2) * (g1 - g2) + (b1 - b2) * (b1 - b2);
}

// Needs at least the two-byte introducer and the final 'm', which the caller's IsSgr check stands
// for. "38;2;255;0;0" becomes "38;5;196", and parameters around a group keep their order.
std::string AdaptSgr(std::string_view seq) {
  // Split the parameters; rewrite each "38;2;r;g;b" (and 48, 58) group.
  const std::string_view params = seq.substr(2, seq.size() - 3);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t semi = params.find(';', start);
    parts.push_back(params.substr(start, semi == std::string_view::npos ? semi : semi - start));
    if (semi == std::string_view::npos) {
      break;
    }
    start = semi + 1;
  }
  std::string out = "\x1b[";
  bool changed = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      out.push_back(';');
    }
    const bool colour = parts[i] == "38" || parts[i] == "48" || parts[i] == "58";
    // All three channels must be present; a group cut short is copied as it is.
    if (colour && i + 4 < parts.size() && parts[i + 1] == "2") {
      int rgb[3];
      bool ok = true;
      for (int k = 0; k < 3; ++k) {
        const std::string_view p = parts[i + 2 + k];
        int v = 0;
        ok = ok && !p.empty() && p.size() <= 3;
        for (const char c : p) {
          ok = ok && c >= '0' && c <= '9';
          v = v * 10 + (c - '0');
        }
        rgb[k] = v;
        ok = ok && v <= 255;
      }
      if (ok) {
        out.append(parts[i]);
        out.append(";5;");
        out.append(
            std::to_string(Nearest256(static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
                                      static_cast<std::uint8_t>(rgb[2]))));
        // Skips the "2" and the three channels; the loop's own increment steps past the leading
        // parameter.
        i += 4;
        changed = true;
        continue;
      }
    }
    out.append(parts[i]);
  }
  out.push_back('m');
  return changed ? out : std::string(seq);
}

}  // namespace

Color::Color(std::string_view hex) {
  if (hex.empty() || hex[0] != '#') {
    return;
  }
  hex.remove_prefix(1);
  int v[6];
  if (hex.size() == 3) {
    for (std::size_t i = 0; i < 3; ++i) {
      // Each short digit is doubled, so "#1af" reads as "#11aaff".
      v[2 * i] = v[2 * i + 1] = HexDigit(hex[i]);
    }
  } else if (hex.size() == 6) {
    for (int i = 0; i < 6; ++i) {
      v[i] = HexDigit(hex[i]);
    }
  } else {
    return;
  }
  for (const int d : v) {
    if (d < 0) {
      return;
    }
  }
  // Set only once every digit has passed, so a malformed string stays equal to a default Color.
  set_ = true;
  r_ = static_cast<std::uint8_t>(v[0] * 16 + v[1]);
  g_ = static_cast<std::uint8_t>(v[2] * 16 + v[3]);
  b_ = static_cast<std::uint8_t>(v[4] * 16 + v[5]);
}

std::string Color::Hex() const {
  if (!set_) {
    return "";
  }
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", r_, g_, b_);
  return buf;
}

// Grey 187 is just dark and grey 188 is not. An unset colour has zero channels and so counts as
// dark.
bool Color::IsDark() const {
  const double luminance = 0.2126 * Linear(r_) + 0.7152 * Linear(g_) + 0.0722 * Linear(b_);
  return luminance < 0.5;
}

ColorProfile DetectColorProfile(const Environment& env) {
  const auto it = env.find("COLORTERM");
  if (it != env.end()) {
    std::string v = it->second;
    for (char& c : v) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (v == "truecolor" || v == "24bit") {
      return ColorProfile::kTrueColor;
    }
  }
  return ColorProfile::kAnsi256;
}

// Compares the best cube entry with the best grey and prefers the cube on a tie. For (100, 100,
// 100) the cube offers 59 at distance 75, the ramp offers grey 98 at distance 12, and the result
// is 241.
int Nearest256(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const int ri = NearestCubeIndex(r), gi = NearestCubeIndex(g), bi = NearestCubeIndex(b);
  const int cube = 16 + 36 * ri + 6 * gi + bi;
  const int cube_distance = Distance(r, g, b, kCubeLevels[ri], kCubeLevels[gi], kCubeLevels[bi]);
  // The grey ramp 232–255 runs from 8 to 238 in steps of 10.
  const int average = (r + g + b) / 3;
  // Adding 5 rounds to the nearest step, and the cap at 23 keeps bright averages inside the ramp.
  const int grey_index = average < 8 ? 0 : std::min((average - 8 + 5) / 10, 23);
  const int grey = 8 + 10 * grey_index;
  const int grey_distance = Distance(r, g, b, grey, grey, grey);
  return grey_distance < cube_distance ? 232 + grey_index : cube;
}

std::string AdaptColors(std::string_view text, ColorProfile profile) {
  // Any group AdaptSgr can rewrite contains ";2;", so text without it skips the scan.
  if (profile == ColorProfile::kTrueColor || text.find(";2;") == std::string_view::npos) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t esc = text.find(kEsc, i);
    if (esc == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, esc - i));
    const EscapeSpan span = ScanEscape(text, esc);
    const std::string_view seq = text.substr(esc, span.length);
    if (span.complete && IsSgr(seq)) {
      out.append(AdaptSgr(seq));
    } else {
      out.append(seq);
    }
    i = esc + span.length;
  }
  return out;
}

}  // namespace tessary::term
