#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "term/events.h"
#include "term/key.h"

namespace tessary::term {

// What the terminal's input turns into.
using InputEvent = std::variant<Key, Paste, BackgroundColor>;

// Turns the bytes a terminal sends into key presses, pastes and the answer to
// the background-colour query. Pure: it reads nothing and keeps no clock;
// the caller hands it bytes as they arrive and tells it how long the input
// has been quiet.
//
// Understood: printable UTF-8 text (one key per character), Enter, Tab,
// Shift+Tab, Backspace, Ctrl+letters, Space, arrows, Home/End, PgUp/PgDn,
// Insert/Delete and F1–F12 in their CSI and SS3 forms with xterm modifier
// parameters, Alt+key as ESC and the key, bracketed pastes, and OSC 11
// colour reports. A sequence split across reads is held until it is complete.
// Sequences it does not understand (mouse reports, focus events, other
// replies) are dropped whole; their bytes are never typed.
class InputDecoder {
 public:
  // How long a lone ESC waits for the rest of a sequence before it counts as
  // the Esc key.
  static constexpr std::chrono::milliseconds kEscTimeout{50};

  // Decodes `bytes` after whatever was held back; returns the events completed.
  [[nodiscard]] std::vector<InputEvent> Feed(std::string_view bytes);

  // Tells the decoder the input has been quiet for `elapsed` since the last
  // bytes. From kEscTimeout on, a held lone ESC becomes the Esc key and other
  // held fragments are resolved or dropped; a paste keeps waiting for its end.
  [[nodiscard]] std::vector<InputEvent> Idle(std::chrono::milliseconds elapsed);

  // True while bytes are held back waiting for the rest of a sequence.
  [[nodiscard]] bool Pending() const { return !buffer_.empty() && !in_paste_; }

 private:
  struct Step {
    bool incomplete = false;
    std::size_t length = 0;
    bool has_event = false;
    bool paste_start = false;
    InputEvent event;
  };
  void Decode(std::vector<InputEvent>& out);
  Step DecodeAt(std::size_t pos) const;
  Step DecodeEscape(std::size_t pos) const;
  // One ESC that is not followed by another.
  Step DecodeEscapeAt(std::size_t pos) const;
  Step DecodeCsi(std::size_t pos) const;
  Step DecodeSs3(std::size_t pos) const;
  Step DecodeOsc(std::size_t pos) const;

  std::string buffer_;
  bool in_paste_ = false;
  std::string paste_;
};

}  // namespace tessary::term
