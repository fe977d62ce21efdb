// The terminal UI as an operator meets it: the real binary in a tmux pane
// against the test cluster or, through scripts/realcluster.sh, a real API
// server, driven by keys, read from the screen. Rows are found by what they
// show, not by their place, since a real server lists more of them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/cluster_test.h"
#include "support/process.h"
#include "support/token_guard.h"
#include "testcluster/faults.h"
#include "testcluster/server.h"

namespace tessary {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kTmux = "/usr/bin/tmux";

class TuiTmuxTest : public testsupport::ClusterTest {
 protected:
  void SetUp() override {
    if (!fs::exists(kTmux)) {
      GTEST_SKIP() << "tmux is not installed";
    }
    socket_ = "tessary-e2e-" + std::to_string(::getpid());
    ClusterTest::SetUp();
  }

  void TearDown() override {
    if (!dir_.empty()) {
      (void)Tmux({"kill-server"});
    }
    ClusterTest::TearDown();
  }

  // Runs one tmux command on this test's own server socket.
  testsupport::ProcessResult Tmux(std::vector<std::string> args) const {
    std::vector<std::string> argv = {kTmux, "-u", "-L", socket_};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunProcess(std::move(argv), {"PATH=/usr/bin:/bin", "HOME=" + dir_ + "/home"}, dir_);
  }

  // Starts tessary in a pane of 120 × 36 cells (or the size given). The
  // pane's shell outlives it so that the screen after quitting can be read.
  void StartTessary(int width = 120, int height = 36) {
    const std::string command = "env -i HOME=" + dir_ + "/home PATH=/usr/bin:/bin TERM=screen-256color " +
                                "TESSARY_LANG=en " + TESSARY_BINARY + " --kubeconfig " + kubeconfig_ +
                                "; echo EXITED $?; sleep 600";
    const auto run =
        Tmux({"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), command});
    ASSERT_EQ(run.status, 0) << run.err;
  }

  std::string Screen() const { return Tmux({"capture-pane", "-p"}).out; }

  // Waits up to 15 s for the screen to satisfy `ok`; returns the last screen.
  std::string WaitFor(const std::function<bool(const std::string&)>& ok) const {
    std::string screen;
    for (int i = 0; i < 300; ++i) {  // 30 s: sanitizer builds on a loaded machine are slow
      screen = Screen();
      if (ok(screen)) {
        return screen;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "screen never matched; last screen:\n" << screen;
    return screen;
  }

  // A step is waited for as "› 1.2 …", its mark as the current step: the
  // step list shows the next steps' names too, and a key sent before the
  // step is current goes to the one before it.
  std::string WaitForText(const std::string& text) const {
    return WaitFor([&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

  // Waits for every text at once: a capture can catch a frame half written,
  // so a screen read for several lines waits until all of them are there.
  std::string WaitForAll(const std::vector<std::string>& texts) const {
    return WaitFor([&](const std::string& s) {
      return std::all_of(texts.begin(), texts.end(),
                         [&](const std::string& t) { return s.find(t) != std::string::npos; });
    });
  }

  // Waits until every text of `has` is on the screen and none of `lacks`: a
  // frame is written over the last one, so a capture taken while it is drawn
  // can still show what the new frame drops.
  std::string WaitForScreen(const std::vector<std::string>& has,
                            const std::vector<std::string>& lacks) const {
    return WaitFor([&](const std::string& s) {
      const auto shows = [&](const std::string& t) { return s.find(t) != std::string::npos; };
      return std::all_of(has.begin(), has.end(), shows) && std::none_of(lacks.begin(), lacks.end(), shows);
    });
  }

  void Keys(const std::string& key) const { ASSERT_EQ(Tmux({"send-keys", key}).status, 0); }

  // The row a list marks as its cursor with "› ", or empty. Used on screens
  // with one list, whose rows hold the only such mark.
  static std::string CursorRow(const std::string& screen) {
    const std::size_t mark = screen.find("› ");
    if (mark == std::string::npos) {
      return "";
    }
    const std::size_t start = screen.rfind('\n', mark);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    return screen.substr(from, screen.find('\n', mark) - from);
  }

  // Moves the cursor along the list with `key` until its row shows `text`,
  // each step waited for on the screen: the rows are found by name, whatever
  // comes before them (a real server's built-in group grants, say).
  void SelectRow(const std::string& text, const std::string& key = "Down") const {
    std::string row = CursorRow(WaitForText(text));
    for (int i = 0; i < 50 && row.find(text) == std::string::npos; ++i) {
      Keys(key);
      const std::string before = row;
      row = CursorRow(WaitFor([&](const std::string& s) { return CursorRow(s) != before; }));
    }
    ASSERT_THAT(row, HasSubstr(text));
  }

  // The next request of `method` to `path` fails with 500 and a Status
  // saying `message`; later ones go through.
  void InjectOutage(const std::string& method, const std::string& path, const std::string& message) const {
    testcluster::FaultRule outage;
    outage.method = method;
    outage.path = path;
    outage.status = 500;
    outage.body = nlohmann::json{{"kind", "Status"},   {"apiVersion", "v1"},        {"status", "Failure"},
                                 {"message", message}, {"reason", "InternalError"}, {"code", 500}}
                      .dump();
    outage.times = 1;
    server_->AddFault(outage);
  }

  std::string socket_;
};

TEST_F(TuiTmuxTest, HomeLanguagesHelpAndQuit) {
  StartTessary();

  // Home: the three workflows and the operator's identity from the kubeconfig.
  std::string screen = WaitForText("Cluster: ");
  EXPECT_THAT(screen, HasSubstr("tessary  F2 en"));
  EXPECT_THAT(screen, HasSubstr("Kubernetes access management"));
  EXPECT_THAT(screen, HasSubstr("Issue credentials"));
  EXPECT_THAT(screen, HasSubstr("Accounts & grants"));
  EXPECT_THAT(screen, HasSubstr("Delete account"));
  EXPECT_THAT(screen, HasSubstr("◉ lab"));
  EXPECT_THAT(screen, HasSubstr("q quit"));
  EXPECT_EQ(Tmux({"display", "-p", "#{alternate_on} #{cursor_flag}"}).out, "1 0\n");

  // F2 walks through the six languages and back to English.
  for (const std::string locale : {"zh-CN", "zh-TW", "ja", "fr", "de", "en"}) {
    Keys("F2");
    screen = locale == "en" ? WaitForScreen({"F2 en ", "Kubernetes access management"}, {})
                            : WaitForScreen({"F2 " + locale + " "}, {"Issue credentials"});
    if (locale == "en") {
      EXPECT_THAT(screen, HasSubstr("Kubernetes access management"));
    } else {
      EXPECT_THAT(screen, Not(HasSubstr("Issue credentials"))) << locale;
    }
  }

  // F1 shows the help page; Esc closes it.
  Keys("F1");
  screen = WaitForText("Keyboard shortcuts");
  EXPECT_THAT(screen, HasSubstr("F2  Switch language"));
  EXPECT_THAT(screen, HasSubstr("esc back   f1 back"));
  Keys("Escape");
  screen = WaitFor([](const std::string& s) { return s.find("Keyboard shortcuts") == std::string::npos; });
  EXPECT_THAT(screen, HasSubstr("Kubernetes access management"));

  // q quits with status 0 and gives the terminal back.
  Keys("q");
  screen = WaitForText("EXITED ");
  EXPECT_THAT(screen, HasSubstr("EXITED 0"));
  EXPECT_THAT(screen, Not(HasSubstr("Kubernetes access management")));
  EXPECT_EQ(Tmux({"display", "-p", "#{alternate_on} #{cursor_flag}"}).out, "0 1\n");
}

TEST_F(TuiTmuxTest, AccountListFromTheCluster) {
  StartTessary();
  (void)WaitForText("Cluster: ");
  Keys("2");
  (void)WaitForText("› lab");
  Keys("Enter");
  std::string screen = WaitForText("No managed accounts");
  EXPECT_THAT(screen, HasSubstr("[ i ]"));
  Keys("C-c");
  screen = WaitForText("EXITED ");
  EXPECT_THAT(screen, HasSubstr("EXITED 0"));
  EXPECT_EQ(Tmux({"display", "-p", "#{alternate_on} #{cursor_flag}"}).out, "0 1\n");
}

// Issues a credential to `name` with the real binary, as an operator would
// before opening the UI.
void IssueWithCli(const std::string& dir, const std::string& kubeconfig, const std::string& name,
                  const std::vector<std::string>& access = {"--access", "none"}) {
  std::vector<std::string> argv = {TESSARY_BINARY, "issue", "--kubeconfig", kubeconfig,
                                   "--username",   name,    "--output",     dir + "/" + name + ".kubeconfig"};
  argv.insert(argv.end(), access.begin(), access.end());
  const testsupport::ProcessResult r =
      testsupport::RunProcess(argv, {"HOME=" + dir + "/home", "PATH=/usr/bin:/bin", "LANG=C.UTF-8"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
}

TEST_F(TuiTmuxTest, AccountListRetryAndCredentialHistory) {
  if (External()) {
    GTEST_SKIP() << "needs the test cluster's fault injection";
  }
  ASSERT_NO_FATAL_FAILURE(IssueWithCli(dir_, kubeconfig_, "alice"));
  ASSERT_NO_FATAL_FAILURE(IssueWithCli(dir_, kubeconfig_, "bob"));
  // The first listing of ServiceAccounts fails; the retry finds both.
  InjectOutage("GET", "/api/v1/serviceaccounts", "injected outage");

  // Wide enough for the five-column table.
  StartTessary(132, 40);
  (void)WaitForText("Cluster: ");
  Keys("2");
  (void)WaitForText("› lab");
  Keys("Enter");
  std::string screen = WaitForText("Retry load");
  EXPECT_THAT(screen, HasSubstr("injected outage"));
  EXPECT_THAT(screen, HasSubstr("[ Esc ] home"));
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/serviceaccounts"), 1u);

  Keys("C-r");
  screen = WaitForScreen(
      {"2 accounts", "NEXT EXPIRY", "alice", "bob", "tessary-users", "1 recorded / 1 unexpired"},
      {"injected outage"});
  EXPECT_THAT(screen, Not(HasSubstr("injected outage")));
  EXPECT_EQ(server_->CountRequests("GET", "/api/v1/serviceaccounts"), 2u);

  // The second account's history: one credential with its audit ID.
  Keys("j");
  Keys("v");
  screen = WaitForAll({"Credentials · tessary-users/bob",
                       "Subject             system:serviceaccount:tessary-users:bob",
                       "Audit credential ID JTI=", "~ Unexpired", "[ Esc ] back"});

  Keys("Escape");
  screen = WaitForText("SELECTED ACCOUNT");
  EXPECT_THAT(screen, HasSubstr("UID"));
  Keys("q");
  screen = WaitForText("EXITED ");
  EXPECT_THAT(screen, HasSubstr("EXITED 0"));
}

TEST_F(TuiTmuxTest, IssuanceNamesPasteAndDurationError) {
  StartTessary();
  (void)WaitForText("Cluster: ");
  Keys("1");
  // The context field offers the kubeconfig's contexts with the current one.
  (void)WaitForText("› lab");
  Keys("Enter");
  (void)WaitForText("› 1.2 Account namespace");
  Keys("Enter");
  std::string screen = WaitForText("Add accounts");
  // Several names pasted across lines arrive as one line of names.
  ASSERT_EQ(Tmux({"set-buffer", "-b", "names", "ann\nbob   carol\n"}).status, 0);
  ASSERT_EQ(Tmux({"paste-buffer", "-p", "-b", "names"}).status, 0);
  screen = WaitForText("ann bob carol");
  Keys("Enter");
  // The account list, then the grants step, then the first credential setting.
  (void)WaitForText("Remove account");
  Keys("Enter");
  (void)WaitForText("Edit grant");
  // No grant added: continuing asks first.
  Keys("Enter");
  (void)WaitForText("Continue without adding grants?");
  Keys("Enter");
  screen = WaitForText("› 4.1 Duration");
  Keys("C-u");
  Keys("5m");
  Keys("Enter");
  screen = WaitForText("duration must be a whole");
  EXPECT_THAT(screen, HasSubstr("Step 4/6"));
  // In another language the translated description stands alone.
  // The header changes first: the frame is whole once the English text is
  // gone, which a faulty view never reaches.
  Keys("F2");
  screen = WaitForScreen({"F2 zh-CN "}, {"duration must be"});
  EXPECT_THAT(screen, Not(HasSubstr("duration must be")));
  Keys("C-c");
  (void)WaitForText("EXITED ");
}

// The kubeconfig files written into `dir`, by file name.
std::vector<std::string> KubeconfigFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".kubeconfig") {
      out.push_back(e.path().filename().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

fs::perms Mode(const std::string& file) { return fs::status(file).permissions() & fs::perms::mask; }

class TuiBatchTest : public TuiTmuxTest {
 protected:
  void SetUp() override {
    TuiTmuxTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    out_ = dir_ + "/out";
    fs::create_directories(out_);
  }

  // From the home screen to the batch review of `names`, no grants added,
  // the files written into out_.
  void ReviewBatch(const std::string& names) {
    (void)WaitForText("Cluster: ");
    Keys("1");
    (void)WaitForText("› lab");
    Keys("Enter");
    (void)WaitForText("› 1.2 Account namespace");
    Keys("Enter");
    (void)WaitForText("Add accounts");
    Keys(names);
    Keys("Enter");
    (void)WaitForText("Remove account");
    Keys("Enter");
    (void)WaitForText("Shared grants for 3 accounts");
    Keys("Enter");
    (void)WaitForText("Continue without adding grants?");
    Keys("Enter");
    (void)WaitForText("› 4.1 Duration");
    Keys("Enter");
    (void)WaitForText("› 4.2 ");
    Keys("Enter");
    (void)WaitForText("› 4.3 ");
    Keys("Enter");
    (void)WaitForText("› 4.4 Output directory");
    Keys("C-u");
    Keys(out_);
    Keys("Enter");
    (void)WaitForText("Review issuance for 3 accounts");
  }

  std::string out_;
};

TEST_F(TuiBatchTest, ThreeAccountsOneTokenRequestFailsThenRetry) {
  if (External()) {
    GTEST_SKIP() << "needs the test cluster's fault injection";
  }
  InjectOutage("POST", "/api/v1/namespaces/tessary-users/serviceaccounts/carol/token",
               "injected token outage");

  StartTessary(132, 44);
  ASSERT_NO_FATAL_FAILURE(ReviewBatch("alice bob carol"));
  Keys("Enter");
  std::string screen = WaitForText("Batch issuance results");
  // Every screen read, to look for the tokens in at the end.
  std::vector<testsupport::SeenText> screens = {{"the results screen", screen}};
  EXPECT_THAT(screen, HasSubstr("2 / 3 succeeded · 1 need attention"));
  EXPECT_THAT(screen, HasSubstr("✓ Succeeded  alice"));
  EXPECT_THAT(screen, HasSubstr("✓ Succeeded  bob"));
  EXPECT_THAT(screen, HasSubstr("× Failed  carol"));
  EXPECT_THAT(screen, HasSubstr("injected token outage"));
  EXPECT_THAT(screen, HasSubstr("[ r ] Retry unfinished"));
  // Two files, each readable by the operator only; none for carol.
  std::vector<std::string> files = KubeconfigFiles(out_);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].rfind("alice.", 0), 0u) << files[0];
  EXPECT_EQ(files[1].rfind("bob.", 0), 0u) << files[1];
  for (const std::string& f : files) {
    EXPECT_EQ(Mode(out_ + "/" + f), fs::perms::owner_read | fs::perms::owner_write) << f;
  }

  // The results of a succeeded account: its operations and revoke command.
  ASSERT_NO_FATAL_FAILURE(SelectRow("Succeeded  bob", "Up"));
  screen = WaitForText("✓ Completed");
  screens.push_back({"the operations of bob", screen});
  EXPECT_THAT(screen, HasSubstr("Credential issuance"));
  for (int i = 0; i < 4; ++i) {
    Keys("PgDn");
    screens.push_back({"the operations of bob, page " + std::to_string(i + 2), Screen()});
  }
  screen = WaitForText("tessary revoke");
  screens.push_back({"the revoke command of bob", screen});
  EXPECT_THAT(screen, HasSubstr("--username 'bob'"));

  // Retry issues the unfinished account only.
  Keys("r");
  screens.push_back({"the retry review", WaitForText("Review issuance for 1 accounts")});
  Keys("Enter");
  screens.push_back({"the results after the retry", WaitForText("3 / 3 succeeded")});
  files = KubeconfigFiles(out_);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(Mode(out_ + "/" + files[2]), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(server_->CountRequests("POST", "/api/v1/namespaces/tessary-users/serviceaccounts/alice/token"),
            1u);
  EXPECT_EQ(server_->CountRequests("POST", "/api/v1/namespaces/tessary-users/serviceaccounts/carol/token"),
            2u);
  Keys("q");
  screen = WaitForText("EXITED ");
  EXPECT_THAT(screen, HasSubstr("EXITED 0"));
  screens.push_back({"the terminal after quitting", screen});

  // Each token stays in its own file: no screen and no request shows it.
  screens.push_back({"the request log", RequestLogText()});
  for (const std::string& f : files) {
    EXPECT_TRUE(testsupport::TokenOnlyInFile(out_ + "/" + f, screens)) << f;
  }
}

TEST_F(TuiBatchTest, CtrlCInTheMiddleLeavesNoReservedFile) {
  if (External()) {
    GTEST_SKIP() << "needs the test cluster's fault injection";
  }
  auto gate = std::make_shared<testcluster::Gate>();
  testcluster::FaultRule held;
  held.method = "POST";
  held.path = "/api/v1/namespaces/tessary-users/serviceaccounts/bob/token";
  held.hold = gate;
  server_->AddFault(held);

  StartTessary(132, 44);
  ASSERT_NO_FATAL_FAILURE(ReviewBatch("alice bob carol"));
  Keys("Enter");
  ASSERT_TRUE(gate->WaitHeld());
  // bob's file is reserved while its token is requested.
  EXPECT_EQ(KubeconfigFiles(out_).size(), 2u);
  Keys("C-c");
  std::string screen = WaitForText("EXITED ");
  gate->Open();
  EXPECT_THAT(screen, HasSubstr("EXITED 0"));
  EXPECT_THAT(screen, HasSubstr("Batch stopped: 1 / 3 accounts issued before the stop."));
  EXPECT_THAT(screen, HasSubstr("tessary-users/alice"));
  const std::vector<std::string> files = KubeconfigFiles(out_);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind("alice.", 0), 0u) << files[0];
  EXPECT_TRUE(testsupport::TokenOnlyInFile(out_ + "/" + files[0], {{"the terminal after the stop", screen},
                                                                   {"the request log", RequestLogText()}}));
}

// The process of tessary in the pane: the child of the pane's shell.
pid_t TessaryIn(pid_t shell) {
  std::ifstream children("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
  pid_t pid = -1;
  children >> pid;
  return pid;
}

// A closed terminal (SIGHUP) while an account holds its token: the UI stops as
// on Ctrl+C and waits for that account's credential to be recorded and its
// file written, so no reserved file stays behind empty.
TEST_F(TuiBatchTest, HangupWhileRecordingStillWritesTheFile) {
  if (External()) {
    GTEST_SKIP() << "needs the test cluster's fault injection";
  }
  auto gate = std::make_shared<testcluster::Gate>(std::chrono::seconds(60));
  testcluster::FaultRule held;
  held.method = "PUT";
  held.path = "/api/v1/namespaces/tessary-users/serviceaccounts/bob";
  held.hold = gate;
  held.times = 1;
  server_->AddFault(held);

  StartTessary(132, 44);
  ASSERT_NO_FATAL_FAILURE(ReviewBatch("alice bob carol"));
  Keys("Enter");
  ASSERT_TRUE(gate->WaitHeld(1, std::chrono::seconds(30)));
  const pid_t tessary = TessaryIn(std::stoi(Tmux({"display", "-p", "#{pane_pid}"}).out));
  ASSERT_GT(tessary, 0);
  ASSERT_EQ(::kill(tessary, SIGHUP), 0);
  gate->Open();
  const std::string screen = WaitForText("EXITED ");
  EXPECT_THAT(screen, HasSubstr("EXITED 1"));
  EXPECT_THAT(screen, HasSubstr("program interrupted"));
  const std::vector<std::string> files = KubeconfigFiles(out_);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& f : files) {
    EXPECT_GT(fs::file_size(out_ + "/" + f), 0u) << f;
  }
  EXPECT_EQ(files[1].rfind("bob.", 0), 0u) << files[1];
}

TEST_F(TuiTmuxTest, ChooserSwitchesToASecondKubeconfig) {
  // A second kubeconfig for the same cluster under another context name.
  YAML::Node config = YAML::LoadFile(kubeconfig_);
  for (YAML::Node context : config["contexts"]) {
    if (context["name"].as<std::string>() == ContextName()) {
      context["name"] = "staging";
    }
  }
  config["current-context"] = "staging";
  const std::string second = dir_ + "/second.kubeconfig";
  std::ofstream(second) << YAML::Dump(config);
  fs::permissions(second, fs::perms::owner_read | fs::perms::owner_write);
  StartTessary();
  (void)WaitForText("Cluster: ");
  Keys("2");
  (void)WaitForText("› lab");
  Keys("C-k");
  (void)WaitForText("Choose kubeconfig");
  Keys("C-u");
  Keys(dir_ + "/sec");
  Keys("Tab");
  std::string screen = WaitForText("second.kubeconfig");
  Keys("Enter");
  screen = WaitForText("› staging");
  // The operator line of the new file.
  screen = WaitForText("◉ staging");
  EXPECT_THAT(screen, HasSubstr("Cluster: "));
  Keys("C-c");
  (void)WaitForText("EXITED ");
}

TEST_F(TuiTmuxTest, DeleteChecksTheNamespaceOnTheCluster) {
  StartTessary();
  (void)WaitForText("Cluster: ");
  Keys("3");
  (void)WaitForText("› lab");
  Keys("Enter");
  (void)WaitForText("› 1.2 Account namespace");
  Keys("C-u");
  Keys("ghost");
  Keys("Enter");
  std::string screen = WaitForText("Cannot continue: selection ghost");
  EXPECT_THAT(screen, HasSubstr("ghost"));
  // Still on the namespace field; Enter would retry.
  EXPECT_THAT(screen, HasSubstr("1.2 Account namespace"));
  Keys("C-c");
  (void)WaitForText("EXITED ");
}

// The managed RoleBindings of an account in one namespace, by name.
std::vector<std::string> ManagedBindings(const std::vector<nlohmann::json>& bindings, const std::string& ns,
                                         const std::string& account) {
  std::vector<std::string> names;
  for (const nlohmann::json& b : bindings) {
    const std::string name = b["metadata"].value("name", "");
    if (b["metadata"].value("namespace", "") == ns && name.rfind("tessary-" + account + "-", 0) == 0) {
      names.push_back(name);
    }
  }
  return names;
}

TEST_F(TuiTmuxTest, AccessWorkspaceAddsReviewsAppliesDiscardsAndChecks) {
  ASSERT_NO_FATAL_FAILURE(SeedCluster());
  ASSERT_NO_FATAL_FAILURE(IssueWithCli(dir_, kubeconfig_, "alice"));
  StartTessary(132, 40);
  (void)WaitForText("Cluster: ");
  Keys("2");
  (void)WaitForText("› lab");
  Keys("Enter");
  (void)WaitForText("1 recorded / 1 unexpired");
  Keys("Enter");
  // A real server lists the grants of its built-in groups; the test cluster
  // lists none.
  std::string screen = WaitForText(External() ? "ClusterRole/system:basic-user"
                                              : "No known assignments. Press a to add a grant.");
  EXPECT_THAT(screen, HasSubstr("Manage access · alice"));
  EXPECT_THAT(screen, HasSubstr("system:serviceaccount:tessary-users:alice"));

  // Add view in team-a through the grant form.
  Keys("a");
  (void)WaitForText("Choose a namespace-scoped");
  Keys("Enter");
  (void)WaitForText("Type to search");
  Keys("team-a");
  Keys("Enter");
  (void)WaitForText("Reference an existing");
  Keys("Enter");
  (void)WaitForText("Choose an existing role.");
  Keys("Enter");
  (void)WaitForText("Change saved to draft.");
  ASSERT_NO_FATAL_FAILURE(SelectRow("ClusterRole/view"));
  screen = WaitForText("(planned)");
  EXPECT_THAT(CursorRow(screen), HasSubstr("› ADD"));
  EXPECT_TRUE(ManagedBindings(ListObjects("rolebindings"), "team-a", "alice").empty());

  // Review, apply, and see what was done.
  Keys("Enter");
  screen = WaitForText("Review access changes");
  EXPECT_THAT(screen, HasSubstr("ADD team-a · ClusterRole/view ["));
  Keys("Enter");
  screen = WaitForText("DONE ADD team-a · ClusterRole/view [");
  EXPECT_THAT(screen, HasSubstr("Reload grants before editing."));
  EXPECT_EQ(ManagedBindings(ListObjects("rolebindings"), "team-a", "alice").size(), 1u);

  // Reload; stage the removal and discard it: nothing is deleted.
  Keys("Enter");
  (void)WaitFor([](const std::string& s) {
    return s.find("KEEP") != std::string::npos && s.find("DONE ADD") == std::string::npos;
  });
  ASSERT_NO_FATAL_FAILURE(SelectRow("ClusterRole/view"));
  (void)WaitForText("Stage removal of this grant only.");
  Keys("d");
  screen = WaitForText("Removal staged.");
  EXPECT_THAT(screen, HasSubstr("› REMOVE"));
  Keys("x");
  screen = WaitForText("Staged changes discarded.");
  EXPECT_THAT(screen, HasSubstr("› KEEP"));
  EXPECT_EQ(CountRequests("DELETE"), 0u);
  EXPECT_EQ(ManagedBindings(ListObjects("rolebindings"), "team-a", "alice").size(), 1u);

  // view lets alice read pods in team-a, but not secrets.
  Keys("c");
  (void)WaitForText("Use an existing namespace");
  Keys("Enter");
  (void)WaitForText("Choose an API group");
  Keys("Enter");
  (void)WaitForText("Examples: pods");
  Keys("Enter");
  (void)WaitForText("Check a single API operation");
  Keys("Enter");
  (void)WaitForText("Choose a resource name");
  Keys("Enter");
  screen = WaitForText("OPERATION CHECK (current access)");
  EXPECT_THAT(screen, HasSubstr("get pods in team-a"));
  EXPECT_THAT(screen, HasSubstr("ALLOWED"));

  Keys("c");
  (void)WaitForText("Use an existing namespace");
  Keys("Enter");
  (void)WaitForText("Choose an API group");
  Keys("Enter");
  (void)WaitForText("Examples: pods");
  Keys("C-u");
  Keys("secrets");
  Keys("Enter");
  (void)WaitForText("Check a single API operation");
  Keys("Enter");
  (void)WaitForText("Choose a resource name");
  Keys("Enter");
  screen = WaitForScreen({"get secrets in team-a", "DENIED"}, {"ALLOWED"});
  EXPECT_THAT(screen, HasSubstr("DENIED"));
  EXPECT_THAT(screen, Not(HasSubstr("ALLOWED")));

  Keys("q");
  screen = WaitForText("EXITED ");
  EXPECT_THAT(screen, HasSubstr("EXITED 0"));
}

TEST_F(TuiTmuxTest, AccessWorkspaceReloadsAfterAFailedLoadAndRefusesAStalePlan) {
  if (External()) {
    GTEST_SKIP() << "needs the test cluster's fault injection";
  }
  ASSERT_NO_FATAL_FAILURE(SeedCluster());
  ASSERT_NO_FATAL_FAILURE(IssueWithCli(
      dir_, kubeconfig_, "alice", {"--access", "namespace", "--role", "view", "--role-namespace", "team-b"}));
  InjectOutage("GET", "/api/v1/namespaces/tessary-users/serviceaccounts/alice", "injected outage");

  StartTessary(132, 40);
  (void)WaitForText("Cluster: ");
  Keys("2");
  (void)WaitForText("› lab");
  Keys("Enter");
  (void)WaitForText("1 recorded / 1 unexpired");
  Keys("Enter");
  std::string screen = WaitForText("injected outage");
  EXPECT_THAT(screen, HasSubstr("Manage access · alice"));
  EXPECT_THAT(screen, Not(HasSubstr("KEEP")));

  // Ctrl+R reloads the account the workspace was opened for.
  Keys("C-r");
  screen = WaitForScreen({"› KEEP"}, {"injected outage"});
  EXPECT_THAT(screen, Not(HasSubstr("injected outage")));
  EXPECT_THAT(screen, HasSubstr("team-b"));

  // Stage the removal and review it; then someone binds alice elsewhere.
  Keys("d");
  (void)WaitForText("Removal staged.");
  Keys("Enter");
  screen = WaitForText("Review access changes");
  EXPECT_THAT(screen, HasSubstr("REMOVE team-b · ClusterRole/view ["));
  CreateObject(
      "rolebindings",
      {{"metadata", {{"name", "behind-the-back"}, {"namespace", "team-a"}}},
       {"roleRef", {{"apiGroup", "rbac.authorization.k8s.io"}, {"kind", "ClusterRole"}, {"name", "edit"}}},
       {"subjects", {{{"kind", "ServiceAccount"}, {"name", "alice"}, {"namespace", "tessary-users"}}}}});
  Keys("Enter");
  screen = WaitForScreen({"Reload grants before editing.", "reload and review a new plan"}, {"DONE"});
  EXPECT_THAT(screen, HasSubstr("reload and review a new plan"));
  EXPECT_THAT(screen, Not(HasSubstr("DONE")));
  EXPECT_EQ(ManagedBindings(ListObjects("rolebindings"), "team-b", "alice").size(), 1u);

  // Enter reloads: the new binding shows as external, the draft is fresh.
  Keys("Enter");
  screen = WaitForScreen({"behind-the-back", "EXTERNAL", "KEEP"}, {"REMOVE"});
  EXPECT_THAT(screen, HasSubstr("EXTERNAL"));
  EXPECT_THAT(screen, HasSubstr("KEEP"));
  EXPECT_THAT(screen, Not(HasSubstr("REMOVE")));
  Keys("q");
  screen = WaitForText("EXITED ");
  EXPECT_THAT(screen, HasSubstr("EXITED 0"));
}

}  // namespace
}  // namespace tessary
