/*
 * Checks the revoke command offered as a hint, first as exact text and then by passing quoted
 * values through a real shell.
 */
#include "service/issue/revoke_command.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

namespace tessary::service {
namespace {

TEST(RevokeCommandTest, QuotesEveryValueAndLeavesOutEmptyOnes) {
  struct Case {
    std::string kubeconfig, context, ns, username, want;
  };
  for (const Case& c : {
           // An empty kubeconfig or context drops its flag together with the value, while spaces
           // stay inside the quotes. In the last case an embedded ' closes the quoted part, is
           // added on its own in double quotes, and a new quoted part opens.
           Case{"", "prod", "tessary-users", "alice",
                "tessary revoke --context 'prod' --namespace 'tessary-users' --username 'alice'"},
           Case{"", "", "tessary-users", "alice",
                "tessary revoke --namespace 'tessary-users' --username 'alice'"},
           Case{"/home/op/my configs/k.yaml", "arn:aws:eks:eu-west-1:1:cluster/prod", "team-a", "bob",
                "tessary revoke --kubeconfig '/home/op/my configs/k.yaml' --context "
                "'arn:aws:eks:eu-west-1:1:cluster/prod' --namespace 'team-a' --username 'bob'"},
           Case{"", "o'brien's", "ns", "it's",
                "tessary revoke --context 'o'\"'\"'brien'\"'\"'s' --namespace 'ns' --username 'it'\"'\"'s'"},
       }) {
    EXPECT_EQ(RevokeCommand(c.kubeconfig, c.context, c.ns, c.username), c.want);
  }
}

// The hint is pasted into a shell: each value must arrive as exactly one
// argument, untouched, whatever it holds.
TEST(RevokeCommandTest, EachValueStaysOneShellWord) {
  const std::string tricky = "it's $(touch /tmp/x) `id` \"q\" \\ *";
  const std::string command =
      "printf '%s\\n' " + ShellQuote(tricky) + " " + ShellQuote("'") + " " + ShellQuote("") + " end";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  std::array<char, 512> buffer{};
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) {
    output.append(buffer.data(), n);
  }
  // printf reuses its format for each argument, so four words give four lines; the blank third
  // line shows that the empty value still arrived as a word of its own.
  EXPECT_EQ(output, tricky + "\n'\n\nend\n");
}

}  // namespace
}  // namespace tessary::service
