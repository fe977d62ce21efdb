/*
 * Holds a long text as lines that can be drawn one at a time, so that showing a few rows does not
 * require building the whole string. Finished lines sit in parts that may share their storage with
 * the wrap cache, while the lines still open for appending sit in the tail after them. A running
 * total of lines per part lets ContentLine find any index. Boxed only records the border pieces
 * when the content fits, and Line adds them on demand.
 */
#include "tui/body.h"

#include <algorithm>

#include "term/border.h"
#include "term/width.h"
#include "term/wrap.h"
#include "tui/blocks.h"

namespace tessary::tui {
namespace {

bool PlainLine(std::string_view line) { return line.find_first_of("\t\r") == std::string_view::npos; }

}  // namespace

void Body::Append(std::string_view text) {
  if (frame_) {
    Seal();
  }
  // After AppendWrapped the tail can be empty; the last line is then fetched back, because
  // appended text continues that line.
  if (tail_.empty()) {
    TakeLastLine();
  }
  bool first = true;
  term::detail::ForEachLine(text, [&](std::string_view line) {
    if (first) {
      // The first piece joins the open line and only the later ones start new lines, just as with
      // string concatenation.
      tail_.back() += line;
      first = false;
    } else {
      tail_.emplace_back(line);
    }
  });
}

void Body::AppendWrapped(std::string_view text, int width, const std::optional<term::Style>& style) {
  const std::shared_ptr<const WrappedLines> wrap = WrappedShared(text, width);
  if (style && !wrap->even) {
    // Rendered as one block, lines of unequal width are filled to the widest.
    Append(style->Render(JoinLines(wrap->lines)));
    return;
  }
  if (frame_) {
    Seal();
  }
  if (tail_.empty()) {
    TakeLastLine();
  }
  std::size_t begin = 0;
  // An empty open line is replaced by the first wrapped line, so the whole wrap can be shared.
  // Otherwise that line is joined to the open one and the shared range begins at 1.
  if (tail_.back().empty()) {
    tail_.pop_back();
  } else {
    const std::string& first = wrap->lines.front();
    tail_.back() += style ? style->Render(first) : first;
    begin = 1;
  }
  FlushTail();
  if (begin < wrap->lines.size()) {
    // The pointer addresses the lines but shares ownership of the whole wrap result, so they stay
    // alive after the cache drops its entry.
    parts_.push_back({std::shared_ptr<const std::vector<std::string>>(wrap, &wrap->lines), begin,
                      wrap->lines.size(), wrap->widest, wrap->plain, style});
    ends_.push_back((ends_.empty() ? 0 : ends_.back()) + static_cast<int>(wrap->lines.size() - begin));
  }
}

Body Body::Boxed(int width, bool highlighted, const Theme& colours) && {
  Body out = std::move(*this);
  const auto fallback = [&] { return Body(Box(out.Text(), width, highlighted, colours)); };
  // A body that already has a frame is drawn to text and boxed again as plain content.
  if (out.frame_) {
    return fallback();
  }
  const int inner = std::max(width, 1) - 6;
  bool fits = inner > 0 && !colours.text.IsSet();
  for (const Part& p : out.parts_) {
    fits = fits && p.plain && p.widest <= inner;
  }
  for (const std::string& line : out.tail_) {
    fits = fits && PlainLine(line) && term::StringWidth(line) <= inner;
  }
  if (!fits) {
    return fallback();
  }
  // box() drops one trailing line break.
  if (out.ContentLines() >= 2 && out.ContentLine(out.ContentLines() - 1).empty()) {
    out.DropLastLine();
  }
  const term::Style edge = term::Style().Foreground(highlighted ? colours.accent : colours.border);
  Frame f;
  f.inner = inner;
  f.side = edge.Render("│");
  f.blank = f.side + std::string(static_cast<std::size_t>(inner + 4), ' ') + f.side;
  const std::string across = edge.Render(Rule(inner + 4));
  f.top = edge.Render("╭") + across + edge.Render("╮");
  f.bottom = edge.Render("╰") + across + edge.Render("╯");
  out.frame_ = std::move(f);
  return out;
}

int Body::Lines() const { return ContentLines() + (frame_ ? 4 : 0); }

std::string Body::Line(int index) const {
  if (!frame_) {
    return ContentLine(index);
  }
  const int n = ContentLines();
  if (index == 0) {
    return frame_->top;
  }
  // With n = 10, index 0 is the top, 1 a blank, 2 to 11 the content, 12 a blank and 13 the bottom.
  if (index == 1 || index == n + 2) {
    return frame_->blank;
  }
  if (index == n + 3) {
    return frame_->bottom;
  }
  const std::string content = ContentLine(index - 2);
  std::string out = frame_->side + "  " + content;
  out.append(static_cast<std::size_t>(std::max(frame_->inner - term::StringWidth(content) + 2, 0)), ' ');
  return out + frame_->side;
}

std::string Body::Text() const {
  std::string out;
  const int n = Lines();
  for (int i = 0; i < n; ++i) {
    if (i > 0) {
      out += '\n';
    }
    out += Line(i);
  }
  return out;
}

int Body::ContentLines() const { return (ends_.empty() ? 0 : ends_.back()) + static_cast<int>(tail_.size()); }

std::string Body::ContentLine(int index) const {
  const int inParts = ends_.empty() ? 0 : ends_.back();
  if (index >= inParts) {
    return tail_[static_cast<std::size_t>(index - inParts)];
  }
  // Finds the first part whose total exceeds the index. For parts of 3 and 5 lines the totals are
  // 3 and 8, so index 3 lands in the second part at offset 0.
  const auto at = std::upper_bound(ends_.begin(), ends_.end(), index);
  const auto i = static_cast<std::size_t>(at - ends_.begin());
  const int start = i == 0 ? 0 : ends_[i - 1];
  const Part& p = parts_[i];
  const std::string& line = (*p.lines)[p.begin + static_cast<std::size_t>(index - start)];
  return p.style ? p.style->Render(line) : line;
}

// Appending to a boxed body goes on from its text, as it would with a string.
void Body::Seal() {
  // Must be read before the reset below, which discards parts and frame.
  const std::string whole = Text();
  *this = Body();
  Append(whole);
}

void Body::FlushTail() {
  if (tail_.empty()) {
    return;
  }
  Part p;
  for (const std::string& line : tail_) {
    p.widest = std::max(p.widest, term::StringWidth(line));
    p.plain = p.plain && PlainLine(line);
  }
  // Taken before the lines are moved out, as the tail's size cannot be relied on afterwards.
  p.end = tail_.size();
  p.lines = std::make_shared<const std::vector<std::string>>(std::move(tail_));
  tail_.clear();
  ends_.push_back((ends_.empty() ? 0 : ends_.back()) + static_cast<int>(p.end));
  parts_.push_back(std::move(p));
}

void Body::TakeLastLine() {
  // Needs at least one content line. The line comes back with its part's style already rendered,
  // since the tail stores no styles.
  std::string last = ContentLine(ContentLines() - 1);
  DropLastLine();
  tail_.push_back(std::move(last));
}

void Body::DropLastLine() {
  if (!tail_.empty()) {
    tail_.pop_back();
    return;
  }
  Part& p = parts_.back();
  // Only the range shrinks; the line itself stays in storage that other bodies or the cache may
  // share.
  --p.end;
  --ends_.back();
  // An emptied part goes together with its total, so that the last part always has a line to drop.
  if (p.begin == p.end) {
    parts_.pop_back();
    ends_.pop_back();
  }
}

}  // namespace tessary::tui
