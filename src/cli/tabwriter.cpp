#include "cli/tabwriter.h"

#include <algorithm>

#include "core/utf8.h"

namespace tessary::cli {
namespace {

std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

Error TabWriter::Flush() {
  std::vector<Line> lines;
  for (std::string_view line : Split(buffer_, '\n')) {
    lines.push_back(Split(line, '\t'));
  }
  std::string out;
  std::vector<std::size_t> widths;
  Format(lines, 0, lines.size(), widths, out);
  buffer_.clear();
  out_->write(out.data(), static_cast<std::streamsize>(out.size()));
  out_->flush();
  if (!*out_) {
    return Error::New("write table: output stream failed");
  }
  return {};
}

// Walks the lines looking for blocks in the next column (index widths.size());
// each block fixes that column's width and is then formatted one column
// further to the right. Lines without a cell there are written as they are.
void TabWriter::Format(const std::vector<Line>& lines, std::size_t begin, std::size_t end,
                       std::vector<std::size_t>& widths, std::string& out) const {
  const std::size_t column = widths.size();
  std::size_t pending = begin;
  for (std::size_t i = begin; i < end; ++i) {
    if (column + 1 >= lines[i].size()) {
      continue;
    }
    WriteLines(lines, pending, i, widths, out);
    const std::size_t block = i;
    std::size_t width = 0;
    for (; i < end && column + 1 < lines[i].size(); ++i) {
      width = std::max(width, RuneCount(lines[i][column]) + padding_);
    }
    widths.push_back(width);
    Format(lines, block, i, widths, out);
    widths.pop_back();
    pending = i;  // line i, if any, has no cell in this column, so the loop may step over it
  }
  WriteLines(lines, pending, end, widths, out);
}

void TabWriter::WriteLines(const std::vector<Line>& lines, std::size_t begin, std::size_t end,
                           const std::vector<std::size_t>& widths, std::string& out) {
  for (std::size_t i = begin; i < end; ++i) {
    const Line& line = lines[i];
    for (std::size_t j = 0; j < line.size(); ++j) {
      out.append(line[j]);
      if (j < widths.size() && j + 1 < line.size()) {
        out.append(widths[j] - std::min(widths[j], RuneCount(line[j])), ' ');
      }
    }
    if (i + 1 < lines.size()) {
      out += '\n';
    }
  }
}

}  // namespace tessary::cli
