/*
 * Feeds raw terminal bytes to InputDecoder and compares the events that come out, written as short
 * strings by Describe. Feed returns the events a chunk completes and holds back an unfinished
 * sequence, which Pending reports; the next Feed may complete it, or Idle settles it once the
 * input has been quiet for 50 milliseconds. RunCases covers input that is complete after its last
 * chunk, while the timing tests call Feed and Idle themselves. A bracketed paste is the exception:
 * it is held until its end marker arrives.
 */
#include "term/input_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessary::term {
namespace {

using std::chrono::milliseconds;

std::string Describe(const InputEvent& event) {
  if (const auto* key = std::get_if<Key>(&event)) {
    return "key:" + key->String();
  }
  if (const auto* paste = std::get_if<Paste>(&event)) {
    return "paste:" + paste->text;
  }
  // What is neither a key nor a paste must be a BackgroundColor: std::get throws on another
  // alternative.
  return "bg:" + std::get<BackgroundColor>(event).color.Hex();
}

// The decoder is the caller's, so bytes held back from one chunk are still there for the next.
// Events of all chunks are joined into one list, which hides the chunk each came from.
std::vector<std::string> Decode(InputDecoder& decoder, const std::vector<std::string>& chunks) {
  std::vector<std::string> got;
  for (const std::string& chunk : chunks) {
    for (const InputEvent& e : decoder.Feed(chunk)) {
      got.push_back(Describe(e));
    }
  }
  return got;
}

struct Case {
  std::string name;
  std::vector<std::string> chunks;  // separate reads
  std::vector<std::string> want;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    InputDecoder decoder;
    EXPECT_EQ(Decode(decoder, c.chunks), c.want) << c.name;
    // Nothing may stay held at the end of a case, or leftover bytes would mix with later input.
    EXPECT_FALSE(decoder.Pending()) << c.name;
  }
}

TEST(InputDecoderTest, Keys) {
  // In a modified sequence the number after the semicolon is 1 plus a bit mask (shift 1, alt 2,
  // ctrl 4): 5 is ctrl, 3 alt and 2 shift. Control bytes count letters, so 0x15, the 21st, is
  // ctrl+u; 0x08, 0x09, 0x0a and 0x0d are taken as backspace, tab and enter instead.
  RunCases({
      {"letter", {"a"}, {"key:a"}},
      {"upper case", {"A"}, {"key:A"}},
      {"utf-8 text one key per character", {"日本é"}, {"key:日", "key:本", "key:é"}},
      {"space", {" "}, {"key:space"}},
      {"enter", {"\r"}, {"key:enter"}},
      {"line feed is enter", {"\n"}, {"key:enter"}},
      {"tab", {"\t"}, {"key:tab"}},
      {"shift+tab", {"\x1b[Z"}, {"key:shift+tab"}},
      {"backspace del", {"\x7f"}, {"key:backspace"}},
      {"backspace bs", {"\x08"}, {"key:backspace"}},
      {"ctrl+c", {"\x03"}, {"key:ctrl+c"}},
      {"ctrl+u ctrl+k ctrl+b ctrl+r",
       {"\x15\x0b\x02\x12"},
       {"key:ctrl+u", "key:ctrl+k", "key:ctrl+b", "key:ctrl+r"}},
      {"ctrl+space", {std::string(1, '\0')}, {"key:ctrl+space"}},
      {"csi arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {"key:up", "key:down", "key:right", "key:left"}},
      {"ss3 arrows", {"\x1bOA\x1bOB\x1bOC\x1bOD"}, {"key:up", "key:down", "key:right", "key:left"}},
      {"page keys", {"\x1b[5~\x1b[6~"}, {"key:pgup", "key:pgdown"}},
      {"home end csi letters", {"\x1b[H\x1b[F"}, {"key:home", "key:end"}},
      {"home end tilde", {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~"}, {"key:home", "key:end", "key:home", "key:end"}},
      {"home end ss3", {"\x1bOH\x1bOF"}, {"key:home", "key:end"}},
      {"insert delete", {"\x1b[2~\x1b[3~"}, {"key:insert", "key:delete"}},
      {"f1 f2 ss3", {"\x1bOP\x1bOQ"}, {"key:f1", "key:f2"}},
      {"f1 f2 csi tilde", {"\x1b[11~\x1b[12~"}, {"key:f1", "key:f2"}},
      {"f1 f2 csi letter", {"\x1b[P\x1b[Q"}, {"key:f1", "key:f2"}},
      {"f1 f2 linux console", {"\x1b[[A\x1b[[B"}, {"key:f1", "key:f2"}},
      {"f5 and f12", {"\x1b[15~\x1b[24~"}, {"key:f5", "key:f12"}},
      {"modified arrows",
       {"\x1b[1;5A\x1b[1;3D\x1b[1;2C"},
       {"key:ctrl+up", "key:alt+left", "key:shift+right"}},
      {"modified tilde and f-key", {"\x1b[3;5~\x1b[1;2P"}, {"key:ctrl+delete", "key:shift+f1"}},
      {"keypad enter", {"\x1bOM"}, {"key:enter"}},
      {"alt+letter", {"\x1bx"}, {"key:alt+x"}},
      {"alt+backspace", {"\x1b\x7f"}, {"key:alt+backspace"}},
      {"alt+up", {"\x1b\x1b[A"}, {"key:alt+up"}},
  });
}

TEST(InputDecoderTest, SequencesSplitAcrossReads) {
  // The cuts fall after the ESC, inside the parameters and between the bytes of 日 (e6 97 a5). No
  // cut may settle the held bytes early, or the rest of the sequence would be typed as text.
  RunCases({
      {"csi", {"\x1b[", "A"}, {"key:up"}},
      {"csi with modifiers", {"\x1b", "[1;5", "A"}, {"key:ctrl+up"}},
      {"ss3", {"\x1bO", "Q"}, {"key:f2"}},
      {"utf-8", {"\xe6\x97", "\xa5"}, {"key:日"}},
      {"text around", {"a\x1b[", "Bb"}, {"key:a", "key:down", "key:b"}},
      {"osc 11 reply", {"\x1b]11;rgb:ffff/", "ffff/ffff\x07"}, {"bg:#ffffff"}},
  });
}

TEST(InputDecoderTest, Pastes) {
  // Pasted text is cleaned before it is delivered: escape sequences and control characters go,
  // tabs and newlines stay, and both CR LF and a lone CR become LF. An empty paste still gives an
  // event.
  RunCases({
      {"bracketed paste", {"\x1b[200~hello\nworld\x1b[201~"}, {"paste:hello\nworld"}},
      {"keys around a paste", {"a\x1b[200~b c\x1b[201~d"}, {"key:a", "paste:b c", "key:d"}},
      {"paste split with a split end marker", {"\x1b[200~ab", "c\x1b[20", "1~x"}, {"paste:abc", "key:x"}},
      {"paste start split", {"\x1b[20", "0~ab\x1b[201~"}, {"paste:ab"}},
      {"escapes and controls removed",
       {"\x1b[200~a\x1b[31mb\x07\x1b]0;t\x07"
        "c\x1b[201~"},
       {"paste:abc"}},
      {"crlf and tabs", {"\x1b[200~a\r\nb\tc\rd\x1b[201~"}, {"paste:a\nb\tc\nd"}},
      {"key sequences inside are text", {"\x1b[200~\x1b[A\x03q\x1b[201~"}, {"paste:q"}},
      {"empty paste", {"\x1b[200~\x1b[201~"}, {"paste:"}},
  });
}

TEST(InputDecoderTest, UnknownSequencesAreDroppedNeverTyped) {
  // A dropped sequence has to be consumed up to its final byte, or the tail of a mouse report
  // would arrive as typed digits. A control byte inside a CSI ends it and still counts, so ctrl+c
  // gets through. Some literals are split because a hex escape takes in the hex digits after it:
  // \xfe followed directly by a would read as one number.
  RunCases({
      {"sgr mouse", {"\x1b[<0;10;5M"}, {}},
      {"device attributes reply", {"a\x1b[?1;2cb"}, {"key:a", "key:b"}},
      {"focus events", {"\x1b[I\x1b[O"}, {}},
      {"cursor position report", {"\x1b[12;40R"}, {}},
      {"kitty key", {"\x1b[99;5u"}, {}},
      {"modify other keys", {"\x1b[27;5;13~"}, {}},
      {"unknown tilde", {"\x1b[99~"}, {}},
      {"stray paste end", {"\x1b[201~x"}, {"key:x"}},
      {"other osc reply", {"\x1b]10;rgb:0/0/0\x07"}, {}},
      {"osc 11 garbage", {"\x1b]11;rgb:zz/00/00\x07"}, {}},
      {"dcs reply", {"\x1bP>|xterm(380)\x1b\\"}, {}},
      {"unknown ss3", {"\x1bOz"}, {}},
      {"invalid utf-8",
       {"\xff\xfe"
        "a"},
       {"key:a"}},
      {"c1 control",
       {"\xc2\x9b"
        "a"},
       {"key:a"}},
      {"csi broken by a control byte", {"\x1b[1;\x03"}, {"key:ctrl+c"}},
  });
}

TEST(InputDecoderTest, BackgroundColourReplies) {
  // A component is scaled to 8 bits by its own number of digits: the single digit f is 15 of 15
  // and gives ff, and 1e1e gives 1e. The reply may end in BEL or in ESC backslash.
  RunCases({
      {"four digits bel", {"\x1b]11;rgb:1e1e/1e1e/1e1e\x07"}, {"bg:#1e1e1e"}},
      {"four digits st", {"\x1b]11;rgb:fdfd/f6f6/e3e3\x1b\\"}, {"bg:#fdf6e3"}},
      {"two digits", {"\x1b]11;rgb:ff/80/00\x07"}, {"bg:#ff8000"}},
      {"one digit", {"\x1b]11;rgb:f/0/f\x07"}, {"bg:#ff00ff"}},
  });
  InputDecoder decoder;
  const auto events = decoder.Feed("\x1b]11;rgb:0000/0000/0000\x07");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::get<BackgroundColor>(events[0]).IsDark());
}

TEST(InputDecoderTest, LoneEscapeWaitsFiftyMilliseconds) {
  InputDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b").empty());
  EXPECT_TRUE(decoder.Pending());
  // One ESC byte can be the Escape key or the start of a sequence, and only silence tells them
  // apart. The limit is inclusive: 49 ms keeps it held and 50 ms releases it.
  EXPECT_TRUE(decoder.Idle(milliseconds(49)).empty());
  const auto events = decoder.Idle(milliseconds(50));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Describe(events[0]), "key:esc");
  EXPECT_FALSE(decoder.Pending());
  EXPECT_TRUE(decoder.Idle(milliseconds(500)).empty());
}

TEST(InputDecoderTest, EscapeFollowedInTimeIsASequence) {
  InputDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b").empty());
  // Ten milliseconds of quiet must not settle the ESC, so the [B that follows still joins it as an
  // arrow key.
  EXPECT_TRUE(decoder.Idle(milliseconds(10)).empty());
  const auto events = decoder.Feed("[B");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Describe(events[0]), "key:down");
}

TEST(InputDecoderTest, HeldFragmentsSettleAfterTimeout) {
  struct IdleCase {
    std::string name;
    std::string held;
    std::vector<std::string> want;
  };
  const IdleCase cases[] = {
      {"double escape", "\x1b\x1b", {"key:esc", "key:esc"}},
      {"alt+[", "\x1b[", {"key:alt+["}},
      {"alt+O", "\x1bO", {"key:alt+O"}},
      {"unfinished csi dropped", "\x1b[1;5", {}},
      {"unfinished osc dropped", "\x1b]11;rgb:00", {}},
      {"cut utf-8 dropped", "a\xe6\x97", {"key:a"}},
  };
  for (const auto& c : cases) {
    InputDecoder decoder;
    std::vector<std::string> got;
    for (const auto& e : decoder.Feed(c.held)) {
      got.push_back(Describe(e));
    }
    // Feed delivers what is already complete, such as the a before a cut character, and Idle
    // settles the rest. A bare ESC [ is also what alt+[ sends, so it becomes that key; an
    // unfinished sequence with parameters is dropped.
    for (const auto& e : decoder.Idle(milliseconds(50))) {
      got.push_back(Describe(e));
    }
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_FALSE(decoder.Pending()) << c.name;
  }
}

// Runs of ESC: every ESC before the last adds Alt, or stands alone once the
// input falls quiet. A run of any length is decoded, split or not, without
// exhausting the stack (one nested call per ESC used to overflow it).
TEST(InputDecoderTest, RunsOfEscape) {
  RunCases({
      {"escape escape key",
       {"\x1b\x1b"
        "a"},
       {"key:alt+a"}},
      {"three escapes and an arrow", {"\x1b\x1b\x1b[A"}, {"key:alt+up"}},
      {"split run", {"\x1b", "\x1b", "\x1b[", "A"}, {"key:alt+up"}},
  });
  constexpr std::size_t kRun = 200000;
  InputDecoder decoder;
  // Alt is set once, however many ESC bytes came before the a.
  EXPECT_EQ(Decode(decoder, {std::string(kRun, '\x1b'), "a"}), (std::vector<std::string>{"key:alt+a"}));

  InputDecoder quiet;
  EXPECT_TRUE(quiet.Feed(std::string(kRun, '\x1b') + "[").empty());
  const auto events = quiet.Idle(milliseconds(50));
  // The last ESC pairs with the [, so 200000 ESC bytes give 199999 esc keys and one alt+[, again
  // 200000 events.
  ASSERT_EQ(events.size(), kRun);
  EXPECT_EQ(Describe(events[kRun - 2]), "key:esc");
  EXPECT_EQ(Describe(events[kRun - 1]), "key:alt+[");
  EXPECT_FALSE(quiet.Pending());
}

TEST(InputDecoderTest, PasteWaitsForItsEndWhateverTheDelay) {
  InputDecoder decoder;
  EXPECT_TRUE(decoder.Feed("\x1b[200~part").empty());
  // A full second is twenty times the limit for a lone ESC, yet the partial paste is neither
  // delivered nor dropped.
  EXPECT_TRUE(decoder.Idle(milliseconds(1000)).empty());
  const auto events = decoder.Feed(" two\x1b[201~");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Describe(events[0]), "paste:part two");
}

TEST(KeyTest, NamesAndText) {
  EXPECT_EQ(CharKey('q').String(), "q");
  EXPECT_EQ(CharKey(U'中').String(), "中");
  EXPECT_EQ(SpecialKey('c', kModCtrl).String(), "ctrl+c");
  EXPECT_EQ(SpecialKey(keys::kTab, kModShift).String(), "shift+tab");
  EXPECT_EQ(SpecialKey(keys::kEscape).String(), "esc");
  EXPECT_EQ(SpecialKey(keys::kF2).String(), "f2");
  EXPECT_EQ(SpecialKey(keys::kPgDown).String(), "pgdown");
  EXPECT_EQ((Key{" ", keys::kSpace, kModNone}).String(), "space");
  EXPECT_EQ(SpecialKey(keys::kLeft, kModCtrl | kModAlt).String(), "ctrl+alt+left");
}

}  // namespace
}  // namespace tessary::term
