/*
 * Works out where a kubeconfig is written when no path was given. DefaultOutputDirectory checks
 * HOME, and DefaultOutputPath appends a file name built from the username and the query-escaped
 * cluster name, then cleans the joined path. Nothing here touches the file system, so the
 * directory may not exist and symbolic links are not resolved.
 */
#include <cstdlib>

#include "core/format.h"
#include "service/names.h"

namespace tessary::service {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Lexically cleans an absolute path the way path joining conventionally does:
// repeated and trailing slashes go, "." elements go, ".." removes the element
// before it and stops at the root.
std::string CleanAbsolutePath(std::string_view path) {
  // The parts are views into path, which must stay alive until the result is assembled.
  // "/home/ana/../bo//x" leaves home, bo and x, giving "/home/bo/x".
  std::vector<std::string_view> parts;
  size_t pos = 0;
  // With <= a path ending in a slash gets one more round with an empty part, which is dropped.
  // Setting pos to one past the end then stops the loop.
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) {
      slash = path.size();
    }
    const std::string_view part = path.substr(pos, slash - pos);
    if (part == "..") {
      if (!parts.empty()) {
        parts.pop_back();
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = slash + 1;
  }
  std::string out;
  for (const auto part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

// Works on bytes, not characters, so a two-byte letter becomes two escapes. A slash turns into %2F
// and cannot split the file name: "prod/eu 1" gives "prod%2Feu+1".
std::string QueryEscape(std::string_view text) {
  constexpr char kUpperHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // The unsigned copy keeps bytes from 0x80 up positive; with a signed char the shift below
    // would give a negative table index.
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kUpperHex[c >> 4];
      out += kUpperHex[c & 0xf];
    }
  }
  return out;
}

Expected<std::string> DefaultOutputDirectory() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    return Errorf("determine home directory (specify an output path): %w",
                  Error::New("$HOME is not defined"));
  }
  if (home[0] != '/') {
    return Error::New("home directory must be absolute (specify an output path)");
  }
  return std::string(home);
}

Expected<std::string> DefaultOutputPath(std::string_view username, std::string_view cluster) {
  auto home = DefaultOutputDirectory();
  if (!home) {
    return home.error();
  }
  std::string file(username);
  file += '.';
  file += cluster.empty() ? std::string("cluster") : QueryEscape(cluster);
  file += ".kubeconfig";
  // Cleaning also covers a home of "/", where the join yields a double slash at the front.
  return CleanAbsolutePath(*home + "/" + file);
}

}  // namespace tessary::service
