#pragma once
// One check that an issued bearer token stays in the kubeconfig file it was
// written to: no output, report, error, screen or request log may show it,
// whole or in part.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessary::testsupport {

// A text a test saw, and where it saw it ("standard output", "results screen", …).
struct SeenText {
  std::string where;
  std::string text;
};

// The bearer token of the first user of the kubeconfig at `path`; empty when
// the file cannot be read or holds no token.
std::string KubeconfigToken(const std::string& path);

// What `text` shows of `token`, described without showing it: the whole
// token, one of its dot-separated parts (a JWT's header, claims or
// signature), or its first 16 characters (a display that cuts it short),
// each also looked for in the text with everything but token characters
// removed (a token wrapped across lines or inside a border). Empty when it
// shows nothing.
std::string TokenTrace(std::string_view token, std::string_view text);

// Passes when none of `texts` shows a trace of `token`. The failure names the
// place and the trace, never the token. A token of fewer than 16 characters
// fails: too short to look for.
::testing::AssertionResult TokenNowhereElse(std::string_view token, const std::vector<SeenText>& texts);

// The same for the token in the kubeconfig at `path`; fails when it holds none.
::testing::AssertionResult TokenOnlyInFile(const std::string& path, const std::vector<SeenText>& texts);

}  // namespace tessary::testsupport
