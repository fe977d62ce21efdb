/*
 * Lays out multi-line text blocks by padding with blanks, counting in display cells and not bytes.
 * The join functions break each block into measured lines with Split, find the common height or
 * width, pad every block to it and glue the rows with Join. The place functions do the same for
 * one block against a size the caller gives. BlankBefore decides how much of the spare room goes
 * in front, and the rest goes behind.
 */
#include "term/layout.h"

#include <algorithm>
#include <cmath>

#include "term/width.h"
#include "term/wrap.h"

namespace tessary::term {
namespace {

// widths[i] is the cell width of lines[i], so both vectors grow together; width is the largest of
// them.
struct Block {
  std::vector<std::string> lines;
  std::vector<int> widths;
  int width = 0;
};

Block Split(std::string_view text) {
  Block b;
  detail::ForEachLine(text, [&](std::string_view line) {
    b.lines.emplace_back(line);
    b.widths.push_back(StringWidth(line));
    b.width = std::max(b.width, b.widths.back());
  });
  return b;
}

// A negative count gives an empty string; cast straight to size_t it would ask for a huge one.
std::string Blanks(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), ' '); }

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      out.push_back('\n');
    }
    out.append(lines[i]);
  }
  return out;
}

}  // namespace

std::string JoinHorizontal(Position position, const std::vector<std::string>& blocks) {
  if (blocks.empty()) {
    return "";
  }
  std::vector<Block> split;
  std::size_t height = 0;
  for (const std::string& b : blocks) {
    split.push_back(Split(b));
    height = std::max(height, split.back().lines.size());
  }
  std::vector<std::string> out(height);
  for (const Block& b : split) {
    const int extra = static_cast<int>(height - b.lines.size());
    // With 3 spare rows and kCenter, floor(1.5) puts 1 blank row above the block and leaves 2
    // below.
    const auto above = static_cast<std::size_t>(BlankBefore(extra, position));
    for (std::size_t row = 0; row < height; ++row) {
      if (row < above || row >= above + b.lines.size()) {
        out[row].append(Blanks(b.width));
        continue;
      }
      const std::size_t i = row - above;
      out[row].append(b.lines[i]);
      // Fills to the block's own width, so the next block starts in the same column on each row.
      out[row].append(Blanks(b.width - b.widths[i]));
    }
  }
  return Join(out);
}

std::string JoinVertical(Position position, const std::vector<std::string>& blocks) {
  if (blocks.empty()) {
    return "";
  }
  std::vector<Block> split;
  int width = 0;
  for (const std::string& b : blocks) {
    split.push_back(Split(b));
    width = std::max(width, split.back().width);
  }
  std::vector<std::string> out;
  for (const Block& b : split) {
    for (std::size_t i = 0; i < b.lines.size(); ++i) {
      const int gap = width - b.widths[i];
      const int left = BlankBefore(gap, position);
      out.push_back(Blanks(left) + b.lines[i] + Blanks(gap - left));
    }
  }
  return Join(out);
}

std::string PlaceHorizontal(int width, Position position, std::string_view block) {
  const Block b = Split(block);
  const int gap = width - b.width;
  if (gap <= 0) {
    return std::string(block);
  }
  const int left = BlankBefore(gap, position);
  std::vector<std::string> out;
  out.reserve(b.lines.size());
  for (std::size_t i = 0; i < b.lines.size(); ++i) {
    // Each line gets the same left margin, so the block keeps its shape. With width 10, a 4-cell
    // block and kCenter, left is 3, and a 2-cell line gets 3 blanks before and 5 after.
    out.push_back(Blanks(left) + b.lines[i] + Blanks(width - left - b.widths[i]));
  }
  return Join(out);
}

std::string PlaceVertical(int height, Position position, std::string_view block) {
  const int lines = BlockHeight(block);
  const int gap = height - lines;
  if (gap <= 0) {
    return std::string(block);
  }
  const int above = BlankBefore(gap, position);
  const std::string blank = Blanks(BlockWidth(block));
  std::string out;
  // Blank rows above end with a newline and those below start with one, so the result has no
  // newline at its end.
  for (int i = 0; i < above; ++i) {
    out.append(blank);
    out.push_back('\n');
  }
  out.append(block);
  for (int i = 0; i < gap - above; ++i) {
    out.push_back('\n');
    out.append(blank);
  }
  return out;
}

std::string Place(int width, int height, Position horizontal, Position vertical, std::string_view block) {
  // Widening comes first, so the blank rows PlaceVertical adds are measured from the widened
  // block.
  return PlaceVertical(height, vertical, PlaceHorizontal(width, horizontal, block));
}

}  // namespace tessary::term
