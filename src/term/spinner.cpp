/*
 * Turns a busy indicator by one frame for each tick that carries its id and current tag; Update
 * then changes the tag and asks Tick for the next.
 */
#include "term/spinner.h"

#include <atomic>

namespace tessary::term {
namespace {

std::atomic<int> g_next_id{1};

}  // namespace

Spinner::Spinner() : id_(g_next_id.fetch_add(1)) {}

Cmd Spinner::Tick() const {
  const int id = id_;
  const int tag = tag_;
  return term::Tick(kInterval, [id, tag](std::chrono::steady_clock::time_point t) -> Msg {
    return SpinnerTick{id, tag, t};
  });
}

Cmd Spinner::Update(const Msg& msg) {
  const auto* tick = std::any_cast<SpinnerTick>(&msg);
  if (tick == nullptr || tick->id != id_ || tick->tag != tag_) {
    return {};
  }
  frame_ = (frame_ + 1) % static_cast<int>(kFrames.size());
  // Must change before Tick captures it, so a repeat of the tick just accepted no longer matches.
  ++tag_;
  return Tick();
}

}  // namespace tessary::term
