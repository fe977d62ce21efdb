#pragma once

#include <cassert>
#include <optional>
#include <utility>

#include "core/error.h"

namespace tessary {

// A value or an error, never both. Like cpp-httplib's Result: test it with
// operator bool, reach the value with * and ->, the failure with error().
template <typename T>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : value_(std::move(value)) {}     // NOLINT(google-explicit-constructor)
  Expected(Error error) : error_(std::move(error)) {  // NOLINT(google-explicit-constructor)
    assert(error_ && "a failed Expected needs an error");
  }

  explicit operator bool() const { return !error_; }
  bool ok() const { return !error_; }
  const Error& error() const { return error_; }

  T& value() & { return *value_; }
  const T& value() const& { return *value_; }
  T&& value() && { return std::move(*value_); }
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Error error_;
};

}  // namespace tessary
