#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tessary::cli {

// Aligns tab-separated text into columns (elastic tabstops). A cell is text
// ended by a tab; consecutive lines that all have a cell in the same column
// form a block, and each cell of a block is padded with spaces to the block's
// widest cell plus the padding. Text after a line's last tab is written as it
// is and widens nothing. Widths count UTF-8 characters, an invalid byte as one.
// Nothing reaches the output before Flush.
class TabWriter {
 public:
  explicit TabWriter(std::ostream& out, std::size_t padding = 2) : out_(&out), padding_(padding) {}

  void Write(std::string_view text) { buffer_.append(text); }

  // Writes everything buffered so far, aligned, and empties the buffer. Fails
  // when the output stream reports a write failure.
  [[nodiscard]] Error Flush();

 private:
  using Line = std::vector<std::string_view>;  // cells; the last one is the unpadded rest

  void Format(const std::vector<Line>& lines, std::size_t begin, std::size_t end,
              std::vector<std::size_t>& widths, std::string& out) const;
  static void WriteLines(const std::vector<Line>& lines, std::size_t begin, std::size_t end,
                         const std::vector<std::size_t>& widths, std::string& out);

  std::ostream* out_;
  std::size_t padding_;
  std::string buffer_;
};

}  // namespace tessary::cli
