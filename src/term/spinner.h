#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include "term/cmd.h"
#include "term/style.h"

namespace tessary::term {

// The message that makes a spinner turn.
struct SpinnerTick {
  int id = 0;
  int tag = 0;
  std::chrono::steady_clock::time_point time;
};

// A busy indicator: ten braille frames at 12 frames per second. It turns
// only while its ticks are fed back to Update; each tick it accepts returns
// the next one. Ticks from an older chain (a second Tick started while one
// was running) are dropped, so the spinner never speeds up. Copies of a
// spinner share its identity and accept the same ticks.
class Spinner {
 public:
  static constexpr std::array<std::string_view, 10> kFrames = {"⠋", "⠙", "⠹", "⠸", "⠼",
                                                               "⠴", "⠦", "⠧", "⠇", "⠏"};
  static constexpr std::chrono::nanoseconds kInterval{1'000'000'000 / 12};

  Spinner();

  // The command that delivers the next tick after one interval.
  [[nodiscard]] Cmd Tick() const;
  // On this spinner's current tick: shows the next frame and returns the
  // next tick. Any other message changes nothing and returns no command.
  [[nodiscard]] Cmd Update(const Msg& msg);

  void SetStyle(Style style) { style_ = std::move(style); }
  [[nodiscard]] const Style& GetStyle() const { return style_; }
  // The current frame without styling.
  [[nodiscard]] std::string_view Frame() const { return kFrames[static_cast<std::size_t>(frame_)]; }
  // The current frame in the spinner's style.
  [[nodiscard]] std::string View() const { return style_.Render(Frame()); }

 private:
  int id_;
  int tag_ = 0;
  int frame_ = 0;
  Style style_;
};

}  // namespace tessary::term
