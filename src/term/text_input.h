#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "term/cmd.h"
#include "term/style.h"

namespace tessary::term {

// A single-line text field: a prompt, the text with a cursor, and a
// placeholder while empty. Text is measured in grapheme clusters (the
// cursor moves over "é" or "👨‍👩‍👧" in one step) and shown in cells: when it
// is wider than Width, the visible part scrolls sideways to keep the cursor
// in view. Control characters and escape sequences never get in: typed and
// pasted text and SetValue all pass through Sanitize (a pasted line break or
// tab becomes a blank). At most CharLimit code points are kept (4096 unless
// changed); what does not fit is left out.
//
// Keys while focused: characters and Space insert; Left/Ctrl+B and
// Right/Ctrl+F move; Alt+Left/Ctrl+Left/Alt+B and Alt+Right/Ctrl+Right/Alt+F
// move by words; Home/Ctrl+A and End/Ctrl+E go to the ends; Backspace and
// Delete/Ctrl+D delete a character; Ctrl+W/Alt+Backspace and Alt+D/Alt+Delete
// delete a word; Ctrl+U deletes before and Ctrl+K after the cursor.
class TextInput {
 public:
  static constexpr int kDefaultCharLimit = 4096;

  TextInput() = default;

  [[nodiscard]] const std::string& Value() const { return value_; }
  // Replaces the text (sanitized and limited) and puts the cursor at its end.
  void SetValue(std::string_view text);
  void Reset() { SetValue(""); }

  // The cursor as a count of grapheme clusters before it.
  [[nodiscard]] int Position() const { return cursor_; }
  // Moves the cursor, kept within 0 … the number of clusters.
  void SetCursor(int position);
  void CursorStart() { SetCursor(0); }
  void CursorEnd() { SetCursor(static_cast<int>(starts_.size())); }

  void SetPrompt(std::string prompt) { prompt_ = std::move(prompt); }
  [[nodiscard]] const std::string& Prompt() const { return prompt_; }
  void SetPlaceholder(std::string_view placeholder);
  [[nodiscard]] const std::string& Placeholder() const { return placeholder_; }
  // Cells for the text, the prompt not counted; 0 shows all of it.
  void SetWidth(int cells);
  [[nodiscard]] int Width() const { return width_; }
  // Code points kept at most; 0 for no limit. Longer text is cut.
  void SetCharLimit(int limit);
  [[nodiscard]] int CharLimit() const { return char_limit_; }

  void SetPromptStyle(Style style) { prompt_style_ = std::move(style); }
  void SetTextStyle(Style style) { text_style_ = std::move(style); }
  void SetPlaceholderStyle(Style style) { placeholder_style_ = std::move(style); }
  // The cell under the cursor; reverse video unless changed.
  void SetCursorStyle(Style style) { cursor_style_ = std::move(style); }

  // A focused input takes keys and shows its cursor; new inputs are focused.
  void Focus() { focused_ = true; }
  void Blur() { focused_ = false; }
  [[nodiscard]] bool Focused() const { return focused_; }

  // Handles a Key or Paste while focused; other messages are ignored. The
  // cursor does not blink, so no command is ever returned.
  [[nodiscard]] Cmd Update(const Msg& msg);

  // The prompt and the visible part of the text with the cursor, exactly
  // Width cells wide after the prompt when a width is set.
  [[nodiscard]] std::string View() const;

 private:
  void Insert(std::string_view text);
  void Erase(int from, int to);
  void Rebuild(std::size_t cursor_byte);
  void Scroll();
  [[nodiscard]] std::size_t ByteAt(int cluster) const;
  [[nodiscard]] int Cells(int from, int to) const;
  [[nodiscard]] int WordLeft() const;
  [[nodiscard]] int WordRight() const;
  [[nodiscard]] bool IsSpaceAt(int cluster) const;

  std::string value_;
  std::vector<std::size_t> starts_;  // byte offset of each cluster
  std::vector<int> widths_;          // cells of each cluster
  int cursor_ = 0;
  int offset_ = 0;  // first visible cluster
  std::string prompt_;
  std::string placeholder_;
  int width_ = 0;
  int char_limit_ = kDefaultCharLimit;
  bool focused_ = true;
  Style prompt_style_;
  Style text_style_;
  Style placeholder_style_;
  Style cursor_style_ = Style().Reverse();
};

}  // namespace tessary::term
