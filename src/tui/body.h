#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/style.h"
#include "tui/theme.h"

namespace tessary::tui {

// A screen's body as the lines the frame scrolls through. It reads like the
// text it stands for (`Append` joins as string concatenation does, a body of
// "" is one empty line), but a long text enters through `AppendWrapped`,
// whose wrapped lines are made once and shared with a cache, and `Boxed`
// draws the border around each line only when it is shown. So a frame of a
// body of 10,000 lines copies, measures and pads only the lines of its
// window.
class Body {
 public:
  Body() = default;
  Body(const std::string& text) { Append(text); }  // NOLINT: every short view is its text
  Body(const char* text) { Append(text); }         // NOLINT

  // Adds the text as string concatenation would: its first line continues
  // the last line.
  void Append(std::string_view text);
  // Adds wrapped(text, width) drawn in `style` (each line alone, which is the
  // same because wrapped lines are all equally wide). Long texts are wrapped
  // once per text and width and kept.
  void AppendWrapped(std::string_view text, int width,
                     const std::optional<term::Style>& style = std::nullopt);

  // This body in box(text, width, highlighted, colours).
  [[nodiscard]] Body Boxed(int width, bool highlighted, const Theme& colours) &&;

  [[nodiscard]] int Lines() const;
  // The line at index 0 … lines() − 1, as the text would have it.
  [[nodiscard]] std::string Line(int index) const;
  // The whole text: every line, joined by line breaks.
  [[nodiscard]] std::string Text() const;

 private:
  // Consecutive lines of a shared, immutable list.
  struct Part {
    std::shared_ptr<const std::vector<std::string>> lines;
    std::size_t begin = 0;
    std::size_t end = 0;
    int widest = 0;     // no line of the list is wider, in cells
    bool plain = true;  // no tab and no carriage return in the list
    std::optional<term::Style> style;
  };
  // The border drawn around every line.
  struct Frame {
    int inner = 0;
    std::string side, blank, top, bottom;
  };

  [[nodiscard]] int ContentLines() const;
  [[nodiscard]] std::string ContentLine(int index) const;
  void Seal();
  void FlushTail();
  // Moves the last line of the parts into the tail, rendered.
  void TakeLastLine();
  void DropLastLine();

  std::vector<Part> parts_;
  std::vector<int> ends_;              // lines up to the end of each part
  std::vector<std::string> tail_{""};  // short lines after the parts, still growing
  std::optional<Frame> frame_;
};

}  // namespace tessary::tui
