/*
 * Searches texts for traces of a bearer token and turns the finds into a gtest result.
 * TokenOnlyInFile takes the token from a kubeconfig and hands it to TokenNowhereElse, which runs
 * TokenTrace over the texts. TokenTrace gets its search strings from Needles and tries each on the
 * text as written and on a copy reduced to token characters.
 */
#include "support/token_guard.h"

#include <yaml-cpp/yaml.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

namespace tessary::testsupport {
namespace {

constexpr std::size_t kPrefix = 16;

bool IsTokenChar(char c) {
  // The cast matters because isalnum is undefined for negative values, which bytes of UTF-8 text
  // can be where char is signed.
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.' || c == '+' ||
         c == '/' || c == '=' || c == '~';
}

std::string OnlyTokenChars(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (IsTokenChar(c)) {
      out += c;
    }
  }
  return out;
}

// What to look for, each with how a failure names it.
std::vector<std::pair<std::string, std::string>> Needles(std::string_view token) {
  std::vector<std::pair<std::string, std::string>> needles = {{"the whole token", std::string(token)}};
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = token.find('.', start);
    // With no dot left the length is npos, so substr takes the rest: "a.b.c" gives a, b and c.
    parts.push_back(token.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) {
      break;
    }
    start = dot + 1;
  }
  static const char* const kJWTParts[] = {"header", "claims", "signature"};
  // A token without dots is a single part equal to the whole token, which is already listed.
  if (parts.size() > 1) {
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // Short parts (an opaque token's "tcs.") would match by chance.
      if (parts[i].size() >= kPrefix) {
        // Only a token of three parts gets the JWT names, which also keeps the index inside
        // kJWTParts; in a token of two parts the second is "part 2".
        const std::string name =
            parts.size() == 3 ? std::string(kJWTParts[i]) : "part " + std::to_string(i + 1);
        needles.emplace_back("its " + name + " (" + std::to_string(parts[i].size()) + " characters)",
                             std::string(parts[i]));
      }
    }
  }
  needles.emplace_back("its first " + std::to_string(kPrefix) + " characters",
                       std::string(token.substr(0, kPrefix)));
  return needles;
}

}  // namespace

std::string KubeconfigToken(const std::string& path) {
  try {
    const YAML::Node config = YAML::Load(ReadFile(path));
    const YAML::Node users = config["users"];
    if (!users || !users.IsSequence()) {
      return "";
    }
    for (const YAML::Node& user : users) {
      if (const YAML::Node token = user["user"]["token"]; token && token.IsScalar()) {
        return token.as<std::string>();
      }
    }
  } catch (const YAML::Exception&) {
  }
  return "";
}

std::string TokenTrace(std::string_view token, std::string_view text) {
  const std::string stripped = OnlyTokenChars(text);
  // The whole token comes first in the list, so a full leak is reported as such and not as one of
  // its parts.
  for (const auto& [name, needle] : Needles(token)) {
    if (text.find(needle) != std::string_view::npos) {
      return name;
    }
    if (stripped.find(needle) != std::string::npos) {
      return name + ", once everything but token characters is removed";
    }
  }
  return "";
}

::testing::AssertionResult TokenNowhereElse(std::string_view token, const std::vector<SeenText>& texts) {
  if (token.size() < kPrefix) {
    return ::testing::AssertionFailure()
           << "a token of " << token.size() << " characters is too short to look for";
  }
  // Finds are gathered from all texts before failing, so one run names each place that shows a
  // trace.
  std::string found;
  for (const SeenText& seen : texts) {
    if (const std::string trace = TokenTrace(token, seen.text); !trace.empty()) {
      found += "\n  " + seen.where + " shows " + trace;
    }
  }
  if (!found.empty()) {
    return ::testing::AssertionFailure() << "the issued token leaves its file:" << found;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult TokenOnlyInFile(const std::string& path, const std::vector<SeenText>& texts) {
  const std::string token = KubeconfigToken(path);
  if (token.empty()) {
    return ::testing::AssertionFailure() << "no token in " << path;
  }
  return TokenNowhereElse(token, texts);
}

}  // namespace tessary::testsupport
