#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::fuzz {

// The fuzzer's bytes as text.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Splits an input that stands for several texts (files, arguments) at NUL
// bytes, which none of those texts can hold; at most `limit` parts, the last
// one keeping any further NULs.
inline std::vector<std::string> SplitAtNul(std::string_view text, std::size_t limit) {
  std::vector<std::string> parts;
  while (parts.size() + 1 < limit) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) {
      break;
    }
    parts.emplace_back(text.substr(0, nul));
    text.remove_prefix(nul + 1);
  }
  parts.emplace_back(text);
  return parts;
}

// A broken property of the code under test: reported like a crash, so the
// input is saved and the run fails.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::abort();
}

}  // namespace tessary::fuzz
