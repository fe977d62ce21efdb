// Texts that follow a language switch (F2): renderings in all six locales,
// the switch itself, and input errors that carry their translations.
#include <algorithm>

#include "tui/model.h"

namespace tessary::tui {

std::string Model::Text(std::string_view key) const { return i18n::Text(locale, key); }

LocalizedText Model::Localized(const std::function<std::string(const Model&)>& render) const {
  LocalizedText out;
  Model copy = *this;
  for (const i18n::Locale& l : i18n::Locales()) {
    copy.locale = l;
    out[l] = render(copy);
  }
  return out;
}

void Model::ToggleLanguage() {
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
    follow(message, message_locales);
    follow(fetch_error, fetch_error_locales);
    follow(check_result, check_result_locales);
  }
  input.SetPlaceholder(screen == Screen::kKubeconfig ? "~/.kube/config" : Text("input.placeholder"));
  scroll = 0;
  ResizeInput();
}

Error Model::InputError(std::string_view key, const Error& cause) const {
  LocalizedText rendered;
  for (const i18n::Locale& l : i18n::Locales()) {
    // The cause is English: it is the English text, and elsewhere the
    // translated description, which says the same, stands alone.
    if (cause && l == "en") {
      rendered[l] = cause.Message();
    } else {
      rendered[l] = i18n::Text(l, key);
    }
  }
  return NewLocalizedError(std::move(rendered), locale, cause);
}

std::string Model::ErrorDescription(const Error& err) const {
  if (const auto* localizedErr = err.As<LocalizedError>()) {
    return At(localizedErr->text, locale);
  }
  return err.Message();
}

void Model::SetMessage(const std::function<std::string(const Model&)>& render) {
  message_locales = Localized(render);
  message = At(message_locales, locale);
}

void Model::SetErrorMessage(std::string_view key, const Error& err) {
  const std::string k(key);
  SetMessage([k, err](const Model& m) { return m.Text(k, m.ErrorDescription(err)); });
}

void Model::SetPlainMessage(std::string text) {
  message = std::move(text);
  message_locales.clear();
}

void Model::ClearMessage() {
  message.clear();
  message_locales = LocalizedText();
}

void Model::ClearFetchError() {
  fetch_error.clear();
  fetch_error_locales = LocalizedText();
}

}  // namespace tessary::tui
