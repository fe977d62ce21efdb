/*
 * Builds and searches chains of immutable nodes; each link shares ownership of its cause, so
 * wrapping copies no earlier link.
 */
#include "core/error.h"

namespace tessary {

ErrorNode::~ErrorNode() = default;

Error Error::New(std::string message, ErrorKind kind) {
  return Error(std::make_shared<const ErrorNode>(std::move(message), kind, nullptr));
}

Error Error::Wrap(std::string message, const Error& cause) {
  return Wrap(std::move(message), cause, cause.Kind());
}

Error Error::Wrap(std::string message, const Error& cause, ErrorKind kind) {
  // An empty cause leaves the link without one, yet the result is still a failure.
  return Error(std::make_shared<const ErrorNode>(std::move(message), kind, cause.node_));
}

const std::string& Error::Message() const {
  static const std::string kEmpty;
  return node_ ? node_->message : kEmpty;
}

bool Error::Is(ErrorKind kind) const {
  for (const ErrorNode* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n->kind == kind) {
      return true;
    }
  }
  return false;
}

bool Error::Is(const Error& target) const {
  if (!target.node_) {
    return !node_;
  }
  for (const ErrorNode* n = node_.get(); n != nullptr; n = n->cause.get()) {
    // Compares addresses, so two errors built apart with equal text and kind do not match.
    if (n == target.node_.get()) {
      return true;
    }
  }
  return false;
}

}  // namespace tessary
