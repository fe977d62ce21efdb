// Revealing a written credential file: when it is offered, which file, and
// the programs tried, with fake lookups and a fake runner (no file manager
// is ever started).
#include "tui/reveal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testutil::Feed;
using testutil::Named;
using testutil::Plain;

// A fake environment. The closure owns a copy of the map, so it stays valid after the call, and an
// unset variable reads as an empty string.
EnvironmentLookup Env(std::map<std::string, std::string> vars) {
  return [vars](const std::string& n) {
    const auto it = vars.find(n);
    return it == vars.end() ? std::string() : it->second;
  };
}

// A fake program lookup that finds exactly the given names, whatever is installed on the machine
// running the tests.
ExecutableLookup Found(std::set<std::string> programs) {
  return [programs](const std::string& n) { return programs.count(n) > 0; };
}

TEST(RevealAvailabilityTest, SshDisplayFileManagersAndTheBus) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> env;
    std::set<std::string> programs;
    bool bus;
    bool want;
    int busCalls;  // the bus is asked only when no file manager is found
  };
  // Each row changes one part of the decision. An SSH variable refuses even with a display and a
  // file manager, and no display refuses too. After that an installed file manager is enough, and
  // the bus decides only without one. In the last row gdbus is installed, but it is not a file
  // manager, so the bus is still asked.
  const std::vector<Case> cases = {
      {"ssh with a display",
       {{"SSH_CONNECTION", "1 2 3 4"}, {"DISPLAY", ":0"}},
       {"nautilus"},
       true,
       false,
       0},
      {"ssh client", {{"SSH_CLIENT", "1 2 3"}, {"DISPLAY", ":0"}}, {"nautilus"}, true, false, 0},
      {"no display", {}, {"nautilus"}, true, false, 0},
      {"wayland and thunar", {{"WAYLAND_DISPLAY", "wayland-0"}}, {"thunar"}, true, true, 0},
      {"display, only the bus", {{"DISPLAY", ":0"}}, {}, true, true, 1},
      {"display, nothing", {{"DISPLAY", ":0"}}, {"gdbus"}, false, false, 1},
  };
  for (const Case& c : cases) {
    // Starts at zero for each case; the callback below captures it by reference.
    int busCalls = 0;
    const RevealHost host{Env(c.env), Found(c.programs), [&] {
                            ++busCalls;
                            return c.bus;
                          }};
    EXPECT_EQ(host.Available(), c.want) << c.name;
    EXPECT_EQ(busCalls, c.busCalls) << c.name;
  }
}

TEST(RevealAvailabilityTest, TheBusIsAskedWithGdbusWithinItsLimit) {
  std::vector<std::vector<std::string>> calls;
  std::chrono::milliseconds limit{0};
  // Records the command line and the time limit instead of starting a process, and answers in the
  // form gdbus prints for a boolean.
  const ProgramRunner run = [&](const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
    calls.push_back(argv);
    limit = timeout;
    return ProgramRun{true, "(true,)\n"};
  };
  // Without gdbus there is nothing to ask with, so the answer is no and the runner is not called.
  EXPECT_FALSE(SessionFileManager1(Found({}), run));
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(SessionFileManager1(Found({"gdbus"}), run));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_THAT(calls[0], ElementsAre("gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                                    "--object-path", "/org/freedesktop/DBus", "--method",
                                    "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.FileManager1"));
  // A short limit matters because the question is asked while deciding whether to offer the
  // action; a bus that hangs must not hold that up for long.
  EXPECT_EQ(limit, std::chrono::milliseconds(300));
  const ProgramRunner no = [](const std::vector<std::string>&, std::chrono::milliseconds) {
    // The program itself succeeds here. The printed value decides, not the success of the call.
    return ProgramRun{true, "(false,)\n"};
  };
  EXPECT_FALSE(SessionFileManager1(Found({"gdbus"}), no));
}

TEST(RevealActionTest, BusFirstThenTheFileManagersWithThePlainPath) {
  std::vector<std::vector<std::string>> calls;
  // Every program except nautilus fails, which forces the search through both bus clients before a
  // file manager is reached.
  const auto failing = [&](const std::vector<std::string>& argv, std::chrono::milliseconds) {
    calls.push_back(argv);
    return ProgramRun{argv.front() == "nautilus", ""};
  };
  const std::string file = "/home/op/a b.kubeconfig";
  // An Error converts to false when there is none, so this expects success from the third attempt.
  EXPECT_FALSE(LinuxReveal(file, Found({"gdbus", "dbus-send", "nautilus"}), failing));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].front(), "gdbus");
  // gdbus parses this argument as a list of quoted strings, so the path travels inside brackets
  // and quotes as a file URI, with its blank written as %20.
  EXPECT_EQ(calls[0][calls[0].size() - 2], "['file:///home/op/a%20b.kubeconfig']");
  EXPECT_EQ(calls[0].back(), "");
  EXPECT_THAT(calls[1], ElementsAre("dbus-send", "--session", "--dest=org.freedesktop.FileManager1",
                                    "--type=method_call", "/org/freedesktop/FileManager1",
                                    "org.freedesktop.FileManager1.ShowItems",
                                    "array:string:file:///home/op/a%20b.kubeconfig", "string:"));
  // File managers receive the path itself, blank included and not escaped, because it is one
  // element of the argument list and no shell splits it.
  EXPECT_THAT(calls[2], ElementsAre("nautilus", "--select", file));

  calls.clear();
  // Only caja is installed and its run fails too. The bus clients are skipped without a call, and
  // with no candidates left the error is returned.
  const Error none = LinuxReveal(file, Found({"caja"}), [&](const std::vector<std::string>& argv, auto) {
    calls.push_back(argv);
    return ProgramRun{};
  });
  EXPECT_EQ(none.Message(), "no desktop file manager");
  ASSERT_EQ(calls.size(), 1u);
  // caja gets the bare path, without the --select option that nautilus takes.
  EXPECT_THAT(calls[0], ElementsAre("caja", file));
}

TEST(RevealActionTest, QuotesAndCommasCannotEndTheListArgument) {
  EXPECT_EQ(FileURI("/home/op/a b.kubeconfig"), "file:///home/op/a%20b.kubeconfig");
  // A quote or a bracket could close the list written for gdbus, and a comma separates array
  // elements for dbus-send. As %27, %2C and %5D they remain part of the file name.
  EXPECT_EQ(FileURI("/tmp/it's,x].kubeconfig"), "file:///tmp/it%27s%2Cx%5D.kubeconfig");
  // Characters outside ASCII are encoded byte by byte: ü is the two UTF-8 bytes C3 and BC.
  EXPECT_EQ(FileURI("/tmp/ü"), "file:///tmp/%C3%BC");
  EXPECT_EQ(FileURI("/a-b_c.d~e/f+g=h@i:j"), "file:///a-b_c.d~e/f+g=h@i:j");
}

// The model's use of the two replaceable operations.
class RevealModelTest : public ::testing::Test {
 protected:
  // RevealOps hands out one set of operations shared by the whole program. The tests put in
  // lambdas that refer to their local variables, so without restoring them a later test could call
  // into variables that no longer exist.
  void SetUp() override { saved_ = RevealOps(); }
  void TearDown() override { RevealOps() = saved_; }
  RevealOperations saved_;
};

// All three rows name a requested output, but only bob's has a result path. Taking the requested
// path, or simply the first row, would therefore point at a file that was not written.
Model ThreeRowsOnlySecondWritten() {
  Model m = Feed(NewWithLocale("/k/config", "en"), term::WindowSize{120, 40});
  m.action = Action::kIssue;
  m.screen = Screen::kBatchResult;
  for (const std::string name : {"alice", "bob", "carol"}) {
    BatchIssueRow r;
    r.entry.options.username = name;
    r.entry.options.output = "/home/op/" + name + ".kubeconfig";
    r.status = name == "bob" ? "success" : "failed";
    if (name == "bob") {
      r.result.output = "/home/op/bob.kubeconfig";
    }
    m.batch_rows.push_back(r);
  }
  return m;
}

TEST_F(RevealModelTest, OTargetsTheWrittenFileAndReportsFailures) {
  std::vector<std::string> revealed;
  RevealOps().available = [] { return true; };
  // Records the path and then fails, so one test covers both the choice of file and the reporting
  // of an error.
  RevealOps().reveal = [&](const std::string& p) {
    revealed.push_back(p);
    return Error::New("no desktop file manager");
  };
  Model m = ThreeRowsOnlySecondWritten();
  EXPECT_EQ(m.RevealTarget(), "/home/op/bob.kubeconfig");
  // Row numbers start at zero; bob is the second row.
  EXPECT_EQ(m.RevealRow(), 1);
  EXPECT_THAT(Plain(m.View()), HasSubstr("[ o ] reveal file"));

  // The key press only returns a command. The file is revealed when the command runs on the next
  // line, and its message brings the error back into the model.
  auto [next, cmd] = m.Update(Named("o"));
  ASSERT_TRUE(cmd);
  next = Feed(next, cmd(Context::Background()));
  EXPECT_THAT(revealed, ElementsAre("/home/op/bob.kubeconfig"));
  EXPECT_EQ(next.message, "Could not reveal the file: no desktop file manager");

  // Not offered, and o does nothing, while an account runs or without a
  // place to show it.
  m.batch_running = true;
  EXPECT_FALSE(m.CanLocateFile());
  EXPECT_FALSE(m.LocateCredentialFile());
  m.batch_running = false;
  RevealOps().available = [] { return false; };
  // The availability is looked up again through RevealOps, so the same model stops offering the
  // key once the answer changes.
  EXPECT_FALSE(m.Update(Named("o")).second);
  EXPECT_THAT(Plain(m.View()), Not(HasSubstr("reveal file")));
}

}  // namespace
}  // namespace tessary::tui
