/*
 * Checks that texts already on screen follow a change of language. The model keeps a rendering per
 * locale next to the text it shows, and F2 moves to the next locale and picks the matching
 * rendering. Texts that have no renderings, or were changed since, keep their wording. Input
 * errors work the same way: they carry their renderings inside the error chain, so the language is
 * chosen when they are shown and not when they are made.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "i18n/catalog.h"
#include "tui/model.h"
#include "tui_test_util.h"

namespace tessary::tui {
namespace {

using testutil::Feed;
using testutil::Named;

// SetMessage keeps the renderings by itself. For the other two texts the caller stores the map and
// then picks the entry of the current locale, in that order.
Model WithLocalizedTexts() {
  Model m = NewWithLocale("", "en");
  m.SetMessage([](const Model& x) { return x.Text("kubeconfig.empty"); });
  m.fetch_error_locales = m.Localized([](const Model& x) { return x.Text("error.suggestions", "boom"); });
  m.fetch_error = At(m.fetch_error_locales, m.locale);
  m.check_result_locales = m.Localized([](const Model& x) { return x.Text("status.allowed"); });
  m.check_result = At(m.check_result_locales, m.locale);
  return m;
}

TEST(ToggleLanguageTest, CyclesThroughSixLocalesAndRerendersTexts) {
  Model m = WithLocalizedTexts();
  // Begins with the locale after English and ends with English, so the sixth press closes the
  // circle.
  const std::vector<std::string> order = {"zh-CN", "zh-TW", "ja", "fr", "de", "en"};
  for (const std::string& want : order) {
    m = Feed(m, Named("f2"));
    EXPECT_EQ(m.locale, want);
    EXPECT_EQ(m.message, i18n::Text(want, "kubeconfig.empty")) << want;
    EXPECT_EQ(m.fetch_error, i18n::Text(want, "error.suggestions", "boom")) << want;
    EXPECT_EQ(m.check_result, i18n::Text(want, "status.allowed")) << want;
    EXPECT_EQ(m.input.Placeholder(), i18n::Text(want, "input.placeholder"));
  }
  EXPECT_EQ(m.message, WithLocalizedTexts().message);
}

TEST(ToggleLanguageTest, TextsWithoutRenderingsKeepTheirWording) {
  Model m = WithLocalizedTexts();
  // Assigned directly, past SetMessage, so the renderings still kept belong to another text and
  // must not overwrite this one.
  m.message = "typed over";  // changed after the localized one was set
  // The reverse of the check result below: here the text is gone but its renderings remain, and
  // the toggle must not bring the old error back.
  m.fetch_error.clear();
  m.check_result_locales.clear();
  m = Feed(m, Named("f2"));
  EXPECT_EQ(m.message, "typed over");
  EXPECT_EQ(m.fetch_error, "");
  EXPECT_EQ(m.check_result, i18n::Text("en", "status.allowed"));

  Model plain = NewWithLocale("", "en");
  plain.SetMessage([](const Model& x) { return x.Text("kubeconfig.empty"); });
  // A plain message replaces the localized one along with its renderings; otherwise F2 would bring
  // "kubeconfig.empty" back.
  plain.SetPlainMessage("server said no");
  plain = Feed(plain, Named("f2"));
  EXPECT_EQ(plain.message, "server said no");
}

TEST(ToggleLanguageTest, ResetsScrollAndUsesPathPlaceholderOnChooser) {
  Model m = NewWithLocale("", "ja");
  m.scroll = 7;
  m.screen = Screen::kKubeconfig;
  m.ToggleLanguage();
  EXPECT_EQ(m.locale, "fr");
  EXPECT_EQ(m.scroll, 0);
  // The chooser's placeholder is an example path, the same in every language.
  EXPECT_EQ(m.input.Placeholder(), "~/.kube/config");

  // A locale outside the list has no successor, so toggling leaves it alone.
  Model odd = NewWithLocale("", "xx");
  odd.ToggleLanguage();
  EXPECT_EQ(odd.locale, "xx");
}

TEST(LocalizedTest, RendersEveryLocaleWithoutChangingTheModel) {
  const Model m = NewWithLocale("", "de");
  // The function sees a model whose `locale` is the one being rendered, as the prefix proves,
  // while `m` itself stays German.
  const LocalizedText t = m.Localized([](const Model& x) { return x.locale + ":" + x.Text("key.quit"); });
  ASSERT_EQ(t.size(), 6u);
  for (const std::string& l : i18n::Locales()) {
    EXPECT_EQ(At(t, l), l + ":" + i18n::Text(l, "key.quit"));
  }
  EXPECT_EQ(m.locale, "de");
}

// The cause is English; in the other locales the translated description
// stands alone instead of being followed by it.
TEST(InputErrorTest, CauseAloneInEnglishTranslationAloneElsewhere) {
  Model m = NewWithLocale("", "zh-CN");
  const Error cause = Error::New("time: invalid duration \"5x\"");
  const Error err = m.InputError("error.duration", cause);
  const auto* node = err.As<LocalizedError>();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(At(node->text, "en"), cause.Message());
  for (const char* l : {"zh-CN", "zh-TW", "ja", "fr", "de"}) {
    EXPECT_EQ(At(node->text, l), i18n::Text(l, "error.duration")) << l;
  }
  // The error's own text is the locale it was made in; its cause unwraps.
  EXPECT_EQ(err.Message(), At(node->text, "zh-CN"));
  EXPECT_TRUE(err.Cause().Is(cause));
  // Shown in whatever locale is current when rendered, also when wrapped.
  m.locale = "en";
  // The description is found through the wrapping, and the "save: " prefix is not shown.
  EXPECT_EQ(m.ErrorDescription(Errorf("save: %w", err)), cause.Message());
  m.locale = "fr";
  EXPECT_EQ(m.ValidationDescription(err),
            i18n::Text("fr", "error.validation", i18n::Text("fr", "error.duration")));
}

TEST(InputErrorTest, WithoutCauseEveryLocaleHasTheKeyText) {
  const Model m = NewWithLocale("", "en");
  const Error err = m.InputError("error.tls");
  const auto* node = err.As<LocalizedError>();
  ASSERT_NE(node, nullptr);
  for (const std::string& l : i18n::Locales()) {
    EXPECT_EQ(At(node->text, l), i18n::Text(l, "error.tls"));
  }
  EXPECT_FALSE(err.Cause());
  // An error without renderings in its chain is shown with its own text.
  EXPECT_EQ(m.ErrorDescription(Error::New("plain")), "plain");
}

}  // namespace
}  // namespace tessary::tui
