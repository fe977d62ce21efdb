/*
 * Reads a regular file of bounded size into a string. The descriptor is opened first and then
 * inspected with fstat, so the checks apply to the very file that is read. Each return after a
 * successful open closes the descriptor first.
 */
#include "cli/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kube/file_util.h"

namespace tessary::cli {
namespace {

Error FileError(const char* op, const std::string& path, int errnum) {
  // The system's text starts with a capital; lowering it turns "No such file" into "no such file"
  // to fit after the path.
  std::string reason = std::strerror(errnum);
  if (!reason.empty()) {
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  }
  return Error::New(std::string(op) + " " + path + ": " + reason);
}

}  // namespace

Expected<std::string> ReadFile(const std::string& path) {
  int fd = -1;
  do {
    // Non-blocking, so that opening a FIFO with no writer returns at once.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return FileError("open", path, errno);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved first, because close may overwrite errno.
    const int errnum = errno;
    ::close(fd);
    return FileError("read", path, errnum);
  }
  // A device such as /dev/zero never ends and a FIFO may never be written.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return FileError("read", path, EISDIR);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Error::New("read " + path + ": not a regular file");
  }
  const std::size_t limit = kube::kMaxLocalFileBytes;
  const Error tooLarge = Error::New("read " + path + ": larger than " + kube::SizeText(limit));
  // An early refusal that avoids reading a file already known to be too large.
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return tooLarge;
  }
  std::string content;
  char buf[64 * 1024];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      const int errnum = errno;
      ::close(fd);
      return FileError("read", path, errnum);
    }
    if (n == 0) {
      break;
    }
    // The file can grow after fstat, so the limit is applied again before each append; exactly
    // limit bytes still pass.
    if (content.size() + static_cast<std::size_t>(n) > limit) {
      ::close(fd);
      return tooLarge;
    }
    content.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace tessary::cli
