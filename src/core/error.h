#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tessary {

// What went wrong, for callers that decide by kind rather than by text.
// Kinds mirror the Kubernetes API's error classes plus cancellation.
enum class ErrorKind {
  kUnknown,
  kNotFound,
  kAlreadyExists,
  kConflict,
  kForbidden,
  kUnauthorized,
  kInvalid,
  kTimeout,
  kServerError,
  kCanceled,
  kDeadlineExceeded,
};

class Error;

// One link of an error chain. Subclass it to carry structured data (an API
// Status, a localised text) and build the Error with Error::FromNode.
struct ErrorNode {
  virtual ~ErrorNode();
  ErrorNode(std::string message, ErrorKind kind, std::shared_ptr<const ErrorNode> cause)
      : message(std::move(message)), kind(kind), cause(std::move(cause)) {}
  std::string message;  // the full text, causes included ("context: cause")
  ErrorKind kind;
  std::shared_ptr<const ErrorNode> cause;
};

// An error value: empty means success. Errors are immutable and cheap to copy.
// The text of a wrapping error already contains the text of its cause, the way
// "ensure ServiceAccount: %w" reads; Cause() walks one link down the chain.
class [[nodiscard]] Error {
 public:
  Error() = default;

  static Error New(std::string message, ErrorKind kind = ErrorKind::kUnknown);
  // A new link whose full text is `message` and whose cause is `cause`.
  // The kind is inherited from the cause unless given.
  static Error Wrap(std::string message, const Error& cause);
  static Error Wrap(std::string message, const Error& cause, ErrorKind kind);
  static Error FromNode(std::shared_ptr<const ErrorNode> node) { return Error(std::move(node)); }

  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  // The full text; empty for success.
  const std::string& Message() const;
  // This link's own kind.
  ErrorKind Kind() const { return node_ ? node_->kind : ErrorKind::kUnknown; }
  // The wrapped error, empty when there is none.
  Error Cause() const { return node_ ? Error(node_->cause) : Error(); }

  // True when any link of the chain has this kind.
  bool Is(ErrorKind kind) const;
  // True when any link of the chain is the same error value as `target`.
  bool Is(const Error& target) const;
  // The first link of the chain of dynamic type T, or nullptr.
  template <typename T>
  const T* As() const {
    for (const ErrorNode* n = node_.get(); n != nullptr; n = n->cause.get()) {
      if (const auto* t = dynamic_cast<const T*>(n)) {
        return t;
      }
    }
    return nullptr;
  }

  const std::shared_ptr<const ErrorNode>& Node() const { return node_; }

 private:
  explicit Error(std::shared_ptr<const ErrorNode> node) : node_(std::move(node)) {}
  std::shared_ptr<const ErrorNode> node_;
};

inline bool IsNotFound(const Error& e) { return e.Is(ErrorKind::kNotFound); }
inline bool IsAlreadyExists(const Error& e) { return e.Is(ErrorKind::kAlreadyExists); }
inline bool IsConflict(const Error& e) { return e.Is(ErrorKind::kConflict); }
inline bool IsForbidden(const Error& e) { return e.Is(ErrorKind::kForbidden); }
inline bool IsUnauthorized(const Error& e) { return e.Is(ErrorKind::kUnauthorized); }
inline bool IsInvalid(const Error& e) { return e.Is(ErrorKind::kInvalid); }
inline bool IsCanceled(const Error& e) {
  return e.Is(ErrorKind::kCanceled) || e.Is(ErrorKind::kDeadlineExceeded);
}

}  // namespace tessary
