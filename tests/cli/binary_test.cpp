// The real program: exit status and which stream each text goes to.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/files.h"

// Starts the built program as a child process with its standard streams redirected, then checks
// the exit status and the text on each stream. RunBinary does the launching and returns a Process;
// the tests compare the beginning, the end or the whole of the text. POSIX leaves the declaration
// of environ to the program, and it is used to pass the test's own environment on.
extern char** environ;

namespace tessary::cli {
namespace {

// The status stays -1 when the program could not be started or was ended by a signal, so it
// matches no exit status the tests expect.
struct Process {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs the program with standard output going to `stdout_path` (default: a
// file of the test's own, returned in `out`).
Process RunBinary(const std::vector<std::string>& args, const std::string& stdout_path = "") {
  const testsupport::TempDir tmp;
  EXPECT_NE(tmp.path(), "");
  const std::string dir = tmp.path();
  const std::string out_path = dir + "/out";
  const std::string err_path = dir + "/err";

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Given another stdout_path, the child never opens out_path, so `out` then says nothing about
  // what was printed.
  posix_spawn_file_actions_addopen(&actions, 1, stdout_path.empty() ? out_path.c_str() : stdout_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Reading from /dev/null ends at once, so a command that asks for input cannot wait on the
  // terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> argv_strings = {TESSARY_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into argv_strings, which must not change until the spawn is done. The list has to
  // end with a null pointer.
  for (std::string& a : argv_strings) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  Process p;
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, TESSARY_BINARY, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // An ASSERT is not possible in a function that returns a value, so the failure is recorded and
  // the wait is skipped.
  EXPECT_EQ(rc, 0);
  if (rc == 0) {
    // Waiting comes before the files are read, so the output is complete by then.
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    p.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  }
  p.out = testsupport::ReadFile(out_path);
  p.err = testsupport::ReadFile(err_path);
  return p;
}

// An empty prefix matches any text, so the two flags are what checks a stream expected to be
// silent.
struct BinaryCase {
  std::vector<std::string> args;
  int status;
  std::string out_prefix;
  std::string err_prefix;
  bool out_empty;
  bool err_empty;
};

// Help for issue goes to standard error, yet with status 0, while the general help and the access
// usage go to standard output.
TEST(BinaryTest, StatusAndStreams) {
  const BinaryCase cases[] = {
      {{"help"}, 0, "tessary — Kubernetes access management\n", "", false, true},
      {{"--help"}, 0, "tessary — Kubernetes access management\n", "", false, true},
      {{"issue", "--help"}, 0, "", "Usage of tessary issue:\n  --access string\n", true, false},
      {{"frobnicate"}, 1, "", "Error: unknown command \"frobnicate\"; run tessary --help\n", true, false},
      {{"issue", "--bogus"},
       1,
       "",
       "flag provided but not defined: -bogus\nUsage of tessary issue:\n",
       true,
       false},
      {{"access"}, 0, "Usage: tessary access <command> [flags]\n", "", false, true},
  };
  for (const BinaryCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Process p = RunBinary(c.args);
    EXPECT_EQ(p.status, c.status);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(p.out.rfind(c.out_prefix, 0), 0u) << p.out;
    EXPECT_EQ(p.err.rfind(c.err_prefix, 0), 0u) << p.err;
    EXPECT_EQ(p.out.empty(), c.out_empty) << p.out;
    EXPECT_EQ(p.err.empty(), c.err_empty) << p.err;
  }
}

// The message comes before the usage and again after it with "Error: " in front. StatusAndStreams
// checks the first, this test the last.
TEST(BinaryTest, FlagErrorEndsWithTheErrorLine) {
  const Process p = RunBinary({"issue", "--bogus"});
  const std::string last = "Error: flag provided but not defined: -bogus\n";
  ASSERT_GE(p.err.size(), last.size());
  EXPECT_EQ(p.err.substr(p.err.size() - last.size()), last);
}

// Output that could not be written is a failure, not a success with nothing shown.
TEST(BinaryTest, AFullStandardOutputFailsTheCommand) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"help"}, std::vector<std::string>{"access", "--help"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    // On Linux, each write to /dev/full fails as if the disk were full, while opening it succeeds.
    const Process p = RunBinary(args, "/dev/full");
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err, "Error: write standard output: no space left on device\n");
  }
}

}  // namespace
}  // namespace tessary::cli
