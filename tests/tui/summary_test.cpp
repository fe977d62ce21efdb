// The review before an account is deleted, reached from the delete form or
// the account list.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "i18n/catalog.h"
#include "term/width.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testutil::Feed;
using testutil::Lines;
using testutil::Named;
using testutil::Plain;

// Step 2 is the username field, the last one of the delete form. It is set although the summary is
// shown, since Esc uses it to find the way back.
Model Deleting(const std::string& locale) {
  Model m = Feed(NewWithLocale("/k/config", locale), term::WindowSize{100, 40});
  m.action = Action::kRevoke;
  m.options.namespace_name = "team";
  m.options.username = "alice";
  m.step = 2;
  m.screen = Screen::kSummary;
  return m;
}

TEST(DeletionReviewTest, IdentityEffectsAndTheDangerousAction) {
  for (const std::string locale : {"en", "ja"}) {
    Model m = Deleting(locale);
    m.revoke_uid = "uid-1";
    const auto [w, h] = m.ContentSize();
    // The view is built for the width the frame leaves, the same width the lines are measured
    // against below.
    const std::string view = Plain(m.SummaryView(w).Text());
    EXPECT_THAT(view, HasSubstr(i18n::Text(locale, "summary.delete_title"))) << locale;
    // This is the name under which Kubernetes knows a service account: namespace first, then
    // account.
    EXPECT_THAT(view, HasSubstr("system:serviceaccount:team:alice")) << locale;
    EXPECT_THAT(view, HasSubstr("uid-1")) << locale;
    if (locale == "en") {
      // Japanese sentences wrap at any character, so only English is whole.
      EXPECT_THAT(view, HasSubstr(i18n::Text(locale, "summary.delete_bindings")));
    }
    EXPECT_THAT(view, HasSubstr("[ Enter ] " + i18n::Text(locale, "inline.delete"))) << locale;
    EXPECT_THAT(view, HasSubstr(i18n::Text(locale, "context.short"))) << locale;
    for (const std::string& line : Lines(m.SummaryView(w).Text())) {
      EXPECT_LE(term::StringWidth(line), w) << locale;
    }
  }
}

TEST(DeletionReviewTest, EscFromTheFormReturnsToTheLastField) {
  Model m = Deleting("en");
  // The context name comes from outside the program and here contains the sequence that erases the
  // screen. The check reads the text before Plain could strip it.
  m.context_name = "lab\x1b[2J";
  EXPECT_THAT(m.SummaryView(94).Text(), Not(HasSubstr("\x1b[2J")));
  // Because step still points at the username, Esc lands there and not on the first field.
  const Model back = Feed(m, Named("esc"));
  EXPECT_EQ(back.screen, Screen::kForm);
  EXPECT_EQ(back.FocusedField()->key, "username");
}

}  // namespace
}  // namespace tessary::tui
