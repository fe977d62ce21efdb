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

const std::vector<std::string> kFileManagers = {"nautilus", "dolphin", "thunar", "nemo", "pcmanfm", "caja"};

}  // namespace

std::string processEnvironment(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v == nullptr ? std::string() : std::string(v);
}

bool onSearchPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) {
    return false;
  }
  const std::string path = processEnvironment("PATH");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    const std::string dir = end > start ? path.substr(start, end - start) : std::string(".");
    const std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

ProgramRun runProcess(const std::vector<std::string>& argv, milliseconds timeout) {
  if (argv.empty()) {
    return {};
  }
  ProcessSpec spec;
  spec.command = argv.front();
  spec.args.assign(argv.begin() + 1, argv.end());
  spec.timeout = timeout.count() > 0 ? timeout : kRevealAttempt;
  Expected<ProcessResult> r = SystemProcessRunner()->Run(Context::Background(), spec);
  if (!r) {
    return {};
  }
  return {r->exit_code == 0, r->out};
}

bool sessionFileManager1(const ExecutableLookup& lookPath, const ProgramRunner& run) {
  if (!lookPath("gdbus")) {
    return false;
  }
  const ProgramRun r = run({"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
                            "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
                            "org.freedesktop.FileManager1"},
                           kBusCheck);
  return r.ok && r.out.find("true") != std::string::npos;
}

bool cachedFileManager1() {
  static std::once_flag once;
  static bool answer = false;
  std::call_once(once, [] { answer = sessionFileManager1(onSearchPath, runProcess); });
  return answer;
}

bool RevealHost::available() const {
  const EnvironmentLookup getenv = env ? env : EnvironmentLookup(processEnvironment);
  const ExecutableLookup look = lookPath ? lookPath : ExecutableLookup(onSearchPath);
  if (!getenv("SSH_CONNECTION").empty() || !getenv("SSH_CLIENT").empty()) {
    return false;
  }
  if (getenv("DISPLAY").empty() && getenv("WAYLAND_DISPLAY").empty()) {
    return false;
  }
  if (std::any_of(kFileManagers.begin(), kFileManagers.end(), look)) {
    return true;
  }
  return fileManager1 ? fileManager1() : cachedFileManager1();
}

std::string fileURI(const std::string& absolutePath) {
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

Error linuxReveal(const std::string& absolutePath, const ExecutableLookup& lookPath,
                  const ProgramRunner& run) {
  const std::string uri = fileURI(absolutePath);
  const auto attempt = [&](const std::vector<std::string>& argv) {
    return lookPath(argv.front()) && run(argv, milliseconds(0)).ok;
  };
  if (attempt({"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
               "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
               "['" + uri + "']", ""})) {
    return Error();
  }
  if (attempt({"dbus-send", "--session", "--dest=org.freedesktop.FileManager1", "--type=method_call",
               "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems",
               "array:string:" + uri, "string:"})) {
    return Error();
  }
  const std::vector<std::vector<std::string>> managers = {{"nautilus", "--select", absolutePath},
                                                          {"dolphin", "--select", absolutePath},
                                                          {"nemo", absolutePath},
                                                          {"thunar", absolutePath},
                                                          {"caja", absolutePath},
                                                          {"pcmanfm", absolutePath}};
  for (const std::vector<std::string>& argv : managers) {
    if (attempt(argv)) {
      return Error();
    }
  }
  return Error::New("no desktop file manager");
}

bool detectRevealAvailable() { return RevealHost{}.available(); }

Error revealFileInManager(const std::string& path) {
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return linuxReveal(ec ? path : absolute.string(), onSearchPath, runProcess);
}

RevealOperations& revealOps() {
  static RevealOperations ops;
  return ops;
}

int Model::revealRow() const {
  if (batchRows.empty()) {
    return -1;
  }
  const int cursor = std::clamp(batchMenu, 0, static_cast<int>(batchRows.size()) - 1);
  if (!batchRows[static_cast<std::size_t>(cursor)].Result.output.empty()) {
    return cursor;
  }
  for (std::size_t i = 0; i < batchRows.size(); ++i) {
    if (!batchRows[i].Result.output.empty()) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string Model::revealTarget() const {
  const int row = revealRow();
  return row < 0 ? std::string() : batchRows[static_cast<std::size_t>(row)].Result.output;
}

bool Model::canLocateFile() const {
  if (batchRunning) {
    return false;
  }
  const std::string target = revealTarget();
  return !target.empty() && revealOps().available();
}

term::Cmd Model::locateCredentialFile() const {
  if (!canLocateFile()) {
    return {};
  }
  return [target = revealTarget(), reveal = revealOps().reveal](const Context&) -> term::Msg {
    return RevealDoneMsg{reveal(target)};
  };
}

}  // namespace tessary::tui
