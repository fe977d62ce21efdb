#pragma once

// Showing a written credential file in the desktop's file manager. Offered
// only on a local graphical session where a file manager can be reached;
// every program is started directly with its arguments, never by a shell.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"

namespace tessary::tui {

// What one program run gave: whether it exited with status 0, and its
// standard output.
struct ProgramRun {
  bool ok = false;
  std::string out;
};

// Runs argv (argv[0] looked up on the search path) with standard input and
// error on /dev/null and waits for its exit; a positive timeout kills it
// when it takes longer (a failure).
using ProgramRunner =
    std::function<ProgramRun(const std::vector<std::string>& argv, std::chrono::milliseconds timeout)>;

// Whether a program of that name is an executable file on the search path.
using ExecutableLookup = std::function<bool(const std::string& name)>;

// The value of an environment variable; empty when unset.
using EnvironmentLookup = std::function<std::string(const std::string& name)>;

// The process's own runner and lookups.
[[nodiscard]] ProgramRun RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeout);
[[nodiscard]] bool OnSearchPath(const std::string& name);
[[nodiscard]] std::string ProcessEnvironment(const std::string& name);

// Whether the session bus has an owner for org.freedesktop.FileManager1,
// asked through gdbus within 300 ms.
[[nodiscard]] bool SessionFileManager1(const ExecutableLookup& lookPath, const ProgramRunner& run);

// SessionFileManager1 with the process's own lookups, computed once per
// process however many threads ask first.
[[nodiscard]] bool CachedFileManager1();

// The inputs of the availability check; an empty member falls back to the
// process's own (and the bus check to CachedFileManager1).
struct RevealHost {
  EnvironmentLookup env;
  ExecutableLookup look_path;
  std::function<bool()> file_manager1;

  // Not over SSH, a display present, and a file manager on the search path
  // or on the session bus.
  [[nodiscard]] bool Available() const;
};

// The file URL of an absolute path. Every byte but ASCII letters, digits,
// "-._~", "/" and "$&+:;=@" is percent-encoded, so a path with a quote or a
// comma cannot end the list argument of the ShowItems call early.
[[nodiscard]] std::string FileURI(const std::string& absolutePath);

// Tries the session bus (gdbus, then dbus-send) and then the file managers'
// own command lines; the first that exits successfully wins.
[[nodiscard]] Error LinuxReveal(const std::string& absolutePath, const ExecutableLookup& lookPath,
                                const ProgramRunner& run);

// The default operations: availability for this process, and revealing a
// path (made absolute) with the process's own lookups and runner.
[[nodiscard]] bool DetectRevealAvailable();
[[nodiscard]] Error RevealFileInManager(const std::string& path);

// The two operations the UI uses; tests replace them as a whole.
struct RevealOperations {
  std::function<bool()> available = DetectRevealAvailable;
  std::function<Error(const std::string&)> reveal = RevealFileInManager;
};
[[nodiscard]] RevealOperations& RevealOps();

}  // namespace tessary::tui
