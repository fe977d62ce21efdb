/*
 * Runs one external program to its end and collects its output and its exit code or signal. After
 * the spawn, a single loop watches the pipes and the exit together until the run is complete,
 * cancelled, out of time or over the output limit. Failures in the loop leave it by a break, so
 * the code after it can kill and reap a child that is still running in one place. An interactive
 * run has only its standard output captured and inherits the caller's standard input and error.
 */
#include "core/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>

#include "core/format.h"

extern char** environ;

namespace tessary {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxOutput = 1 << 20;
constexpr int kPollMillis = 20;
constexpr int kExitPollMillis = 2;

// Owns one descriptor and closes it on scope exit, so every early return in Run() releases the
// pipes; -1 means none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  int Get() const { return fd_; }
  int* Out() { return &fd_; }

 private:
  int fd_ = -1;
};

bool MakePipe(Fd* read_end, Fd* write_end) {
  int fds[2];
  // Close-on-exec keeps the pipe ends out of the child except as the copies that dup2 makes; a
  // leaked write end would delay end of file.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    return false;
  }
  *read_end->Out() = fds[0];
  *write_end->Out() = fds[1];
  return true;
}

// Merges the inherited variables with those of the spec, which win. With A=1 and B=2 inherited and
// B=3 and C=4 in the spec, the result is A=1, B=3, C=4, in that order.
std::vector<std::string> BuildEnvironment(const ProcessSpec& spec) {
  std::map<std::string, std::string> vars;
  std::vector<std::string> order;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    std::string_view entry(*e);
    const size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      continue;
    }
    std::string name(entry.substr(0, eq));
    if (vars.emplace(name, std::string(entry.substr(eq + 1))).second) {
      order.push_back(name);
    }
  }
  for (const auto& [name, value] : spec.env) {
    if (vars.count(name) == 0) {
      order.push_back(name);
    }
    vars[name] = value;
  }
  std::vector<std::string> out;
  out.reserve(order.size());
  for (const auto& name : order) {
    out.push_back(name + "=" + vars[name]);
  }
  return out;
}

class SystemRunner : public ProcessRunner {
 public:
  Expected<ProcessResult> Run(const Context& ctx, const ProcessSpec& spec) const override;
  bool StdinIsTerminal() const override { return ::isatty(STDIN_FILENO) == 1; }
};

Expected<ProcessResult> SystemRunner::Run(const Context& ctx, const ProcessSpec& spec) const {
  Fd out_read, out_write, err_read, err_write;
  if (!MakePipe(&out_read, &out_write) || (!spec.interactive && !MakePipe(&err_read, &err_write))) {
    return Errorf("exec: cannot create pipes: %s", std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_write.Get(), STDOUT_FILENO);
  if (!spec.interactive) {
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err_write.Get(), STDERR_FILENO);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  // Ignored signals and the blocked mask would pass through exec to the child, so it starts with
  // these three at their default action and nothing blocked.
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigset_t none;
  sigemptyset(&none);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (!spec.interactive) {
    // Its own process group, so a time-out ends the plugin's children too. An
    // interactive plugin stays in the terminal's foreground group to read it.
    flags |= POSIX_SPAWN_SETPGROUP;
    // Zero makes the child's own process id its group id, which is why -pid reaches the whole
    // group below.
    posix_spawnattr_setpgroup(&attr, 0);
  }
  posix_spawnattr_setflags(&attr, flags);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);

  std::vector<std::string> argv_text{spec.command};
  argv_text.insert(argv_text.end(), spec.args.begin(), spec.args.end());
  // These pointers lead into argv_text, as those of envp do into env_text, so both must stay
  // unchanged until the spawn call returns.
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (auto& a : argv_text) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> env_text = BuildEnvironment(spec);
  std::vector<char*> envp;
  envp.reserve(env_text.size() + 1);
  for (auto& e : env_text) {
    envp.push_back(e.data());
  }
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, spec.command.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (rc == ENOENT) {
      // Wrapped with %w so that callers can recognise the shared error by Is().
      return Errorf("%w", ExecutableNotFoundError());
    }
    return Errorf("exec: cannot start %s: %s", spec.command, std::strerror(rc));
  }
  // With the parent's write ends still open, the reads would never see end of file.
  out_write.Close();
  err_write.Close();

  const pid_t group = spec.interactive ? pid : -pid;
  const auto deadline = Clock::now() + spec.timeout;
  ProcessResult result;
  Error failure;
  bool out_open = true;
  bool err_open = err_read.Get() >= 0;
  int status = 0;
  bool exited = false;
  Clock::time_point exited_at;
  // Both the output and the exit are awaited within the one deadline: a
  // plugin that closes its output and then never exits is ended like one
  // that never closes it.
  while (true) {
    // The exit is looked at before cancellation and the deadline, so a child that has finished and
    // closed its pipes yields a result even when time runs out in the same round.
    if (!exited && ::waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      exited_at = Clock::now();
    }
    // A child the plugin left behind may hold the pipes open; what the plugin
    // itself wrote is read within this grace period.
    if (exited && (!(out_open || err_open) || Clock::now() - exited_at > std::chrono::milliseconds(200))) {
      break;
    }
    if (Error e = ctx.Err()) {
      failure = e;
      break;
    }
    if (Clock::now() >= deadline) {
      const auto ms = spec.timeout.count();
      // A timeout of 2000 is reported as 2s, one of 1500 as 1500ms.
      failure = Error::New(Sprintf("exec: executable %s did not finish within %s", spec.command,
                                   ms % 1000 == 0 ? Sprintf("%ds", ms / 1000) : Sprintf("%dms", ms)),
                           ErrorKind::kTimeout);
      break;
    }
    // Closed pipes are left out (-1), so with both closed this only waits.
    pollfd fds[2] = {{out_open ? out_read.Get() : -1, POLLIN, 0},
                     {err_open ? err_read.Get() : -1, POLLIN, 0}};
    // Once both are closed only the exit is awaited, which nothing wakes.
    const int wait_millis = out_open || err_open ? kPollMillis : kExitPollMillis;
    if (::poll(fds, 2, wait_millis) < 0 && errno != EINTR) {
      failure = Errorf("exec: cannot read the output of %s: %s", spec.command, std::strerror(errno));
      break;
    }
    char buf[16384];
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        continue;
      }
      // poll reported this pipe ready, so the read does not block; after a hang-up it returns what
      // is left and then 0.
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      std::string& sink = i == 0 ? result.out : result.err;
      if (n > 0) {
        sink.append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        (i == 0 ? out_open : err_open) = false;
        (i == 0 ? out_read : err_read).Close();
      }
    }
    // Both streams count towards one limit; exactly 1 MiB still passes.
    if (result.out.size() + result.err.size() > kMaxOutput) {
      failure = Errorf("exec: executable %s printed more than 1 MiB", spec.command);
      break;
    }
  }
  // A child already reaped is not signalled, since its id may have been given to another process.
  if (failure && !exited) {
    // Killed, it cannot make the wait below hang.
    ::kill(group, SIGKILL);
  }
  while (!exited && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (failure) {
    return failure;
  }
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // -1 sets death by a signal apart from real exit codes, which run from 0 to 255.
    result.exit_code = -1;
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace

ProcessRunner::~ProcessRunner() = default;

std::shared_ptr<const ProcessRunner> SystemProcessRunner() {
  static const auto kRunner = std::make_shared<const SystemRunner>();
  return kRunner;
}

const Error& ExecutableNotFoundError() {
  static const Error kErr = Error::New("executable not found");
  return kErr;
}

}  // namespace tessary
