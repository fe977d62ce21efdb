/*
 * Walks text boundaries with pooled ICU iterators. A cursor takes an iterator in its constructor,
 * points it at the text, answers Following calls and puts the iterator back in its destructor. A
 * null it_ marks that ICU failed at some step, and Following then moves by single code points.
 */
#include "term/break_cursor.h"

#include <unicode/locid.h>

#include <vector>

#include "term/utf8.h"

namespace tessary::term::detail {
namespace {

using Pool = std::vector<std::unique_ptr<icu::BreakIterator>>;

// Being thread_local, the pools need no lock; a cursor destroyed on another thread hands its
// iterator to that thread's pool.
Pool& PoolFor(BreakKind kind) {
  thread_local Pool graphemes;
  thread_local Pool lines;
  return kind == BreakKind::kGrapheme ? graphemes : lines;
}

std::unique_ptr<icu::BreakIterator> Borrow(BreakKind kind) {
  Pool& pool = PoolFor(kind);
  if (!pool.empty()) {
    auto it = std::move(pool.back());
    pool.pop_back();
    return it;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      kind == BreakKind::kGrapheme
          ? icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)
          : icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status)) {
    return nullptr;
  }
  return it;
}

}  // namespace

BreakCursor::BreakCursor(BreakKind kind, std::string_view text)
    : kind_(kind), text_(text), it_(Borrow(kind)) {
  if (!it_) {
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  utext_openUTF8(&utext_, text.data(), static_cast<int64_t>(text.size()), &status);
  if (U_SUCCESS(status)) {
    it_->setText(&utext_, status);
  }
  // The iterator goes back to the pool, and the move leaves it_ null, which selects the fallback
  // in Following and skips the detaching in the destructor.
  if (U_FAILURE(status)) {
    PoolFor(kind_).push_back(std::move(it_));
  }
}

BreakCursor::~BreakCursor() {
  if (it_) {
    // Detach the iterator from our text before it goes back to the pool.
    UErrorCode status = U_ZERO_ERROR;
    UText empty = UTEXT_INITIALIZER;
    utext_openUTF8(&empty, "", 0, &status);
    it_->setText(&empty, status);
    utext_close(&empty);
    PoolFor(kind_).push_back(std::move(it_));
  }
  // Runs on the fallback path too; closing a UText that was only initialised does nothing.
  utext_close(&utext_);
}

std::size_t BreakCursor::Following(std::size_t pos) {
  if (pos >= text_.size()) {
    return text_.size();
  }
  if (!it_) {
    return pos + DecodeUtf8(text_, pos).length;
  }
  const int32_t next = it_->following(static_cast<int32_t>(pos));
  if (next == icu::BreakIterator::DONE || static_cast<std::size_t>(next) > text_.size()) {
    return text_.size();
  }
  return static_cast<std::size_t>(next);
}

}  // namespace tessary::term::detail
