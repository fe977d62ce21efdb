/*
 * Draws text as a styled rectangular block of terminal cells. The setters change a copy, and
 * Render does the work: it normalizes and wraps the text, measures each line, fills lines to a
 * common width, then adds padding, border and margin in that order. Each layer relies on the rows
 * below it being equally wide, so widths are measured before any styling is added. Every coloured
 * piece closes with its own reset, which lets pieces be joined without one leaking into the next.
 */
#include "term/style.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "term/ansi.h"
#include "term/cells.h"
#include "term/truncate.h"
#include "term/width.h"
#include "term/wrap.h"

namespace tessary::term {
namespace {

// Adds one 24-bit colour to a list of SGR codes; layer "38" is the foreground and "48" the
// background. With "1" already in the list, a red foreground gives "1;38;2;255;0;0". An unset
// colour adds nothing, so the list can stay empty.
void AppendColor(std::string& codes, const char* layer, const Color& c) {
  if (!c.IsSet()) {
    return;
  }
  if (!codes.empty()) {
    codes.push_back(';');
  }
  codes.append(layer);
  codes.append(";2;");
  codes.append(std::to_string(c.R()));
  codes.push_back(';');
  codes.append(std::to_string(c.G()));
  codes.push_back(';');
  codes.append(std::to_string(c.B()));
}

// No codes must give no sequence at all, because "\x1b[m" without parameters is itself a reset.
std::string Sgr(const std::string& codes) { return codes.empty() ? "" : "\x1b[" + codes + "m"; }

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  detail::ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// Carriage returns go; tabs become four blanks.
std::string Normalize(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\r') {
      continue;
    }
    // Always four, whatever the column, and done before wrapping and measuring: a raw tab would
    // move the cursor by an amount the widths do not know.
    if (c == '\t') {
      out.append(4, ' ');
      continue;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

Style Style::Foreground(Color color) const {
  Style s = *this;
  s.fg_ = color;
  return s;
}
Style Style::Background(Color color) const {
  Style s = *this;
  s.bg_ = color;
  return s;
}
Style Style::Bold(bool on) const {
  Style s = *this;
  s.bold_ = on;
  return s;
}
Style Style::Faint(bool on) const {
  Style s = *this;
  s.faint_ = on;
  return s;
}
Style Style::Italic(bool on) const {
  Style s = *this;
  s.italic_ = on;
  return s;
}
Style Style::Underline(bool on) const {
  Style s = *this;
  s.underline_ = on;
  return s;
}
Style Style::Reverse(bool on) const {
  Style s = *this;
  s.reverse_ = on;
  return s;
}
Style Style::Padding(int top, int right, int bottom, int left) const {
  Style s = *this;
  // Negative values become 0 because Render turns these numbers into row counts and string
  // lengths; a negative length cast to size_t would be huge.
  s.padding_ = {std::max(top, 0), std::max(right, 0), std::max(bottom, 0), std::max(left, 0)};
  return s;
}
Style Style::Margin(int top, int right, int bottom, int left) const {
  Style s = *this;
  s.margin_ = {std::max(top, 0), std::max(right, 0), std::max(bottom, 0), std::max(left, 0)};
  return s;
}
Style Style::Width(int cells) const {
  Style s = *this;
  s.width_ = std::max(cells, 0);
  return s;
}
Style Style::Height(int lines) const {
  Style s = *this;
  s.height_ = std::max(lines, 0);
  return s;
}
Style Style::MaxWidth(int cells) const {
  Style s = *this;
  s.max_width_ = std::max(cells, 0);
  return s;
}
Style Style::Align(Position horizontal) const {
  Style s = *this;
  s.align_ = std::clamp(horizontal, 0.0, 1.0);
  return s;
}
Style Style::AlignVertical(Position vertical) const {
  Style s = *this;
  s.align_vertical_ = std::clamp(vertical, 0.0, 1.0);
  return s;
}
Style Style::BorderStyle(const Border& border) const {
  Style s = *this;
  s.has_border_ = true;
  s.border_ = border;
  return s;
}
// Picks the sides but does not switch the border on: that takes BorderStyle. The two can be called
// in either order, since neither touches the other's fields.
Style Style::BorderSides(bool top, bool right, bool bottom, bool left) const {
  Style s = *this;
  s.border_top_ = top;
  s.border_right_ = right;
  s.border_bottom_ = bottom;
  s.border_left_ = left;
  return s;
}
Style Style::BorderForeground(Color color) const {
  Style s = *this;
  s.border_fg_ = color;
  return s;
}
Style Style::BorderBackground(Color color) const {
  Style s = *this;
  s.border_bg_ = color;
  return s;
}

// Counts one cell for each enabled side, so border pieces must be one cell wide for the rows to
// line up. Margin is left out, as it lies outside Width.
int Style::FrameWidth() const {
  const int border = has_border_ ? int{border_left_} + int{border_right_} : 0;
  return padding_.left + padding_.right + border;
}

int Style::FrameHeight() const {
  const int border = has_border_ ? int{border_top_} + int{border_bottom_} : 0;
  return padding_.top + padding_.bottom + border;
}

std::string Style::Opening() const {
  std::string codes;
  auto add = [&](bool on, const char* code) {
    if (on) {
      codes.append(codes.empty() ? "" : ";");
      codes.append(code);
    }
  };
  add(bold_, "1");
  add(faint_, "2");
  add(italic_, "3");
  add(underline_, "4");
  add(reverse_, "7");
  AppendColor(codes, "38", fg_);
  AppendColor(codes, "48", bg_);
  return Sgr(codes);
}

std::string Style::StyleText(std::string_view line) const {
  const std::string open = Opening();
  // With nothing to turn on, or nothing to draw, the line passes through without even a closing
  // reset.
  if (open.empty() || line.empty()) {
    return std::string(line);
  }
  std::string out = open;
  // Take the style up again after every reset inside the text.
  CellIterator it(line);
  Cell cell;
  while (it.Next(&cell)) {
    out.append(cell.text);
    if (cell.escape && IsSgrReset(cell.text)) {
      out.append(open);
    }
  }
  // Ends the style here so that the fill, padding and border placed after the line do not inherit
  // it.
  out.append(kSgrReset);
  return out;
}

// Uses the background alone of all the text attributes, so underline or reverse stops at the text
// and does not run on through fill and padding.
std::string Style::Blanks(int n) const {
  if (n <= 0) {
    return "";
  }
  std::string codes;
  AppendColor(codes, "48", bg_);
  if (codes.empty()) {
    return std::string(static_cast<std::size_t>(n), ' ');
  }
  std::string out = Sgr(codes);
  out.append(static_cast<std::size_t>(n), ' ');
  out += kSgrReset;
  return out;
}

// Repeats the piece first and colours the whole run once: an edge of 40 cells carries one opening
// sequence and one reset, not 40 of each.
std::string Style::BorderPiece(const std::string& piece, int count) const {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text.append(piece);
  }
  std::string codes;
  AppendColor(codes, "38", border_fg_);
  AppendColor(codes, "48", border_bg_);
  if (codes.empty() || text.empty()) {
    return text;
  }
  return Sgr(codes) + text + std::string(kSgrReset);
}

std::string Style::Render(std::string_view input) const {
  std::string text = Normalize(input);
  const int frame_width = FrameWidth();
  if (width_ > 0) {
    // Wrapping needs at least one cell even when the frame uses up the width: Width 4 with a frame
    // of 6 wraps at 1, and the block comes out wider than asked.
    text = Wrap(text, std::max(width_ - frame_width, 1));
  }
  std::vector<std::string> lines = SplitLines(text);

  // Content area: at least the room inside the width, wider when a line
  // cannot be wrapped into it.
  int content_width = width_ > 0 ? std::max(width_ - frame_width, 0) : 0;
  // Runs parallel to lines: widths[i] is the width of lines[i], so whatever is inserted into one
  // must be inserted into the other at the same place.
  std::vector<int> widths;
  widths.reserve(lines.size());
  for (const std::string& line : lines) {
    widths.push_back(StringWidth(line));
    content_width = std::max(content_width, widths.back());
  }

  // Vertical room from Height.
  const int content_height = height_ - FrameHeight();
  // Height only adds rows and never cuts text. Height 7 with a full border and no padding leaves 5
  // rows; two lines of text then give 3 extra rows to share out above and below. With no Height
  // set, the room is 0 or less and nothing is added.
  if (content_height > static_cast<int>(lines.size())) {
    const int extra = content_height - static_cast<int>(lines.size());
    const int above = BlankBefore(extra, align_vertical_);
    lines.insert(lines.begin(), static_cast<std::size_t>(above), std::string());
    widths.insert(widths.begin(), static_cast<std::size_t>(above), 0);
    lines.insert(lines.end(), static_cast<std::size_t>(extra - above), std::string());
    widths.insert(widths.end(), static_cast<std::size_t>(extra - above), 0);
  }

  const int inner_width = content_width + padding_.left + padding_.right;
  std::vector<std::string> block;
  block.reserve(lines.size() + padding_.top + padding_.bottom);
  for (int i = 0; i < padding_.top; ++i) {
    block.push_back(Blanks(inner_width));
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Cannot be negative, since content_width is at least the widest line. For content 10 cells
    // wide and a line of 6, the gap is 4; if 1 blank goes before the text, 3 go after it, next to
    // the padding.
    const int gap = content_width - widths[i];
    const int left = BlankBefore(gap, align_);
    block.push_back(Blanks(padding_.left + left) + StyleText(lines[i]) + Blanks(gap - left + padding_.right));
  }
  for (int i = 0; i < padding_.bottom; ++i) {
    block.push_back(Blanks(inner_width));
  }

  if (has_border_) {
    const std::string left = border_left_ ? BorderPiece(border_.left, 1) : "";
    const std::string right = border_right_ ? BorderPiece(border_.right, 1) : "";
    // The side pieces go on before the top and bottom edges join the block; otherwise those edges
    // would get side pieces as well as corners.
    for (std::string& line : block) {
      line.insert(0, left);
      line += right;
    }
    // A corner is drawn only when the side next to it is, which keeps the edge as wide as the
    // rows: inner_width plus one cell for each enabled side.
    if (border_top_) {
      block.insert(block.begin(), (border_left_ ? BorderPiece(border_.top_left, 1) : "") +
                                      BorderPiece(border_.top, inner_width) +
                                      (border_right_ ? BorderPiece(border_.top_right, 1) : ""));
    }
    if (border_bottom_) {
      block.push_back((border_left_ ? BorderPiece(border_.bottom_left, 1) : "") +
                      BorderPiece(border_.bottom, inner_width) +
                      (border_right_ ? BorderPiece(border_.bottom_right, 1) : ""));
    }
  }

  const int block_width = inner_width + (has_border_ ? int{border_left_} + int{border_right_} : 0);
  // As wide as the bordered block, so that margin rows and block rows are equal once the left and
  // right margins are added below.
  const std::string margin_line(static_cast<std::size_t>(block_width), ' ');
  std::vector<std::string> all;
  all.reserve(block.size() + margin_.top + margin_.bottom);
  for (int i = 0; i < margin_.top; ++i) {
    all.push_back(margin_line);
  }
  all.insert(all.end(), block.begin(), block.end());
  for (int i = 0; i < margin_.bottom; ++i) {
    all.push_back(margin_line);
  }
  std::string out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) {
      out.push_back('\n');
    }
    std::string full = std::string(static_cast<std::size_t>(margin_.left), ' ') + all[i] +
                       std::string(static_cast<std::size_t>(margin_.right), ' ');
    // The cut comes last and counts the margin: with a left margin of 2, MaxWidth 10 leaves 8
    // cells for the block.
    out.append(max_width_ > 0 ? Truncate(full, max_width_, "") : full);
  }
  return out;
}

}  // namespace tessary::term
