#include "cli/tabwriter.h"

#include <algorithm>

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

std::size_t RuneCount(std::string_view text) {
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t len = 1;
    unsigned int min = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      len = 2;
      min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      len = 3;
      min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      len = 4;
      min = 0x10000;
    }
    if (len > 1) {
      // A sequence counts as one character only when complete, shortest-form,
      // not a surrogate and within Unicode; otherwise its lead byte counts alone.
      bool valid = i + len <= text.size();
      unsigned int cp = lead & (0xFF >> (len + 1));
      for (std::size_t k = 1; valid && k < len; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        valid = (b & 0xC0) == 0x80;
        cp = (cp << 6) | (b & 0x3F);
      }
      valid = valid && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
      if (!valid) {
        len = 1;
      }
    }
    i += len;
    ++count;
  }
  return count;
}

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
