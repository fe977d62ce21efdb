/*
 * Builds the text blocks the screens are made of: wrapped paragraphs, rounded boxes, fixed-size
 * views and centred overlays. Widths are counted in terminal cells, not bytes, and text is cleaned
 * and its tabs expanded before it is wrapped. Wrapped, WrappedShared and Box do the work directly
 * for short texts and go through a small per-thread cache for long ones. OverlayCenter first
 * brings the base to an exact size with PadViewLines and then lets SpliceLine replace cells line
 * by line.
 */
#include "tui/blocks.h"

#include <algorithm>
#include <vector>

#include "term/border.h"
#include "term/sanitize.h"
#include "term/style.h"
#include "term/truncate.h"
#include "term/width.h"
#include "term/wrap.h"
#include "term/wrap_chinese.h"

namespace tessary::tui {
namespace {

// The result holds views, not copies, so the text must outlive it.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  term::detail::ForEachLine(text, [&](std::string_view line) { lines.push_back(line); });
  return lines;
}

// The first `width` cells of the line, filled with blanks when it is shorter.
std::string Fit(std::string_view line, int width) {
  std::string out = term::CutCells(line, 0, width);
  // The cut may leave fewer cells than asked for, so the remainder is measured again rather than
  // assumed.
  const int missing = width - term::StringWidth(out);
  if (missing > 0) {
    out.append(static_cast<std::size_t>(missing), ' ');
  }
  return out;
}

// Each line followed by blanks up to `width` cells.
std::string PadLines(std::string_view text, int width) {
  std::string out;
  out.reserve(text.size() + 16);
  bool first = true;
  term::detail::ForEachLine(text, [&](std::string_view line) {
    if (!first) {
      out += '\n';
    }
    first = false;
    out += line;
    const int missing = width - term::StringWidth(line);
    if (missing > 0) {
      out.append(static_cast<std::size_t>(missing), ' ');
    }
  });
  return out;
}

// Tabs take four cells, as in every styled block.
std::string ExpandTabs(std::string text) {
  // Each tab becomes four blanks wherever it stands, not a jump to a tab stop: "a\tb" gives "a
  // b". The search goes on at the replaced position, which no longer holds a tab.
  for (std::size_t pos = text.find('\t'); pos != std::string::npos; pos = text.find('\t', pos)) {
    text.replace(pos, 1, "    ");
  }
  return text;
}

}  // namespace

std::string WrapChinese(std::string_view text, int width) { return term::WrapChinese(text, width); }

namespace {

std::string WrapNow(std::string_view text, int width) {
  // Tabs must be gone before wrapping, or the widths measured there would not match what is drawn.
  const std::string clean = ExpandTabs(term::Sanitize(text, term::SanitizeKeep::kLineBreaksAndTabs));
  return PadLines(term::Wrap(WrapChinese(clean, width), width), width);
}

// Long bodies (a result of thousands of lines) are drawn again on every
// frame while only the scroll position moves; the wrapped and boxed forms of
// the few most recent long texts are kept, so such a frame costs a comparison
// instead of wrapping and measuring every line again. Per thread: View runs on
// the UI loop only, but tests and benchmarks may run several.
template <typename Params, typename Value = std::string>
class RecentResults {
 public:
  // The result for (text, params), computed when it is not among the kept ones.
  // The text is only copied when a new result is kept.
  template <typename Compute>
  const Value& Get(std::string_view text, const Params& params, Compute compute) {
    for (const Entry& e : entries_) {
      // The parameters are compared first, so the long text comparison runs only for entries that
      // could match.
      if (e.params == params && e.text == text) {
        return e.value;
      }
    }
    // The entry added earliest goes first. A hit does not move an entry back, so one in steady use
    // is dropped too once four newer ones have come in.
    if (entries_.size() == kEntries) {
      entries_.erase(entries_.begin());
    }
    entries_.push_back({std::string(text), params, compute()});
    // The reference holds only until the next call that adds an entry; the callers here return a
    // copy of the value.
    return entries_.back().value;
  }

 private:
  static constexpr std::size_t kEntries = 4;
  struct Entry {
    std::string text;
    Params params;
    Value value;
  };
  std::vector<Entry> entries_;
};

// Texts shorter than this are cheaper to redo than to compare and keep.
constexpr std::size_t kCachedBytes = std::size_t{16} * 1024;

// Part of the cache key for boxes. Every colour BoxNow reads has to be listed here, or a change of
// theme would bring back a box in the old colours.
struct BoxParams {
  int width;
  bool highlighted;
  term::Color text, accent, border;
  bool operator==(const BoxParams&) const = default;
};

std::string BoxNow(std::string_view text, int width, bool highlighted, const Theme& colours);

}  // namespace

std::string Wrapped(std::string_view text, int width) {
  width = std::max(width, 1);
  // The limit counts bytes: a text of 16383 is wrapped afresh each time, one of 16384 is kept.
  if (text.size() < kCachedBytes) {
    return WrapNow(text, width);
  }
  thread_local RecentResults<int> cache;
  return cache.Get(text, width, [&] { return WrapNow(text, width); });
}

std::shared_ptr<const WrappedLines> WrappedShared(std::string_view text, int width) {
  width = std::max(width, 1);
  const auto measure = [&] {
    auto out = std::make_shared<WrappedLines>();
    // The wrapped text is a temporary that ends with this statement, so each line is copied into
    // the result.
    term::detail::ForEachLine(WrapNow(text, width), [&](std::string_view line) {
      out->lines.emplace_back(line);
      const int cells = term::StringWidth(line);
      // Has to run before widest is updated, since it compares with the lines so far. Widths 10,
      // 10, 8 turn it false at the third line, and 8, 10 at the second; it never turns true again.
      out->even = out->even && (out->lines.size() == 1 || cells == out->widest);
      out->widest = std::max(out->widest, cells);
      out->plain = out->plain && line.find_first_of("\t\r") == std::string_view::npos;
    });
    return std::shared_ptr<const WrappedLines>(std::move(out));
  };
  if (text.size() < kCachedBytes) {
    return measure();
  }
  thread_local RecentResults<int, std::shared_ptr<const WrappedLines>> cache;
  return cache.Get(text, width, measure);
}

std::string Box(std::string_view text, int width, bool highlighted, const Theme& colours) {
  if (text.size() < kCachedBytes) {
    return BoxNow(text, width, highlighted, colours);
  }
  thread_local RecentResults<BoxParams> cache;
  return cache.Get(text, BoxParams{width, highlighted, colours.text, colours.accent, colours.border},
                   [&] { return BoxNow(text, width, highlighted, colours); });
}

namespace {

std::string BoxNow(std::string_view text, int width, bool highlighted, const Theme& colours) {
  // Only one break is dropped; further ones stay as empty lines inside the box.
  if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  // Bodies put into boxes are wrapped to fit already; drawing those directly
  // keeps a long body from being measured and wrapped a second time.
  const int inner = std::max(width, 1) - 6;
  // The short path copies lines unstyled, so it needs an unset text colour and no tabs or carriage
  // returns. The 6 taken from the width are two borders and two columns of padding on each side.
  if (inner > 0 && !colours.text.IsSet() && text.find('\t') == std::string_view::npos &&
      text.find('\r') == std::string_view::npos) {
    std::vector<std::string_view> lines = SplitLines(text);
    std::vector<int> widths;
    widths.reserve(lines.size());
    bool fits = true;
    for (std::string_view line : lines) {
      widths.push_back(term::StringWidth(line));
      fits = fits && widths.back() <= inner;
    }
    if (fits) {
      const term::Style edge = term::Style().Foreground(highlighted ? colours.accent : colours.border);
      const std::string side = edge.Render("│");
      const std::string blank = side + std::string(static_cast<std::size_t>(inner + 4), ' ') + side;
      const std::string across = edge.Render(Rule(inner + 4));
      std::string out = edge.Render("╭") + across + edge.Render("╮") + "\n" + blank + "\n";
      out.reserve(text.size() + lines.size() * (side.size() * 2 + 8) + 256);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        out += side;
        out += "  ";
        out += lines[i];
        // Completes the right side including its padding. At width 80, inner is 74, and a line of
        // 70 cells gets 6 blanks: 1 + 2 + 70 + 6 + 1 = 80.
        const int pad = inner - widths[i] + 2;
        out.append(static_cast<std::size_t>(pad), ' ');
        out += side;
        out += '\n';
      }
      return out + blank + "\n" + edge.Render("╰") + across + edge.Render("╯");
    }
  }
  // Reached when a line is too wide or a condition above fails; the style then wraps, pads and
  // colours the text itself.
  return term::Style()
      .Foreground(colours.text)
      .Width(std::max(width, 1))
      .Padding(1, 2)
      .BorderStyle(term::RoundedBorder())
      .BorderForeground(highlighted ? colours.accent : colours.border)
      .Render(text);
}

}  // namespace

std::string PadViewLines(std::string_view text, int width, int count) {
  const std::vector<std::string_view> lines = SplitLines(text);
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      out += '\n';
    }
    // Rows past the end of the text become blank lines, and lines past count are dropped.
    out += Fit(static_cast<std::size_t>(i) < lines.size() ? lines[static_cast<std::size_t>(i)] : "", width);
  }
  return out;
}

std::string SpliceLine(std::string_view line, std::string_view insert, int column, int width) {
  // The insert would start outside the line, so only the cut line is left.
  if (column >= width) {
    return term::CutCells(line, 0, width);
  }
  const std::string piece = term::CutCells(insert, 0, width - column);
  // Measured from the piece, which may be narrower than the room left. With width 80, column 30
  // and a piece of 20 cells, the old line goes on from cell 50.
  const int after = column + term::StringWidth(piece);
  std::string out = Fit(line, column) + piece;
  if (after < width) {
    out += term::CutCells(line, after, width);
  }
  return term::CutCells(out, 0, width);
}

std::string OverlayCenter(std::string_view base, std::string_view overlay, int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // All trailing breaks go, as they would count as lines and push the overlay upwards.
  while (!overlay.empty() && overlay.back() == '\n') {
    overlay.remove_suffix(1);
  }
  std::vector<std::string_view> top = SplitLines(overlay);
  // An overlay that is too tall loses its last lines.
  if (static_cast<int>(top.size()) > height) {
    top.resize(static_cast<std::size_t>(height));
  }
  int widest = 0;
  for (std::string_view line : top) {
    widest = std::max(widest, term::StringWidth(line));
  }
  const std::string padded = PadViewLines(base, width, height);
  std::vector<std::string> lines;
  // Copied into strings because the loop below replaces lines one by one.
  term::detail::ForEachLine(padded, [&](std::string_view line) { lines.emplace_back(line); });
  const int n = static_cast<int>(top.size());
  const int row = std::max((height - n) / 2, 0);
  // One column for all lines, taken from the widest, keeps the overlay's shape. With width 80 and
  // widest 31 it is 24; an odd remainder leaves the extra cell on the right.
  const int column = std::max((width - widest) / 2, 0);
  for (int i = 0; i < n && row + i < height; ++i) {
    const int at = row + i;
    std::string& target = lines[static_cast<std::size_t>(at)];
    target = SpliceLine(target, top[static_cast<std::size_t>(i)], column, width);
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += (i > 0 ? "\n" : "") + lines[i];
  }
  return out;
}

std::string Rule(int width) {
  // Stays empty for a width of zero or less.
  std::string out;
  for (int i = 0; i < width; ++i) {
    out += "─";
  }
  return out;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += (i > 0 ? "\n" : "") + lines[i];
  }
  return out;
}

}  // namespace tessary::tui
