// The kubeconfig chooser: completing paths, loading a file off the update
// loop, dropping stale loads, and what a successful choice resets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "i18n/catalog.h"
#include "support/files.h"
#include "term/width.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testutil::Feed;
using testutil::Lines;
using testutil::Named;
using testutil::Plain;

// The contexts are listed out of alphabetical order and the current one sorts last, so a test can
// tell sorting from file order and the current context from the first suggestion.
constexpr const char* kTwoContexts = R"(apiVersion: v1
kind: Config
clusters:
- name: c
  cluster: {server: "https://127.0.0.1:1"}
users:
- name: u
  user: {token: t}
contexts:
- name: zeta
  context: {cluster: c, user: u}
- name: alpha
  context: {cluster: c, user: u}
current-context: zeta
)";

// Gives each test a temporary directory with sample files and points HOME at its "home"
// subdirectory, so that "~" leads to known paths. HOME belongs to the whole process, which is why
// TearDown puts the saved value back.
class KubeconfigChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With an empty path, `dir_ / "home"` would be relative and the files would land in the
    // working directory, so set-up stops here.
    ASSERT_NE(tmp_.path(), "");
    dir_ = tmp_.path();
    fs::create_directories(dir_ / "home" / "sub");
    // "config" is a prefix of "config.bak", which gives completion an ambiguous case. empty.yaml
    // is well formed but has no contexts.
    Write("config", kTwoContexts);
    Write("config.bak", kTwoContexts);
    Write("empty.yaml", "apiVersion: v1\nkind: Config\n");
    const char* home = std::getenv("HOME");
    // Copied into a string before setenv runs, because the pointer from getenv may not outlive a
    // change to the variable.
    savedHome_ = home == nullptr ? "" : home;
    ::setenv("HOME", (dir_ / "home").c_str(), 1);
  }
  void TearDown() override { ::setenv("HOME", savedHome_.c_str(), 1); }
  void Write(const std::string& name, const std::string& text) const { std::ofstream(dir_ / name) << text; }

  // Opens the chooser as if from `parent`, the screen that Esc leads back to. The empty Error
  // means there is no failure to show on opening.
  Model Chooser(Screen parent = Screen::kHome) const {
    Model m = Feed(NewWithLocale("", "en"), term::WindowSize{100, 30});
    (void)m.OpenKubeconfig(parent, Error());
    return m;
  }

  // Types `text` into the chooser and presses a key; returns the model and
  // the message of the command it started, when it started one.
  static std::pair<Model, term::Msg> Enter(Model m, const std::string& text) {
    m.input.SetValue(text);
    auto [next, cmd] = m.Update(Named("enter"));
    term::Msg msg;
    if (cmd) {
      // The command runs right here instead of in the program's loop, so the test decides when,
      // and whether, its message reaches the model.
      const term::Msg out = cmd(Context::Background());
      // A batch holds several commands. Each is run, but only the load result is kept and the
      // other messages are dropped.
      if (const auto* batch = std::any_cast<term::BatchMsg>(&out)) {
        for (const term::Cmd& c : batch->cmds) {
          const term::Msg one = c(Context::Background());
          if (one.type() == typeid(KubeconfigLoadedMsg)) {
            msg = one;
          }
        }
      } else {
        msg = out;
      }
    }
    // `msg` stays empty when Enter started no command; callers test this with has_value().
    return {next, msg};
  }

  testsupport::TempDir tmp_;
  fs::path dir_;
  std::string savedHome_;
};

TEST_F(KubeconfigChooserTest, TabCompletesTheLongestCommonPrefix) {
  Model m = Chooser();
  m.input.SetValue((dir_ / "conf").string());
  m = Feed(m, Named("tab"));
  // "conf" matches config and config.bak, whose longest common prefix is "config". The input grows
  // by two letters and both candidates are listed.
  EXPECT_EQ(m.input.Value(), (dir_ / "config").string());
  EXPECT_EQ(m.message, "Matching paths (keep typing to narrow):\n" + (dir_ / "config").string() + "\n" +
                           (dir_ / "config.bak").string());
  // A second tab lists them again and changes nothing.
  const Model again = Feed(m, Named("tab"));
  EXPECT_EQ(again.input.Value(), m.input.Value());
  EXPECT_EQ(again.message, m.message);

  // One candidate: completed, the message cleared; a directory ends in "/".
  m.input.SetValue((dir_ / "ho").string());
  m = Feed(m, Named("tab"));
  EXPECT_EQ(m.input.Value(), (dir_ / "home").string() + "/");
  EXPECT_EQ(m.message, "");

  m.input.SetValue((dir_ / "nothing-like-it").string());
  m = Feed(m, Named("tab"));
  EXPECT_EQ(m.message, "No matching paths found.");

  // A directory that cannot be read is reported as a load error, not as "no matches", and the
  // typed path is left for correction.
  m.input.SetValue((dir_ / "missing-dir" / "x").string());
  m = Feed(m, Named("tab"));
  EXPECT_EQ(m.input.Value(), (dir_ / "missing-dir" / "x").string());
  EXPECT_THAT(m.message, HasSubstr("Unable to load kubeconfig: "));
}

TEST_F(KubeconfigChooserTest, TildeIsTheHomeDirectory) {
  Model m = Chooser();
  m.input.SetValue("~");
  m = Feed(m, Named("tab"));
  // The tilde is replaced by the full path, so the input no longer depends on HOME after
  // completion.
  EXPECT_EQ(m.input.Value(), (dir_ / "home").string() + "/");
  m.input.SetValue("~/s");
  m = Feed(m, Named("tab"));
  EXPECT_EQ(m.input.Value(), (dir_ / "home" / "sub").string() + "/");
}

TEST_F(KubeconfigChooserTest, LoadErrorsKeepTheChooserOpen) {
  struct Case {
    std::string typed;
    std::string want;
  };
  // `want` is matched as a part of the message, so the system's own wording for a missing file
  // need not be known.
  const std::vector<Case> cases = {
      {(dir_ / "home").string(), (dir_ / "home").string() + ": not a regular file"},
      {(dir_ / "absent").string(), "Unable to load kubeconfig: "},
      {(dir_ / "empty.yaml").string(), "No contexts found."},
  };
  for (const Case& c : cases) {
    auto [loading, msg] = Enter(Chooser(), c.typed);
    EXPECT_TRUE(loading.loading) << c.typed;
    ASSERT_EQ(msg.type(), typeid(KubeconfigLoadedMsg)) << c.typed;
    // The failure arrives with the message, not with Enter. Until then the chooser is loading, and
    // `path` is filled only by a successful load.
    const Model after = Feed(loading, msg);
    EXPECT_EQ(after.screen, Screen::kKubeconfig) << c.typed;
    EXPECT_FALSE(after.loading);
    EXPECT_THAT(after.message, HasSubstr(c.want)) << c.typed;
    EXPECT_EQ(after.path, "") << c.typed;
  }
  // A blank input asks for a path and loads nothing.
  auto [blank, none] = Enter(Chooser(), "   ");
  EXPECT_FALSE(none.has_value());
  EXPECT_EQ(blank.message, "Enter a kubeconfig file path.");
}

TEST_F(KubeconfigChooserTest, AStaleLoadChangesNothing) {
  auto [loading, msg] = Enter(Chooser(), (dir_ / "config").string());
  // Editing the input after Enter makes the running load stale. The file itself is valid, so
  // nothing but staleness can keep the chooser open in this test.
  const Model typed = Feed(loading, Named("x"));
  const Model after = Feed(typed, msg);
  EXPECT_EQ(after.screen, Screen::kKubeconfig);
  EXPECT_EQ(after.path, "");
}

TEST_F(KubeconfigChooserTest, ASuccessfulChoiceRestartsTheWorkflowWithTheNewContexts) {
  Model m = Feed(NewWithLocale("", "en"), term::WindowSize{100, 30});
  m.StartIssue();
  (void)m.Focus();
  // Values left from the old cluster. None of them may survive the choice of another file.
  m.options.namespace_name = "elsewhere";
  m.options.duration = "1h";
  m.issue_names = std::vector<std::string>{"alice"};
  // Ctrl+K opens the chooser from within the form, so the form becomes its parent.
  m = Feed(m, term::SpecialKey('k', term::kModCtrl));
  ASSERT_EQ(m.screen, Screen::kKubeconfig);
  EXPECT_EQ(m.kubeconfig_parent, Screen::kForm);

  // HOME is the "home" subdirectory, so "~/.." is the temporary directory. The stored path has
  // both the tilde and the ".." resolved.
  auto [loading, msg] = Enter(m, "~/../config");
  const auto [after, cmd] = loading.Update(msg);
  EXPECT_EQ(after.path, (dir_ / "config").string());
  EXPECT_EQ(after.screen, Screen::kForm);
  EXPECT_EQ(after.FocusedField()->key, "context");
  // The options are back at their defaults, and the form starts over at its first field.
  EXPECT_EQ(after.options.namespace_name, "tessary-users");
  EXPECT_EQ(after.options.duration, "24h");
  EXPECT_EQ(after.options.mode, "none");
  // The optional still holds a list, now empty: the workflow is still issuing, but alice is gone.
  EXPECT_TRUE(after.issue_names->empty());
  // The file names zeta first, but the suggestions are sorted. The input is prefilled with the
  // file's current context, not with the first suggestion.
  EXPECT_THAT(after.suggestions, ElementsAre("alpha", "zeta"));
  EXPECT_EQ(after.input.Value(), "zeta");
  EXPECT_TRUE(cmd);
  EXPECT_THAT(Plain(after.View()), HasSubstr("zeta"));
}

TEST_F(KubeconfigChooserTest, EscReturnsToWhereItWasOpened) {
  Model form = Feed(NewWithLocale("", "en"), term::WindowSize{100, 30});
  form.action = Action::kList;
  (void)form.Focus();
  form.context_name = "lab";
  form = Feed(form, term::SpecialKey('k', term::kModCtrl));
  const Model back = Feed(form, Named("esc"));
  EXPECT_EQ(back.screen, Screen::kForm);
  EXPECT_EQ(back.FocusedField()->key, "context");
  // Opened from the home screen, the same key leads home, so the target is the stored parent and
  // not a fixed screen.
  EXPECT_EQ(Feed(Chooser(Screen::kHome), Named("esc")).screen, Screen::kHome);
}

TEST_F(KubeconfigChooserTest, ALongPathScrollsInsideTheBox) {
  Model m = Feed(NewWithLocale("", "en"), term::WindowSize{50, 20});
  (void)m.OpenKubeconfig(Screen::kHome, Error());
  // The path has 63 characters and the screen 50 columns, so it cannot fit and the input has to
  // scroll.
  m.input.SetValue("/very/long/directory/name/that/goes/on/and/on/and/on/config-END");
  m.input.CursorEnd();
  // The end the cursor is at stays visible; no line is wider than the screen.
  const std::string view = Plain(m.View());
  EXPECT_THAT(view, HasSubstr("config-END"));
  for (const std::string& line : Lines(view)) {
    // Width is measured in terminal cells; the byte length would be too large for the multi-byte
    // characters of the frame.
    EXPECT_LE(term::StringWidth(line), 50) << line;
  }
}

TEST_F(KubeconfigChooserTest, ViewInEnglishAndJapanese) {
  for (const std::string locale : {"en", "ja"}) {
    Model m = Feed(NewWithLocale("", locale), term::WindowSize{100, 30});
    (void)m.OpenKubeconfig(Screen::kHome, Error::New("open \x1b[2Jbad"));
    const std::string view = Plain(m.View());
    EXPECT_THAT(view, HasSubstr(i18n::Text(locale, "kubeconfig.title"))) << locale;
    EXPECT_THAT(view, HasSubstr("~/.kube/config")) << locale;
    // Looks at the raw view, because Plain takes escape sequences out and would hide one that got
    // through. The sequence clears the screen, so text from an error must not carry it to the
    // terminal.
    EXPECT_THAT(m.View(), ::testing::Not(HasSubstr("\x1b[2J"))) << locale;
  }
}

}  // namespace
}  // namespace tessary::tui
