// Terminal input: the bytes decoded in one read, and again one byte per read
// with the input falling quiet after each; both must give the same events up
// to the timing of a lone ESC, which only the byte-wise run can see. Without
// pauses, one byte per read must give exactly what one read gives.
#include <chrono>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "term/input_decoder.h"

namespace {

using namespace tessary;

std::string Describe(const term::InputEvent& event) {
  if (const auto* key = std::get_if<term::Key>(&event)) {
    return "key " + key->String() + " " + std::to_string(key->code) + "/" + std::to_string(key->mods) + " " +
           key->text;
  }
  if (const auto* paste = std::get_if<term::Paste>(&event)) {
    return "paste " + paste->text;
  }
  const auto& color = std::get<term::BackgroundColor>(event).color;
  return "color " + std::to_string(color.R()) + "," + std::to_string(color.G()) + "," +
         std::to_string(color.B());
}

void Append(std::vector<std::string>& out, const std::vector<term::InputEvent>& events) {
  for (const auto& event : events) {
    out.push_back(Describe(event));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::AsText(data, size);

  term::InputDecoder whole;
  std::vector<std::string> at_once;
  Append(at_once, whole.Feed(bytes));
  Append(at_once, whole.Idle(term::InputDecoder::kEscTimeout));

  term::InputDecoder split;
  std::vector<std::string> byte_wise;
  for (char c : bytes) {
    Append(byte_wise, split.Feed(std::string_view(&c, 1)));
  }
  Append(byte_wise, split.Idle(term::InputDecoder::kEscTimeout));
  if (byte_wise != at_once) {
    fuzz::Fail("one byte per read decodes differently from one read");
  }

  // Pauses anywhere: only that nothing breaks.
  term::InputDecoder paused;
  for (std::size_t i = 0; i < size; ++i) {
    (void)paused.Feed(bytes.substr(i, 1));
    if (data[i] & 1) {
      (void)paused.Idle(std::chrono::milliseconds(data[i]));
    }
  }
  (void)paused.Idle(std::chrono::seconds(1));
  return 0;
}
