/*
 * Runs child processes for the tests with fork and execve, either to completion or in the
 * background. Arguments and environment are turned into pointer arrays before the fork, and the
 * child then only redirects its streams and executes. A child that fails before its program starts
 * reports this through its exit status: 125, 126 or 127.
 */
#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/files.h"

namespace tessary::testsupport {
namespace {

// The pointers lead into the caller's strings, which must outlive the result and stay unmodified.
// execve finds the end of the array by the closing null.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& s : strings) {
    pointers.push_back(s.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ProcessResult RunProcess(std::vector<std::string> argv, std::vector<std::string> env,
                         const std::string& scratchDir) {
  // The names are fixed, so a later run in the same directory overwrites these files, and two runs
  // at once need separate directories.
  const std::string outPath = scratchDir + "/process.stdout";
  const std::string errPath = scratchDir + "/process.stderr";
  // Everything the child needs is prepared before fork: only async-signal-safe
  // calls run in between fork and exec.
  std::vector<char*> cargv = Pointers(argv);
  std::vector<char*> cenv = Pointers(env);
  ProcessResult result;
  const pid_t pid = ::fork();
  // Without a child the status keeps its default of -1 and both outputs stay empty.
  if (pid < 0) {
    return result;
  }
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) {
      ::_exit(126);
    }
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by SIGTERM (15) gives 143, as in a shell.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadFile(outPath);
  result.err = ReadFile(errPath);
  return result;
}

pid_t StartProcess(std::vector<std::string> argv, std::vector<std::string> env, const std::string& logPath) {
  std::vector<char*> cargv = Pointers(argv);
  std::vector<char*> cenv = Pointers(env);
  // Read before the fork, so the child can tell whether it has been handed to another parent
  // since.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  // Taken by the parent with the child's ID, and also with -1 when fork fails.
  if (pid != 0) {
    return pid;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) {  // the parent ended before the request took effect
    ::_exit(125);
  }
  const int in = ::open("/dev/null", O_RDONLY);
  const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (in < 0 || log < 0) {
    ::_exit(126);
  }
  ::dup2(in, 0);
  ::dup2(log, 1);
  ::dup2(log, 2);
  ::execve(cargv[0], cargv.data(), cenv.data());
  ::_exit(127);
}

int StopProcess(pid_t pid) {
  // kill treats 0 and negative IDs as process groups or, for -1, as every process it may signal,
  // so they must not reach it.
  if (pid <= 0) {
    return -1;
  }
  ::kill(pid, SIGTERM);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) {
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace tessary::testsupport
