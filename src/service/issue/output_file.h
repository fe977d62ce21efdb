#pragma once

#include <string>
#include <string_view>

#include "core/expected.h"

namespace tessary::service {

// A new file reserved for one credential. Reserve creates it exclusively, so
// an existing file or a symbolic link at the path is never followed, opened
// or overwritten; the file gets mode 0600 whatever the umask is. The
// descriptor is closed when the object goes away; the file itself stays until
// Remove is called.
class OutputFile {
 public:
  // Creates `path` (no parent directories are made). The error names the path
  // and the system's reason ("open <path>: File exists").
  [[nodiscard]] static Expected<OutputFile> Reserve(std::string path);

  OutputFile(OutputFile&& other) noexcept;
  OutputFile& operator=(OutputFile&& other) noexcept;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  [[nodiscard]] const std::string& Path() const { return path_; }
  [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }

  // Writes all of `bytes`; "write <path>: <reason>" on failure.
  Error Write(std::string_view bytes);
  // Flushes the content to stable storage; "sync <path>: <reason>".
  Error Sync();
  // Closes the descriptor (once; later calls succeed); "close <path>: <reason>".
  Error Close();
  // Closes the descriptor if still open and removes the file. A file that is
  // already gone counts as removed; "remove <path>: <reason>" otherwise.
  Error Remove();

 private:
  OutputFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::string path_;
  int fd_ = -1;
};

}  // namespace tessary::service
