#include "term/wrap_chinese.h"

#include <unicode/uscript.h>

#include <algorithm>
#include <span>
#include <vector>

#include "term/ansi.h"
#include "term/cells.h"
#include "term/utf8.h"
#include "term/wrap.h"

namespace tessary::term {
namespace {

// The output of one input line, cell by cell, so that trailing blanks can be
// measured and dropped without touching escapes.
class OutputLines {
 public:
  void Append(const Cell& c) {
    if (c.escape) {
      sgr_.Apply(c.text);
    } else {
      width_ += c.width;
      trailing_ = IsBlank(c.text) ? trailing_ + c.width : 0;
      ++clusters_;
    }
    cur_.push_back(c);
  }
  // True while the current line holds no cluster.
  [[nodiscard]] bool Empty() const { return clusters_ == 0; }
  // Width of the current line plus `run`, trailing blanks and tabs removed.
  [[nodiscard]] int TrimmedWidthWith(std::span<const Cell> run) const {
    int total = width_;
    int trailing = trailing_;
    for (const Cell& c : run) {
      if (!c.escape) {
        total += c.width;
        trailing = IsBlank(c.text) ? trailing + c.width : 0;
      }
    }
    return total - trailing;
  }
  void Close() {
    std::size_t end = cur_.size();
    std::vector<Cell> escapes;
    while (end > 0 && (cur_[end - 1].escape || IsBlank(cur_[end - 1].text))) {
      if (cur_[end - 1].escape) {
        escapes.insert(escapes.begin(), cur_[end - 1]);
      }
      --end;
    }
    std::string line = reopen_;
    for (std::size_t i = 0; i < end; ++i) {
      line.append(cur_[i].text);
    }
    for (const Cell& e : escapes) {
      line.append(e.text);
    }
    if (sgr_.Styled()) {
      line.append(kSgrReset);
    }
    lines_.push_back(std::move(line));
    reopen_ = sgr_.Active();
    cur_.clear();
    width_ = trailing_ = clusters_ = 0;
    closed_ = true;
  }
  void Finish(std::string& out) {
    if (!cur_.empty() || !closed_) {
      std::string line = reopen_;
      for (const Cell& c : cur_) {
        line.append(c.text);
      }
      if (!reopen_.empty() && sgr_.Styled()) {
        line.append(kSgrReset);
      }
      lines_.push_back(std::move(line));
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      if (i > 0) {
        out.push_back('\n');
      }
      out.append(lines_[i]);
    }
  }

 private:
  std::vector<Cell> cur_;
  std::vector<std::string> lines_;
  std::string reopen_;
  SgrState sgr_;
  int width_ = 0;     // cells of the current line
  int trailing_ = 0;  // of which trailing blanks
  int clusters_ = 0;
  bool closed_ = false;
};

void WrapLine(std::string_view line, int width, std::string& out) {
  OutputLines lines;
  const detail::LineBreakRuns runs(line);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const std::span<const Cell> run = runs[r];
    if (run.empty()) {
      continue;
    }
    if (!lines.Empty() && lines.TrimmedWidthWith(run) > width) {
      lines.Close();
    }
    // The run is cut into pieces of at most `width` cells, blanks kept; each
    // piece after the first starts a new line.
    int used = 0;
    for (const Cell& c : run) {
      if (!c.escape && used + c.width > width && used > 0) {
        lines.Close();
        used = 0;
      }
      lines.Append(c);
      used += c.width;
    }
  }
  lines.Finish(out);
}

}  // namespace

bool ContainsHan(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char ch = DecodeUtf8(text, i);
    i += ch.length;
    UErrorCode status = U_ZERO_ERROR;
    if (ch.valid && uscript_getScript(static_cast<UChar32>(ch.cp), &status) == USCRIPT_HAN) {
      return true;
    }
  }
  return false;
}

std::string WrapChinese(std::string_view text, int width) {
  if (!ContainsHan(text)) {
    return std::string(text);
  }
  width = std::max(width, 1);
  std::string out;
  bool first = true;
  detail::ForEachLine(text, [&](std::string_view line) {
    if (!first) {
      out.push_back('\n');
    }
    first = false;
    WrapLine(line, width, out);
  });
  return out;
}

}  // namespace tessary::term
