/*
 * Provides two frame sinks: one that records frames, sizes and raw writes under a mutex, and one
 * that draws on a terminal descriptor. The drawing one compares each frame with the lines of the
 * one before in Diff and sends the difference through WriteAll. It has no lock, as the program
 * loop calls it from its own thread.
 */
#include "term/renderer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/format.h"
#include "term/truncate.h"
#include "term/wrap.h"

namespace tessary::term {

Error NullRenderer::Render(std::string_view frame) {
  std::lock_guard<std::mutex> lock(mu_);
  frames_.emplace_back(frame);
  return {};
}

Error NullRenderer::Resize(WindowSize size) {
  std::lock_guard<std::mutex> lock(mu_);
  resizes_.push_back(size);
  return {};
}

Error NullRenderer::Write(std::string_view raw) {
  std::lock_guard<std::mutex> lock(mu_);
  writes_.emplace_back(raw);
  return {};
}

std::vector<std::string> NullRenderer::Frames() const {
  std::lock_guard<std::mutex> lock(mu_);
  // Returns a copy made under the lock, so the caller can read it while the program goes on
  // recording.
  return frames_;
}

std::string NullRenderer::LastFrame() const {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_.empty() ? "" : frames_.back();
}

std::vector<std::string> NullRenderer::Writes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return writes_;
}

std::vector<WindowSize> NullRenderer::Resizes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return resizes_;
}

AnsiRenderer::AnsiRenderer(int fd, ColorProfile profile, WindowSize size)
    : fd_(fd), profile_(profile), size_(size) {}

// Also records the frame as drawn, so the bytes must be written before the next call or lines_ no
// longer matches the screen. If "ab", "cd", "ef" becomes "ab", "xy", row 1 is skipped, row 2
// rewritten and row 3 cleared.
std::string AnsiRenderer::Diff(std::string_view frame) {
  // A size of zero or less is treated as one cell.
  const int width = std::max(size_.width, 1);
  const int height = std::max(size_.height, 1);
  std::vector<std::string> next;
  detail::ForEachLine(frame, [&](std::string_view line) {
    if (static_cast<int>(next.size()) < height) {
      next.push_back(AdaptColors(Truncate(line, width, ""), profile_));
    }
  });

  std::string out;
  // Synchronized output: terminals that know it show the frame at once.
  out.append("\x1b[?2026h");
  if (full_redraw_) {
    out.append("\x1b[H\x1b[2J");
    // With no old lines to compare, each line of the frame is written again.
    lines_.clear();
  }
  const std::size_t rows = std::max(next.size(), lines_.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const bool had = i < lines_.size();
    if (i >= next.size()) {
      out.append(Sprintf("\x1b[%d;1H\x1b[2K", static_cast<int>(i + 1)));
      continue;
    }
    if (had && lines_[i] == next[i]) {
      continue;
    }
    // Terminal rows count from 1, the index from 0.
    out.append(Sprintf("\x1b[%d;1H", static_cast<int>(i + 1)));
    out.append(next[i]);
    // The reset comes before the erase, so the rest of the row is not cleared in the line's last
    // background colour.
    out.append("\x1b[0m\x1b[K");
  }
  out.append("\x1b[?2026l");
  lines_ = std::move(next);
  full_redraw_ = false;
  return out;
}

Error AnsiRenderer::Render(std::string_view frame) { return WriteAll(fd_, Diff(frame)); }

Error AnsiRenderer::Resize(WindowSize size) {
  // Writes nothing itself; the next Diff clears the screen and uses the new size.
  size_ = size;
  full_redraw_ = true;
  return {};
}

Error AnsiRenderer::Write(std::string_view raw) { return WriteAll(fd_, raw); }

Error WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n > 0) {
      // A short write leaves the rest for the next turn: if 6 of 10 bytes went out, 4 remain.
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking descriptor is full; waiting for room avoids a busy loop.
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    return Errorf("write to terminal: %s", std::strerror(errno));
  }
  return {};
}

}  // namespace tessary::term
