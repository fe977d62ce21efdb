// Texts that follow a language switch (F2): renderings in all six locales,
// the switch itself, and input errors that carry their translations.
#include <algorithm>

#include "tui/model.h"

namespace tessary::tui {

std::string Model::text(std::string_view key) const { return i18n::Text(locale, key); }

LocalizedText Model::localized(const std::function<std::string(const Model&)>& render) const {
  LocalizedText out;
  Model copy = *this;
  for (const i18n::Locale& l : i18n::Locales()) {
    copy.locale = l;
    out[l] = render(copy);
  }
  return out;
}

void Model::toggleLanguage() {
  const std::vector<i18n::Locale>& all = i18n::Locales();
  auto it = std::find(all.begin(), all.end(), locale);
  if (it != all.end()) {
    const i18n::Locale previous = locale;
    locale = (std::next(it) == all.end()) ? all.front() : *std::next(it);
    // A text set without renderings, or changed since, no longer matches the
    // previous rendering and keeps its wording.
    const auto follow = [&](std::string& shown, const LocalizedText& renderings) {
      auto old = renderings.find(previous);
      if (old != renderings.end() && shown == old->second) {
        shown = At(renderings, locale);
      }
    };
    follow(message, messageLocales);
    follow(fetchError, fetchErrorLocales);
    follow(checkResult, checkResultLocales);
  }
  input.SetPlaceholder(screen == Screen::Kubeconfig ? "~/.kube/config" : text("input.placeholder"));
  scroll = 0;
  resizeInput();
}

Error Model::inputError(std::string_view key, const Error& cause) const {
  LocalizedText rendered;
  for (const i18n::Locale& l : i18n::Locales()) {
    if (!cause) {
      rendered[l] = i18n::Text(l, key);
    } else if (l == "en") {
      rendered[l] = cause.Message();
    } else {
      // The cause is English; the translated description says the same and
      // stands alone.
      rendered[l] = i18n::Text(l, key);
    }
  }
  return NewLocalizedError(std::move(rendered), locale, cause);
}

std::string Model::errorDescription(const Error& err) const {
  if (const auto* localizedErr = err.As<LocalizedError>()) {
    return At(localizedErr->text, locale);
  }
  return err.Message();
}

void Model::setMessage(const std::function<std::string(const Model&)>& render) {
  messageLocales = localized(render);
  message = At(messageLocales, locale);
}

void Model::setErrorMessage(std::string_view key, const Error& err) {
  const std::string k(key);
  setMessage([k, err](const Model& m) { return m.text(k, m.errorDescription(err)); });
}

void Model::setPlainMessage(std::string text) {
  message = std::move(text);
  messageLocales.clear();
}

void Model::clearMessage() {
  message.clear();
  messageLocales = LocalizedText();
}

void Model::clearFetchError() {
  fetchError.clear();
  fetchErrorLocales = LocalizedText();
}

}  // namespace tessary::tui
