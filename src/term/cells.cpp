/*
 * Splits text lazily into cells, alternating between escape sequences and the escape-free runs
 * between them, which a grapheme iterator divides.
 */
#include "term/cells.h"

#include "term/ansi.h"

namespace tessary::term {

bool CellIterator::Next(Cell* cell) {
  while (true) {
    if (run_) {
      std::string_view cluster;
      if (run_->Next(&cluster)) {
        *cell = {cluster, ClusterWidth(cluster), false};
        return true;
      }
      run_.reset();
    }
    if (pos_ >= text_.size()) {
      return false;
    }
    if (text_[pos_] == kEsc) {
      const EscapeSpan esc = ScanEscape(text_, pos_);
      *cell = {text_.substr(pos_, esc.length), 0, true};
      pos_ += esc.length;
      return true;
    }
    std::size_t end = text_.find(kEsc, pos_);
    if (end == std::string_view::npos) {
      end = text_.size();
    }
    run_.emplace(text_.substr(pos_, end - pos_));
    // Skips the whole run at once; run_ is drained before pos_ is looked at again.
    pos_ = end;
  }
}

}  // namespace tessary::term
