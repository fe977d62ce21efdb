/*
 * Checks an API server URL from left to right without building a parsed form. The whole text is
 * screened for blanks and control bytes first, then the scheme is read, the authority is cut out
 * up to the path, query or fragment, and the host is taken from it. A failure at any stage returns
 * the same error, which does not repeat the URL.
 */
#include "service/server_url.h"

#include <string>

namespace tessary::service {

namespace {

bool IsSchemeChar(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
    return true;
  }
  return !first && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.');
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// True for empty text as well, so the port may be left out after its colon: "host:" passes.
bool IsDigits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// The host name of an authority "host", "host:port", "[v6]" or "[v6]:port"
// without user information; empty when it is malformed.
std::string_view HostOf(std::string_view authority) {
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return {};
    }
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && IsDigits(rest.substr(1)))) {
      return {};
    }
    return authority.substr(1, close - 1);
  }
  // The last colon splits off the port, so "host:6443" gives "host". An IPv6 address without
  // brackets fails: "::1" is cut to ":", and a colon is not a host character.
  const std::size_t colon = authority.rfind(':');
  if (colon != std::string_view::npos) {
    if (!IsDigits(authority.substr(colon + 1))) {
      return {};
    }
    authority = authority.substr(0, colon);
  }
  for (char c : authority) {
    // The characters a host may hold: letters, digits, "-._~", "%" escapes
    // and the sub-delimiters of RFC 3986.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("-._~%!$&'()*+,;=").find(c) != std::string_view::npos ||
                    static_cast<unsigned char>(c) >= 0x80;
    if (!ok) {
      return {};
    }
  }
  return authority;
}

}  // namespace

Error ValidateServerURL(std::string_view url) {
  Error bad = Error::New(std::string(kBadServerURL), ErrorKind::kInvalid);
  for (char c : url) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == ' ') {
      return bad;
    }
  }
  std::size_t i = 0;
  while (i < url.size() && IsSchemeChar(url[i], i == 0)) {
    ++i;
  }
  if (i == 0 || i >= url.size() || url[i] != ':') {
    return bad;
  }
  const std::string scheme = Lower(url.substr(0, i));
  if (scheme != "http" && scheme != "https") {
    return bad;
  }
  std::string_view rest = url.substr(i + 1);
  if (!rest.starts_with("//")) {
    return bad;  // no authority, so no host
  }
  rest.remove_prefix(2);
  // Cutting the authority out first keeps an "@" in a path or query from counting as user
  // information.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) {
    return bad;
  }
  if (HostOf(authority).empty()) {
    return bad;
  }
  return {};
}

}  // namespace tessary::service
