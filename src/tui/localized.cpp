/*
 * Looks up renderings by locale and builds errors that carry all of them, with the message fixed
 * to the locale given at creation.
 */
#include "tui/localized.h"

#include <utility>

namespace tessary::tui {

std::string At(const LocalizedText& text, const i18n::Locale& locale) {
  auto it = text.find(locale);
  return it == text.end() ? std::string() : it->second;
}

// The base is initialised before the members, so At reads `text` before it is moved from. Without
// a cause the kind is kInvalid.
LocalizedError::LocalizedError(LocalizedText text, i18n::Locale locale, const Error& cause)
    : ErrorNode(At(text, locale), cause ? cause.Kind() : ErrorKind::kInvalid, cause.Node()),
      text(std::move(text)),
      locale(std::move(locale)) {}

Error NewLocalizedError(LocalizedText text, const i18n::Locale& locale, const Error& cause) {
  return Error::FromNode(std::make_shared<LocalizedError>(std::move(text), locale, cause));
}

}  // namespace tessary::tui
