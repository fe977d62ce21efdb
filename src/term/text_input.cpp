/*
 * Edits one line of text and draws the part of it that fits. The value is held as UTF-8 bytes,
 * with two parallel arrays giving the start byte and cell width of each grapheme cluster; the
 * cursor and scroll offset count clusters, not bytes. Key presses and pastes reach the bytes
 * through Insert and Erase, and each change must be followed by Rebuild, which remakes the arrays,
 * places the cursor and scrolls. View only reads this state.
 */
#include "term/text_input.h"

#include <algorithm>

#include "term/events.h"
#include "term/key.h"
#include "term/sanitize.h"
#include "term/truncate.h"
#include "term/width.h"

namespace tessary::term {
namespace {

int CodePoints(std::string_view text) {
  int n = 0;
  for (const char c : text) {
    // Bytes of the form 10xxxxxx continue a character, so counting the others counts code points:
    // "é" is C3 A9 and counts as 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++n;
    }
  }
  return n;
}

// The first `limit` code points of text.
std::string_view FirstCodePoints(std::string_view text, int limit) {
  int n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Stops only where a new code point begins, so no character is split: limit 1 on "éa" cuts
      // at byte 2.
      if (n == limit) {
        return text.substr(0, i);
      }
      ++n;
    }
  }
  return text;
}

// A pasted text on one line: each line break or tab becomes a blank.
std::string OneLine(std::string_view text) {
  // Breaks and tabs must survive this pass to become blanks. Insert would drop them, turning
  // "a\nb" into "ab" instead of "a b".
  std::string out = Sanitize(text, SanitizeKeep::kLineBreaksAndTabs, SanitizeInvisible::kKeep);
  std::replace(out.begin(), out.end(), '\n', ' ');
  std::replace(out.begin(), out.end(), '\t', ' ');
  return out;
}

bool Is(const Key& key, std::initializer_list<const char*> names) {
  const std::string name = key.String();
  for (const char* n : names) {
    if (name == n) {
      return true;
    }
  }
  return false;
}

}  // namespace

void TextInput::SetValue(std::string_view text) {
  value_.clear();
  // Empties the cluster arrays to match the value before Insert uses them; an old start byte would
  // lie beyond the end of the empty string.
  Rebuild(0);
  Insert(text);
  CursorEnd();
}

void TextInput::SetCursor(int position) {
  // The number of clusters is itself a valid position, after the last one. Callers rely on the
  // clamp when they step past either end.
  cursor_ = std::clamp(position, 0, static_cast<int>(starts_.size()));
  Scroll();
}

void TextInput::SetPlaceholder(std::string_view placeholder) { placeholder_ = Sanitize(placeholder); }

void TextInput::SetWidth(int cells) {
  width_ = std::max(cells, 0);
  Scroll();
}

void TextInput::SetCharLimit(int limit) {
  char_limit_ = std::max(limit, 0);
  if (char_limit_ > 0 && CodePoints(value_) > char_limit_) {
    // Rebuild(0) moves the cursor to the start, so its place is kept here and then clamped to the
    // shortened text.
    const int cursor = cursor_;
    value_ = std::string(FirstCodePoints(value_, char_limit_));
    Rebuild(0);
    SetCursor(cursor);
  }
}

Cmd TextInput::Update(const Msg& msg) {
  if (!focused_) {
    return {};
  }
  if (const auto* paste = std::any_cast<Paste>(&msg)) {
    Insert(OneLine(paste->text));
    return {};
  }
  const auto* key = std::any_cast<Key>(&msg);
  if (key == nullptr) {
    return {};
  }
  const int end = static_cast<int>(starts_.size());
  // Tested first, so a key that carries text types it; with Ctrl or Alt held it falls through to
  // the commands below.
  if (!key->text.empty() && (key->mods & (kModCtrl | kModAlt)) == 0) {
    Insert(key->text);
  } else if (Is(*key, {"backspace", "ctrl+h"})) {
    // At the start of the text this asks for -1 to 0, which Erase clamps to an empty range.
    Erase(cursor_ - 1, cursor_);
  } else if (Is(*key, {"delete", "ctrl+d"})) {
    Erase(cursor_, cursor_ + 1);
  } else if (Is(*key, {"left", "ctrl+b"})) {
    SetCursor(cursor_ - 1);
  } else if (Is(*key, {"right", "ctrl+f"})) {
    SetCursor(cursor_ + 1);
  } else if (Is(*key, {"alt+left", "ctrl+left", "alt+b"})) {
    SetCursor(WordLeft());
  } else if (Is(*key, {"alt+right", "ctrl+right", "alt+f"})) {
    SetCursor(WordRight());
  } else if (Is(*key, {"home", "ctrl+a"})) {
    SetCursor(0);
  } else if (Is(*key, {"end", "ctrl+e"})) {
    SetCursor(end);
  } else if (Is(*key, {"ctrl+w", "alt+backspace"})) {
    Erase(WordLeft(), cursor_);
  } else if (Is(*key, {"alt+d", "alt+delete"})) {
    Erase(cursor_, WordRight());
  } else if (Is(*key, {"ctrl+u"})) {
    Erase(0, cursor_);
  } else if (Is(*key, {"ctrl+k"})) {
    Erase(cursor_, end);
  }
  return {};
}

void TextInput::Insert(std::string_view text) {
  // Typed text is the user's value: an emoji typed one character at a time
  // keeps its joiners.
  std::string clean = Sanitize(text, SanitizeKeep::kNothing, SanitizeInvisible::kKeep);
  if (char_limit_ > 0) {
    // The limit counts code points, not clusters: with limit 10 and 8 in use, a paste of 5 keeps
    // its first 2.
    const int room = std::max(char_limit_ - CodePoints(value_), 0);
    clean = std::string(FirstCodePoints(clean, room));
  }
  if (clean.empty()) {
    return;
  }
  // Read before the value changes, because the start bytes describe the old text.
  const std::size_t at = ByteAt(cursor_);
  value_.insert(at, clean);
  Rebuild(at + clean.size());
}

void TextInput::Erase(int from, int to) {
  from = std::clamp(from, 0, static_cast<int>(starts_.size()));
  to = std::clamp(to, 0, static_cast<int>(starts_.size()));
  if (from >= to) {
    return;
  }
  const std::size_t begin = ByteAt(from);
  value_.erase(begin, ByteAt(to) - begin);
  Rebuild(begin);
}

// Puts the cursor at the first cluster that starts at or after cursor_byte, or at the end if there
// is none. An edit can join neighbours: typing "e" before a lone combining accent and "b" gives
// byte 1, inside the new cluster, so the cursor goes to "b" at byte 3.
void TextInput::Rebuild(std::size_t cursor_byte) {
  starts_.clear();
  widths_.clear();
  GraphemeIterator it(value_);
  std::string_view cluster;
  std::size_t pos = 0;
  cursor_ = -1;
  while (it.Next(&cluster)) {
    if (cursor_ < 0 && pos >= cursor_byte) {
      cursor_ = static_cast<int>(starts_.size());
    }
    starts_.push_back(pos);
    widths_.push_back(ClusterWidth(cluster));
    pos += cluster.size();
  }
  if (cursor_ < 0) {
    cursor_ = static_cast<int>(starts_.size());
  }
  Scroll();
}

// Any index past the last cluster gives the end of the value, so a range up to the end needs no
// special case. The index must not be negative.
std::size_t TextInput::ByteAt(int cluster) const {
  return cluster < static_cast<int>(starts_.size()) ? starts_[static_cast<std::size_t>(cluster)]
                                                    : value_.size();
}

int TextInput::Cells(int from, int to) const {
  int cells = 0;
  for (int i = from; i < to; ++i) {
    cells += widths_[static_cast<std::size_t>(i)];
  }
  return cells;
}

bool TextInput::IsSpaceAt(int cluster) const { return value_[ByteAt(cluster)] == ' '; }

// Skips blanks first, then the word before them: from the end of "foo bar  " it goes from 9 to 7,
// then to 4.
int TextInput::WordLeft() const {
  int i = cursor_;
  while (i > 0 && IsSpaceAt(i - 1)) {
    --i;
  }
  while (i > 0 && !IsSpaceAt(i - 1)) {
    --i;
  }
  return i;
}

// The mirror of WordLeft, stopping after the word: in "foo bar" it goes from 3 to 7.
int TextInput::WordRight() const {
  const int end = static_cast<int>(starts_.size());
  int i = cursor_;
  while (i < end && IsSpaceAt(i)) {
    ++i;
  }
  while (i < end && !IsSpaceAt(i)) {
    ++i;
  }
  return i;
}

void TextInput::Scroll() {
  const int end = static_cast<int>(starts_.size());
  // A deletion may have left the offset beyond the last cluster.
  offset_ = std::clamp(offset_, 0, end);
  if (width_ <= 0) {
    offset_ = 0;
    return;
  }
  const int cursor_cells = cursor_ < end ? std::max(widths_[static_cast<std::size_t>(cursor_)], 1) : 1;
  if (cursor_ < offset_) {
    offset_ = cursor_;
  }
  // Moves the window right until the cursor cell fits. With width 5 and the cursor after "abcdef",
  // offset 2 shows four letters and the cursor. It stops at the cursor even if that cluster alone
  // is too wide.
  while (offset_ < cursor_ && Cells(offset_, cursor_) + cursor_cells > width_) {
    ++offset_;
  }
  // Use room freed on the right (after deletions) to show more on the left.
  const int tail = cursor_ == end ? 1 : 0;
  // After a backspace in that example, "bcde" and the end cursor need 5 cells, so the offset drops
  // from 2 to 1.
  while (offset_ > 0 && Cells(offset_ - 1, end) + tail <= width_) {
    --offset_;
  }
}

std::string TextInput::View() const {
  std::string out = prompt_style_.Render(prompt_);
  // The width covers text, cursor and fill but not the prompt, which is added on top; -1 stands
  // for no limit.
  const int limit = width_ > 0 ? width_ : -1;
  int used = 0;
  if (value_.empty() && !placeholder_.empty()) {
    std::string shown = limit > 0 ? CutCells(placeholder_, 0, limit) : placeholder_;
    if (focused_) {
      // With focus, the cursor sits on the placeholder's first cluster, so it takes no extra cell.
      GraphemeIterator it(shown);
      std::string_view first;
      if (it.Next(&first)) {
        out += cursor_style_.Render(first);
        out += placeholder_style_.Render(std::string_view(shown).substr(first.size()));
      }
    } else {
      out += placeholder_style_.Render(shown);
    }
    used = StringWidth(shown);
  } else {
    const int end = static_cast<int>(starts_.size());
    auto text = [&](int from, int to) {
      return std::string_view(value_).substr(ByteAt(from), ByteAt(to) - ByteAt(from));
    };
    // Clusters before the cursor, the cursor cell, then what still fits.
    used = Cells(offset_, cursor_);
    out += text_style_.Render(text(offset_, cursor_));
    const int cursor_cells = cursor_ < end ? widths_[static_cast<std::size_t>(cursor_)] : 1;
    // A two-cell cluster under the cursor in a window of width 1 is left out, and the fill at the
    // end takes its place.
    if (limit < 0 || used + cursor_cells <= limit) {
      const std::string_view under = cursor_ < end ? text(cursor_, cursor_ + 1) : std::string_view(" ");
      if (focused_) {
        out += cursor_style_.Render(under);
      } else {
        out += text_style_.Render(under);
      }
      used += cursor_cells;
      int last = std::min(cursor_ + 1, end);
      // Stops at the first cluster that does not fit: with 4 of 5 cells used, a two-cell one is
      // left out and the last cell becomes a blank.
      while (last < end && (limit < 0 || used + widths_[static_cast<std::size_t>(last)] <= limit)) {
        used += widths_[static_cast<std::size_t>(last)];
        ++last;
      }
      out += text_style_.Render(text(std::min(cursor_ + 1, end), last));
    }
  }
  if (limit > 0 && used < limit) {
    out.append(static_cast<std::size_t>(limit - used), ' ');
  }
  return out;
}

}  // namespace tessary::term
