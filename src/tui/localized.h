#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/error.h"
#include "i18n/catalog.h"

namespace tessary::tui {

// One message rendered in each of the six locales, so that a language switch
// can show it again in the new language without recomputing it.
using LocalizedText = std::map<i18n::Locale, std::string>;

// An error that carries its own translations. Its text is the rendering at
// the locale in force when it was made; the UI shows the current locale's
// rendering instead wherever it finds one in an error chain.
struct LocalizedError : ErrorNode {
  LocalizedError(LocalizedText text, i18n::Locale locale, const Error& cause);

  LocalizedText text;
  i18n::Locale locale;
};

// Builds a localizedError as an Error value; Cause() gives `cause`.
[[nodiscard]] Error NewLocalizedError(LocalizedText text, const i18n::Locale& locale, const Error& cause);

// The rendering of `text` at `locale`; empty when it has none.
[[nodiscard]] std::string At(const LocalizedText& text, const i18n::Locale& locale);

}  // namespace tessary::tui
