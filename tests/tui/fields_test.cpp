// The workflow forms: which fields each action asks for, the values they show
// and keep, saving them, step checks and moving on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "i18n/catalog.h"
#include "service/issue/output_path.h"
#include "service/records/duration.h"
#include "support/scoped_env.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using testutil::Feed;
using testutil::Home;
using testutil::Named;
using testutil::Press;
using testutil::Type;

// The form of `action` focused on field `step`, suggestions settled.
Model FormAt(Action action, int step, const std::string& locale = "en") {
  Model m = Home(locale);
  m.action = action;
  // Issuing is set up through StartIssue rather than by the action alone, and this comes before
  // the step is chosen so that `step` below has the last word.
  if (action == Action::kIssue) {
    m.StartIssue();
  }
  // Focus works on the field at `step`, so the step has to be set first. Tests that jump to
  // another field by hand repeat this pair.
  m.step = step;
  (void)m.Focus();
  // The command returned by Focus is dropped here, so no suggestions will arrive to end the
  // loading state. It is ended by hand.
  m.loading = false;
  return m;
}

std::vector<std::string> Keys(const Model& m) {
  std::vector<std::string> out;
  for (const Field& f : m.Fields()) {
    out.push_back(f.key);
  }
  return out;
}

TEST(FieldsTest, EachActionAsksForItsFields) {
  EXPECT_THAT(Keys(FormAt(Action::kList, 0)), ElementsAre("context"));
  EXPECT_THAT(Keys(FormAt(Action::kRevoke, 0)), ElementsAre("context", "namespace", "username"));
  // ElementsAre checks the order too, and a field's place is its step number. The tests below rely
  // on it for issuing: 0 context, 1 namespace, 2 username, 3 duration, 4 server, 5 tls, 6 output.
  EXPECT_THAT(Keys(FormAt(Action::kIssue, 0)),
              ElementsAre("context", "namespace", "username", "duration", "server", "tls", "output"));

  Model grant = Home();
  grant.grant_draft = {"namespace", "", "ClusterRole", "view"};
  grant.action = Action::kGrant;
  EXPECT_THAT(Keys(grant), ElementsAre("grant-scope", "role-namespace", "grant-kind", "clusterrole"));
  // Only the role kind changes, and with it the key of the last field: "clusterrole" becomes
  // "role".
  grant.grant_draft.role_kind = "Role";
  EXPECT_THAT(Keys(grant), ElementsAre("grant-scope", "role-namespace", "grant-kind", "role"));
  // Cluster scope leaves no namespace or kind to ask for, since a cluster-wide binding can only
  // refer to a ClusterRole. Four fields shrink to two.
  grant.grant_draft = {"cluster", "", "ClusterRole", "view"};
  grant.action = Action::kReplace;
  EXPECT_THAT(Keys(grant), ElementsAre("grant-scope", "clusterrole"));
}

TEST(FieldsTest, GoingBackShowsTheSavedValue) {
  Model m = FormAt(Action::kIssue, 1);
  // Empties whatever focusing put into the input, so that the typed text is the whole value.
  m.input.Reset();
  m = Feed(Type(m, "team-a"), Named("enter"));
  ASSERT_EQ(m.step, 2);
  EXPECT_EQ(m.options.namespace_name, "team-a");
  m = Feed(m, Named("esc"));
  EXPECT_EQ(m.step, 1);
  EXPECT_EQ(m.input.Value(), "team-a");
}

TEST(FieldsTest, DefaultOutputFollowsAccountAndCluster) {
  // HOME is pinned so that the default path does not depend on who runs the test.
  const testsupport::ScopedEnv home({{"HOME", "/home/op"}});
  struct Case {
    std::string output;  // before the save; "default" is the default path
    std::string key, text;
    bool cleared;
  };
  // Only an output equal to the default for the old account and cluster is dropped when one of
  // these changes. With alice in lab, saving "bob" clears alice's default path but keeps
  // /tmp/mine.kubeconfig, which the user chose. The duration is no part of the path, so saving it
  // keeps even the default.
  const std::vector<Case> cases = {
      {"", "username", "bob", true},         {"default", "username", "bob", true},
      {"default", "context", "other", true}, {"/tmp/mine.kubeconfig", "username", "bob", false},
      {"default", "duration", "8h", false},
  };
  for (const Case& c : cases) {
    Model m = FormAt(Action::kRevoke, 0);
    m.options.username = "alice";
    m.cluster_name = "lab";
    // Built from the same account and cluster as the model holds, so that Save can recognise the
    // path as the default.
    m.options.output = c.output == "default" ? *service::DefaultOutputPath("alice", "lab") : c.output;
    // The revoke form has no duration field, so this case needs the issue form.
    if (c.key == "duration") {
      m.action = Action::kIssue;
    }
    const std::string before = m.options.output;
    // Save returns an error that tests false on success.
    ASSERT_FALSE(m.Save(c.key, c.text)) << c.key;
    EXPECT_EQ(m.options.output, c.cleared ? "" : before) << c.key << " " << c.output;
  }
}

TEST(FieldsTest, FocusLoadsSuggestionsAndDropsThoseOfAnOlderFocus) {
  Model m = FormAt(Action::kRevoke, 1);
  // Update returns a new model and leaves `m` as it was, so `m.generation` below still belongs to
  // the namespace field while `focused.generation` belongs to the context field.
  auto [focused, cmd] = m.Update(Named("esc"));  // back to context, a new focus
  EXPECT_TRUE(focused.loading);
  EXPECT_TRUE(static_cast<bool>(cmd));
  SuggestionsMsg old;
  old.generation = m.generation;  // answers the namespace field's focus
  old.values = {"stale"};
  Model after = Feed(focused, old);
  EXPECT_TRUE(after.suggestions.empty());
  // A stale answer must not end the wait either, or the field would look settled with no
  // suggestions while its own are still on the way.
  EXPECT_TRUE(after.loading);
  SuggestionsMsg fresh;
  fresh.generation = focused.generation;
  fresh.values = {"lab", "prod"};
  after = Feed(focused, fresh);
  EXPECT_THAT(after.suggestions, ElementsAre("lab", "prod"));
  EXPECT_FALSE(after.loading);
}

// Each check has an id, and only the answer carrying the current id counts. The last member of the
// message is the error; an empty one means that the value was accepted.
TEST(FieldsTest, SecondEnterWhileValidatingStartsNothingAndOldAnswersAreDropped) {
  Model m = FormAt(Action::kRevoke, 1);
  m.input.SetValue("ghost");
  auto [checking, first] = m.Update(Named("enter"));
  ASSERT_TRUE(checking.validating_step);
  EXPECT_TRUE(static_cast<bool>(first));
  const int id = checking.step_validation_id;
  auto [again, second] = checking.Update(Named("enter"));
  // No second command and the same id: a new id here would make the answer to the first check look
  // stale.
  EXPECT_FALSE(static_cast<bool>(second));
  EXPECT_EQ(again.step_validation_id, id);

  // An answer for an older check changes nothing.
  const StepValidatedMsg stale{id - 1, "namespace", "ghost", "", nullptr, Error()};
  EXPECT_EQ(Feed(again, stale).step, 1);
  // Esc and back: the answer to the abandoned check is dropped as well.
  Model moved = Press(again, {"esc"});
  // Esc went from step 1 to step 0. Had the late answer been accepted, the form would have moved
  // forward again.
  EXPECT_EQ(Feed(moved, StepValidatedMsg{id, "namespace", "ghost", "", nullptr, Error()}).step, 0);

  // The current answer moves on; a failing one stays with the cause.
  EXPECT_EQ(Feed(again, StepValidatedMsg{id, "namespace", "ghost", "", nullptr, Error()}).step, 2);
  const Model failed = Feed(again, StepValidatedMsg{id, "namespace", "ghost", "", nullptr,
                                                    Error::New("namespaces \"ghost\" not found")});
  EXPECT_EQ(failed.step, 1);
  EXPECT_THAT(failed.message, HasSubstr("Cannot continue: selection ghost could not be verified"));
  EXPECT_THAT(failed.message, HasSubstr("namespaces \"ghost\" not found"));
}

TEST(FieldsTest, IssuanceNamesSetTheAccountAndTheLastFieldStartsTheBatchCheck) {
  Model m = FormAt(Action::kIssue, 2);
  m.input.SetValue("ann, bob");
  auto [loading, cmd] = m.Update(Named("enter"));
  // The names are split at the comma and the blank after it is dropped. The first one also becomes
  // the single username in the options.
  EXPECT_THAT(*loading.issue_names, ElementsAre("ann", "bob"));
  EXPECT_EQ(loading.options.username, "ann");
  EXPECT_EQ(loading.step, 3);
  // Leaving the username field starts a load, so the model is busy although the step has already
  // advanced.
  EXPECT_TRUE(loading.busy);
  EXPECT_TRUE(static_cast<bool>(cmd));

  const testsupport::ScopedEnv home({{"HOME", "/home/op"}});
  // Stands in for the answer to `cmd`, which the test never runs. The form is then taken straight
  // to the output field, the last of the seven.
  Model last = Feed(loading, IssueAccessLoadedMsg{});
  last.step = 6;
  (void)last.Focus();
  auto [checking, plan] = last.Update(Named("enter"));
  EXPECT_EQ(checking.message, "");
  EXPECT_EQ(checking.screen, Screen::kBatchCheck);
  EXPECT_TRUE(checking.busy);
  EXPECT_TRUE(static_cast<bool>(plan));

  // No names at all.
  Model none = FormAt(Action::kIssue, 2);
  none.input.SetValue("");
  none = Feed(none, Named("enter"));
  EXPECT_EQ(none.step, 2);
  EXPECT_EQ(none.message, "at least one account is required");
  // F2 goes from English to zh-CN and renders the error again. English shows the cause alone,
  // while the other languages put their own description into the validation sentence.
  EXPECT_EQ(Feed(none, Named("f2")).message,
            i18n::Text("zh-CN", "error.validation", i18n::Text("zh-CN", "batch.names_error")));
}

TEST(FieldsTest, InputErrorsAreShownInTheCurrentLanguageAlone) {
  for (const std::string& locale : i18n::Locales()) {
    Model m = FormAt(Action::kIssue, 3, locale);
    m.input.SetValue("5m");
    m = Feed(m, Named("enter"));
    EXPECT_EQ(m.step, 3);
    Expected<std::chrono::seconds> cause = service::ParseDuration("5m");
    ASSERT_FALSE(cause);
    // The parser's message is English, so it serves as it is in English only. Elsewhere it must
    // not show up at all, not even after the translated description.
    if (locale == "en") {
      EXPECT_EQ(m.message, cause.error().Message());
    } else {
      EXPECT_EQ(m.message, i18n::Text(locale, "error.validation", i18n::Text(locale, "error.duration")));
      EXPECT_THAT(m.message, Not(HasSubstr(cause.error().Message()))) << locale;
    }
  }
}

TEST(FieldsTest, ChangingTheContextClearsTheServerSoItIsPrefilledAgain) {
  Model m = FormAt(Action::kIssue, 0);
  m.context_name = "lab";
  m.options.server = "https://lab:6443";
  ASSERT_FALSE(m.Save("context", "prod"));
  EXPECT_EQ(m.options.server, "");
  m.step = 4;
  (void)m.Focus();
  SuggestionsMsg s;
  // Taken after Focus, which starts a new generation; an earlier number would get the answer
  // dropped.
  s.generation = m.generation;
  s.server = "https://prod:6443";
  m = Feed(m, s);
  EXPECT_EQ(m.input.Value(), "https://prod:6443");
}

TEST(FieldsTest, TheTlsFieldTakesOnlyItsChoices) {
  Model m = FormAt(Action::kIssue, 5);
  EXPECT_EQ(m.input.Value(), "embed-ca");
  // Typed characters are ignored here; only the arrow keys change the value.
  m = Type(m, "xyz");
  EXPECT_EQ(m.input.Value(), "embed-ca");
  m = Feed(m, Named("down"));
  EXPECT_EQ(m.input.Value(), "insecure-skip-tls-verify");
  m = Feed(m, Named("enter"));
  // The choice is kept as a flag in the options, not as the text shown in the input.
  EXPECT_TRUE(m.options.insecure);
  EXPECT_EQ(m.step, 6);
}

}  // namespace
}  // namespace tessary::tui
