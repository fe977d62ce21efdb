// Routing, root flags, stray arguments and the terminal UI branch of one invocation.
#include <gtest/gtest.h>

#include "cli/frame.h"
#include "run_helper.h"

namespace tessary::cli {
namespace {

using testing::RunArgs;
using testing::ScopedEnv;

struct DispatchCase {
  std::vector<std::string> args;
  std::string error;
};

// Every row must fail with nothing on standard output and the terminal UI closed. Root flags are
// taken off before the command is looked up, so --kubeconfig /k Issue fails on Issue, which also
// shows that command names are case-sensitive. After -- even --help is read as a command name.
TEST(DispatchTest, ErrorsAndWhatIsPrintedFirst) {
  const DispatchCase cases[] = {
      {{"frobnicate"}, "unknown command \"frobnicate\"; run tessary --help"},
      {{"--kubeconfig", "/k", "Issue"}, "unknown command \"Issue\"; run tessary --help"},
      {{"tab\there"}, "unknown command \"tab\\there\"; run tessary --help"},
      {{"--", "--help"}, "unknown command \"--help\"; run tessary --help"},
      {{"issue", "--username", "alice", "extra"}, "unexpected positional arguments: extra"},
      {{"issue", "a", "b c"}, "unexpected positional arguments: a b c"},
      {{"list", "--", "--namespace"}, "unexpected positional arguments: --namespace"},
      {{"revoke", "--username", "alice", "x", "--context", "c"},
       "unexpected positional arguments: x --context c"},
      {{"access", "grant", "x"}, "unexpected positional arguments"},
      {{"access", "grants"}, "unknown access command \"grants\""},
      {{"access", "-help"}, "unknown access command \"-help\""},
      {{"access", ""}, "unknown access command \"\""},
      // Command flag problems print the parser's message and the command usage on standard error.
      {{"issue", "--insecure-skip-tls-verify=maybe"},
       "invalid boolean value \"maybe\" for -insecure-skip-tls-verify: parse error"},
      {{"list", "--bogus"}, "flag provided but not defined: -bogus"},
      {{"revoke", "--username"}, "flag needs an argument: -username"},
      {{"access", "check", "---verb"}, "bad flag syntax: ---verb"},
      // A flag of another command is unknown here.
      {{"access", "list", "--scope", "cluster"}, "flag provided but not defined: -scope"},
      {{"access", "plan", "--dry-run"}, "flag provided but not defined: -dry-run"},
  };
  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const testing::RunResult r = RunArgs(c.args);
    EXPECT_EQ(r.err.Message(), c.error);
    EXPECT_EQ(r.out, "");
    // The start of the expected message picks the branch. Routing errors and stray arguments are
    // only returned, while flag errors have also been printed on standard error by the time the
    // command returns.
    if (c.error.rfind("unknown", 0) == 0 || c.error.rfind("unexpected", 0) == 0) {
      EXPECT_EQ(r.err_text, "");
    } else {
      // The message, then the usage of that command.
      EXPECT_EQ(r.err_text.rfind(c.error + "\nUsage of tessary ", 0), 0u) << r.err_text;
    }
    EXPECT_FALSE(r.tui);
  }
}

// The bad flag comes before list, so the command is not run. Standard error holds exactly the
// message here, unlike a command's flag error, where the usage follows it on the same stream.
TEST(DispatchTest, RootFlagProblemMessageOnStderrOverviewOnStdout) {
  const testing::RunResult r = RunArgs({"--bogus", "list"});
  EXPECT_EQ(r.err.Message(), "flag provided but not defined: -bogus");
  EXPECT_EQ(r.err_text, "flag provided but not defined: -bogus\n");
  EXPECT_EQ(r.out.rfind("tessary — Kubernetes access management\n", 0), 0u);
  EXPECT_NE(r.out.find("Usage of tessary:\n  --kubeconfig string\n"), std::string::npos);

  const testing::RunResult missing = RunArgs({"--lang"});
  EXPECT_EQ(missing.err.Message(), "flag needs an argument: -lang");
  EXPECT_FALSE(missing.tui);
}

TEST(DispatchTest, CommandsIgnoreTheLanguage) {
  // An unsupported --lang (root or command) is never looked at by commands.
  ScopedEnv env({{"TESSARY_LANG", "klingon"}});
  // With no cluster to reach, the connection error is proof that the command got past its flags
  // without complaining about the language.
  testing::NoCluster no_cluster;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--lang", "xx", "list"},
                                             {"list", "--lang", "xx"},
                                             {"access", "list", "--lang=xx", "--username", "alice"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    EXPECT_EQ(RunArgs(args).err.Message().rfind(testing::kConnectFailed, 0), 0u);
  }
}

// The language is taken from --lang first, then TESSARY_LANG, then the system locale, and is
// reduced to a supported one: ZH-Hant-HK on the command line beats fr in the environment and gives
// zh-TW.
TEST(DispatchTest, NoCommandStartsTheUIWithKubeconfigAndLocale) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // A null pointer means that the case has no value for the variable.
    const char* tessary_lang;
    const char* lang;
    std::string kubeconfig;
    std::string locale;
  };
  const Case cases[] = {
      {"flag", {"--lang", "ja_JP"}, nullptr, nullptr, "", "ja"},
      {"flag over env", {"--lang=ZH-Hant-HK", "--kubeconfig", "/k"}, "fr", nullptr, "/k", "zh-TW"},
      {"TESSARY_LANG", {"--kubeconfig=/ops/c"}, "de", "fr_FR", "/ops/c", "de"},
      {"system locale", {}, nullptr, "fr_FR.UTF-8", "", "fr"},
      {"stops at --", {"--"}, nullptr, "ja_JP", "", "ja"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // LC_ALL and LC_MESSAGES take precedence over LANG on POSIX systems, so values from the
    // machine running the test could decide the locale if they were not covered here.
    ScopedEnv env(
        {{"TESSARY_LANG", c.tessary_lang}, {"LC_ALL", nullptr}, {"LC_MESSAGES", nullptr}, {"LANG", c.lang}});
    const testing::RunResult r = RunArgs(c.args);
    EXPECT_FALSE(r.err) << r.err.Message();
    // This has to be an assertion that ends the test, because the next lines dereference r.tui.
    ASSERT_TRUE(r.tui);
    EXPECT_EQ(r.tui->first, c.kubeconfig);
    EXPECT_EQ(r.tui->second, c.locale);
    // Joining the two texts checks in one comparison that both are empty.
    EXPECT_EQ(r.out + r.err_text, "");
  }
}

TEST(DispatchTest, UnsupportedLanguageKeepsTheUIClosed) {
  for (const auto& [flag, tessary_lang, quoted] :
       std::vector<std::tuple<std::string, const char*, std::string>>{
           {"jav", nullptr, "\"jav\""},
           {"   ", nullptr, "\"   \""},
           {"", "xx_YY", "\"xx_YY\""},
       }) {
    ScopedEnv env({{"TESSARY_LANG", tessary_lang}});
    std::vector<std::string> args;
    // An empty flag in the table means that --lang is not passed, so the language comes from
    // TESSARY_LANG. The row of three spaces does pass it, and the error must quote the spaces as
    // they were given.
    if (!flag.empty()) {
      args = {"--lang", flag};
    }
    const testing::RunResult r = RunArgs(args);
    EXPECT_EQ(r.err.Message(), "unsupported TUI language " + quoted + "; use en, zh-CN, zh-TW, ja, fr or de");
    EXPECT_FALSE(r.tui);
  }
}

TEST(DispatchTest, UIErrorIsReturned) {
  ScopedEnv env({{"TESSARY_LANG", "en"}});
  std::ostringstream out;
  std::ostringstream err;
  // RunWithTUI takes the UI as a callback, which lets the test put a failing one in its place.
  // With no arguments and a supported language the callback is reached, and its message must come
  // back unchanged.
  const TUIEntry tui = [](const std::string&, const std::string&, const Context&) {
    return Error::New("terminal is too small");
  };
  EXPECT_EQ(RunWithTUI({}, out, err, tui, Context::Background()).Message(), "terminal is too small");
}

}  // namespace
}  // namespace tessary::cli
