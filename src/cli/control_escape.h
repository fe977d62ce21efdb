#pragma once

#include <streambuf>

namespace tessary::cli {

// An output buffer that passes text on to `target` with terminal control
// characters made visible: C0 controls other than line feed and tab, DEL and
// the C1 controls (U+0080–U+009F) are written as \xNN or \u00NN.
//
// Names, messages and files that tessary prints come from kubeconfigs and
// from the cluster; a role or binding name holding ESC could otherwise clear
// the operator's screen or hide lines of a plan under review. tessary's own
// plain-text output never contains such characters, so nothing else changes.
class ControlEscapingBuffer : public std::streambuf {
 public:
  explicit ControlEscapingBuffer(std::streambuf* target) : target_(target) {}
  ControlEscapingBuffer(const ControlEscapingBuffer&) = delete;
  ControlEscapingBuffer& operator=(const ControlEscapingBuffer&) = delete;
  ~ControlEscapingBuffer() override;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool put(unsigned char c);
  bool flushLead();

  std::streambuf* target_;
  // A lead byte 0xC2 waiting for the next byte, which decides whether the
  // pair is a C1 control.
  bool pendingLead_ = false;
};

}  // namespace tessary::cli
