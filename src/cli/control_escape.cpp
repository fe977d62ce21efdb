/*
 * Rewrites control characters as visible text on their way to another stream buffer. Both overflow
 * and xsputn feed single bytes to put, which holds back a 0xC2 until the next byte shows what the
 * pair is. That state lives in the object, so a pair split across two writes is still recognised.
 * The destructor writes out a lead still held, so the target must be alive then.
 */
#include "cli/control_escape.h"

#include <cstdio>
#include <string>

namespace tessary::cli {
namespace {

constexpr unsigned char kC1Lead = 0xC2;

bool writeAll(std::streambuf* target, const std::string& text) {
  return target->sputn(text.data(), static_cast<std::streamsize>(text.size())) ==
         static_cast<std::streamsize>(text.size());
}

std::string escaped(const char* format, unsigned value) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

ControlEscapingBuffer::~ControlEscapingBuffer() { flushLead(); }

bool ControlEscapingBuffer::flushLead() {
  if (!pendingLead_) {
    return true;
  }
  pendingLead_ = false;
  return target_->sputc(static_cast<char>(kC1Lead)) != traits_type::eof();
}

bool ControlEscapingBuffer::put(unsigned char c) {
  if (pendingLead_) {
    pendingLead_ = false;
    if (c >= 0x80 && c <= 0x9F) {
      return writeAll(target_, escaped("\\u%04x", c));
    }
    if (target_->sputc(static_cast<char>(kC1Lead)) == traits_type::eof()) {
      return false;
    }
  }
  if (c == kC1Lead) {
    pendingLead_ = true;
    return true;
  }
  if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
    return writeAll(target_, escaped("\\x%02x", c));
  }
  return target_->sputc(static_cast<char>(c)) != traits_type::eof();
}

ControlEscapingBuffer::int_type ControlEscapingBuffer::overflow(int_type ch) {
  if (traits_type::eq_int_type(ch, traits_type::eof())) {
    // With eof there is no character to write, and returning eof would signal failure.
    return traits_type::not_eof(ch);
  }
  return put(static_cast<unsigned char>(traits_type::to_char_type(ch))) ? ch : traits_type::eof();
}

std::streamsize ControlEscapingBuffer::xsputn(const char* s, std::streamsize n) {
  for (std::streamsize i = 0; i < n; ++i) {
    if (!put(static_cast<unsigned char>(s[i]))) {
      return i;
    }
  }
  return n;
}

int ControlEscapingBuffer::sync() {
  // A lead byte stays pending across a flush: the byte after it may still come.
  return target_->pubsync();
}

}  // namespace tessary::cli
