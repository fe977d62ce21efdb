#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "term/color.h"
#include "term/events.h"

namespace tessary::term {

// Where the program's frames go.
class Renderer {
 public:
  virtual ~Renderer() = default;
  // Shows a frame: the whole screen as text, lines separated by "\n".
  virtual Error Render(std::string_view frame) = 0;
  // The screen changed size; the next frame is drawn in full.
  virtual Error Resize(WindowSize size) = 0;
  // Sends a control sequence (a query) to the terminal as it is.
  virtual Error Write(std::string_view raw) = 0;
};

// Draws nothing and remembers everything, for tests. Safe to read from any
// thread while the program runs.
class NullRenderer : public Renderer {
 public:
  Error Render(std::string_view frame) override;
  Error Resize(WindowSize size) override;
  Error Write(std::string_view raw) override;

  [[nodiscard]] std::vector<std::string> Frames() const;
  // The last frame; empty before the first.
  [[nodiscard]] std::string LastFrame() const;
  [[nodiscard]] std::vector<std::string> Writes() const;
  [[nodiscard]] std::vector<WindowSize> Resizes() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> frames_;
  std::vector<std::string> writes_;
  std::vector<WindowSize> resizes_;
};

// Draws frames on a terminal with ANSI sequences, rewriting only the lines
// that changed since the last frame. Lines are cut to the screen's width and
// frames to its height, so nothing wraps or scrolls. 24-bit colours are
// turned into the 256-colour palette unless the profile is truecolor. Modes
// (alternate screen, hidden cursor, raw input) belong to the Terminal guard.
class AnsiRenderer : public Renderer {
 public:
  AnsiRenderer(int fd, ColorProfile profile, WindowSize size);

  Error Render(std::string_view frame) override;
  Error Resize(WindowSize size) override;
  Error Write(std::string_view raw) override;

  // The bytes that would draw `frame` after the frame before; Render writes them.
  [[nodiscard]] std::string Diff(std::string_view frame);

 private:
  int fd_;
  ColorProfile profile_;
  WindowSize size_;
  bool full_redraw_ = true;
  std::vector<std::string> lines_;
};

// Writes all of `data` to fd, retrying short and interrupted writes.
Error WriteAll(int fd, std::string_view data);

}  // namespace tessary::term
