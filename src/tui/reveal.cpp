/*
 * Checks whether this process can reach a desktop file manager and asks one to show a file. The
 * availability check and LinuxReveal take their lookups and runner as parameters, and the
 * process's own versions are the defaults. The Model methods at the end choose a batch row with a
 * written file, ask RevealOps whether showing it is possible, and return a command that does the
 * work later. Failed programs are not reported one by one: LinuxReveal moves on to the next and
 * returns an error only when none worked.
 */
#include "tui/reveal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "core/process_runner.h"
#include "tui/model.h"

namespace tessary::tui {
namespace {

using std::chrono::milliseconds;

constexpr milliseconds kBusCheck{300};
// A file manager that was already running answers at once; one that starts
// with this call may stay open, and is given this long before the attempt
// counts as failed.
constexpr milliseconds kRevealAttempt{30000};

// The names Available looks for. LinuxReveal has a command line for each of these six, in its own
// order; a name added only here would make Available answer yes with nothing to run for it.
const std::vector<std::string> kFileManagers = {"nautilus", "dolphin", "thunar", "nemo", "pcmanfm", "caja"};

}  // namespace

// Callers cannot tell an unset variable from one set to nothing. The null check is needed because
// a std::string must not be built from a null pointer.
std::string ProcessEnvironment(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v == nullptr ? std::string() : std::string(v);
}

bool OnSearchPath(const std::string& name) {
  // A name with a slash would be a path of its own, not something to look up in the PATH
  // directories.
  if (name.empty() || name.find('/') != std::string::npos) {
    return false;
  }
  const std::string path = ProcessEnvironment("PATH");
  std::size_t start = 0;
  // With `<=`, an empty last element is visited too: for "/bin:" the second pass starts at 5, the
  // size, and an empty element stands for the current directory. The next start is 6, which ends
  // the loop.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string dir = end > start ? path.substr(start, end - start) : std::string(".");
    std::string candidate = dir;
    candidate += '/';
    candidate += name;
    struct stat st {};
    // stat follows symbolic links, so a link to a program counts. The regular-file test keeps out
    // directories, where X_OK only means they may be entered.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

ProgramRun RunProcess(const std::vector<std::string>& argv, milliseconds timeout) {
  if (argv.empty()) {
    return {};
  }
  ProcessSpec spec;
  spec.command = argv.front();
  spec.args.assign(argv.begin() + 1, argv.end());
  // LinuxReveal passes 0, so its attempts get the 30 seconds of kRevealAttempt; no run started
  // here is without a limit.
  spec.timeout = timeout.count() > 0 ? timeout : kRevealAttempt;
  Expected<ProcessResult> r = SystemProcessRunner()->Run(Context::Background(), spec);
  if (!r) {
    return {};
  }
  return {r->exit_code == 0, r->out};
}

bool SessionFileManager1(const ExecutableLookup& lookPath, const ProgramRunner& run) {
  if (!lookPath("gdbus")) {
    return false;
  }
  const ProgramRun r = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                            "org.freedesktop.FileManager1"},
                           kBusCheck);
  // The call exits with 0 whether or not the name has an owner, so the printed reply, such as
  // "(true,)", has to be read as well.
  return r.ok && r.out.find("true") != std::string::npos;
}

bool CachedFileManager1() {
  static std::once_flag once;
  static bool answer = false;
  // Threads that arrive during the first check wait for it. The answer then stays, so a file
  // manager that joins the bus later is not noticed by this process.
  std::call_once(once, [] { answer = SessionFileManager1(OnSearchPath, RunProcess); });
  return answer;
}

bool RevealHost::Available() const {
  const EnvironmentLookup getenv = env ? env : EnvironmentLookup(ProcessEnvironment);
  const ExecutableLookup look = look_path ? look_path : ExecutableLookup(OnSearchPath);
  // Comes before the display test because X11 forwarding sets DISPLAY in a remote session too.
  if (!getenv("SSH_CONNECTION").empty() || !getenv("SSH_CLIENT").empty()) {
    return false;
  }
  if (getenv("DISPLAY").empty() && getenv("WAYLAND_DISPLAY").empty()) {
    return false;
  }
  // The search path is tried first since it needs no child process, while the bus check may start
  // gdbus.
  if (std::any_of(kFileManagers.begin(), kFileManagers.end(), look)) {
    return true;
  }
  return file_manager1 ? file_manager1() : CachedFileManager1();
}

std::string FileURI(const std::string& absolutePath) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (const char ch : absolutePath) {
    const auto c = static_cast<unsigned char>(ch);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("-._~/$&+:;=@").find(static_cast<char>(c)) != std::string_view::npos;
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

Error LinuxReveal(const std::string& absolutePath, const ExecutableLookup& lookPath,
                  const ProgramRunner& run) {
  const std::string uri = FileURI(absolutePath);
  // A program that is not on the search path is skipped without a run.
  const auto attempt = [&](const std::vector<std::string>& argv) {
    return lookPath(argv.front()) && run(argv, milliseconds(0)).ok;
  };
  if (attempt({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
               "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
               "['" + uri + "']", ""})) {
    return {};
  }
  if (attempt({"dbus-send", "--session", "--dest=org.freedesktop.FileManager1", "--type=method_call",
               "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
               "array:string:" + uri, "string:"})) {
    return {};
  }
  // These programs get the plain path as one argument, not the URI the bus calls use.
  const std::vector<std::vector<std::string>> managers = {{"nautilus", "--select", absolutePath},
                                                          {"dolphin", "--select", absolutePath},
                                                          {"nemo", absolutePath},
                                                          {"thunar", absolutePath},
                                                          {"caja", absolutePath},
                                                          {"pcmanfm", absolutePath}};
  for (const std::vector<std::string>& argv : managers) {
    if (attempt(argv)) {
      return {};
    }
  }
  return Error::New("no desktop file manager");
}

bool DetectRevealAvailable() { return RevealHost{}.Available(); }

Error RevealFileInManager(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // When the path cannot be made absolute, it is passed on as given.
  return LinuxReveal(ec ? path : absolute.string(), OnSearchPath, RunProcess);
}

RevealOperations& RevealOps() {
  static RevealOperations ops;
  return ops;
}

int Model::RevealRow() const {
  if (batch_rows.empty()) {
    return -1;
  }
  // The empty check above must come first: clamp needs an upper bound that is not below the lower
  // one. If the row at the cursor has no file, the first row with one is taken: cursor 2 with
  // files in rows 1 and 3 gives 1.
  const int cursor = std::clamp(batch_menu, 0, static_cast<int>(batch_rows.size()) - 1);
  if (!batch_rows[static_cast<std::size_t>(cursor)].result.output.empty()) {
    return cursor;
  }
  for (std::size_t i = 0; i < batch_rows.size(); ++i) {
    if (!batch_rows[i].result.output.empty()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string Model::RevealTarget() const {
  const int row = RevealRow();
  return row < 0 ? std::string() : batch_rows[static_cast<std::size_t>(row)].result.output;
}

bool Model::CanLocateFile() const {
  if (batch_running) {
    return false;
  }
  const std::string target = RevealTarget();
  // The target is tested first, so the availability check, which may wait on the bus, is skipped
  // when there is nothing to show.
  return !target.empty() && RevealOps().available();
}

term::Cmd Model::LocateCredentialFile() const {
  if (!CanLocateFile()) {
    return {};
  }
  // The target and the operation are copied now, so the command does not touch the Model and later
  // cursor moves do not change which file is shown.
  return [target = RevealTarget(), reveal = RevealOps().reveal](const Context&) -> term::Msg {
    return RevealDoneMsg{reveal(target)};
  };
}

}  // namespace tessary::tui
