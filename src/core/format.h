#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/error.h"

namespace tessary {

// One argument of Sprintf/Errorf: a text, a whole number or an error.
class FormatArg {
 public:
  enum class Type { kText, kInt, kError };

  FormatArg(std::string_view text) : type_(Type::kText), text_(text) {}    // NOLINT
  FormatArg(const std::string& text) : type_(Type::kText), text_(text) {}  // NOLINT
  FormatArg(const char* text) : type_(Type::kText), text_(text) {}         // NOLINT
  template <typename I, typename = std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                                                    !std::is_same_v<I, char>>>
  FormatArg(I value) : type_(Type::kInt), int_(static_cast<std::int64_t>(value)) {}  // NOLINT
  FormatArg(const Error& error) : type_(Type::kError), error_(&error) {}             // NOLINT

  Type type() const { return type_; }
  std::string_view text() const { return text_; }
  std::int64_t integer() const { return int_; }
  const Error& error() const { return *error_; }

 private:
  Type type_;
  std::string_view text_;
  std::int64_t int_ = 0;
  const Error* error_ = nullptr;
};

// Formats with the verbs the system's messages use: %s and %v (as is; an
// error's full text), %q (Quote), %d (decimal), %w (an error's full text) and
// %%. A missing argument renders as %!v(MISSING), a surplus one is ignored.
std::string SprintfArgs(std::string_view format, std::initializer_list<FormatArg> args);

template <typename... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return SprintfArgs(format, {FormatArg(args)...});
}

// An error with the formatted text. The first %w argument becomes its cause,
// so predicates and As<T>() see through it; its kind is inherited.
Error ErrorfArgs(std::string_view format, std::initializer_list<FormatArg> args);

template <typename... Args>
Error Errorf(std::string_view format, const Args&... args) {
  return ErrorfArgs(format, {FormatArg(args)...});
}

// A double-quoted literal with backslash escapes: \" \\ \a \b \f \n \r \t \v,
// other controls and invalid UTF-8 bytes as \xHH, other non-printable
// characters as \uHHHH or \UHHHHHHHH; printable characters as they are.
std::string Quote(std::string_view text);

}  // namespace tessary
