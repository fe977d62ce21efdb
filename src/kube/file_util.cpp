/*
 * Reads small local files whole under a byte limit and words that limit for error messages. The
 * type and size are checked on the opened descriptor, then the content is read in chunks with the
 * limit checked again.
 */
#include "kube/file_util.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "core/format.h"

namespace tessary::kube {

// Uses the largest unit that divides evenly: 4194304 gives "4 MiB", 1536 stays "1536 bytes".
std::string SizeText(std::size_t bytes) {
  if (bytes >= (std::size_t{1} << 20) && bytes % (std::size_t{1} << 20) == 0) {
    return Sprintf("%d MiB", static_cast<std::int64_t>(bytes >> 20));
  }
  if (bytes >= 1024 && bytes % 1024 == 0) {
    return Sprintf("%d KiB", static_cast<std::int64_t>(bytes >> 10));
  }
  return Sprintf("%d bytes", static_cast<std::int64_t>(bytes));
}

Expected<std::string> ReadFileBytes(const std::string& path, std::size_t limit) {
  int fd = -1;
  do {
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal before the type
    // check refuses it.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return Errorf("open %s: %s", path, std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // Saved because close may overwrite errno.
    const int saved = errno;
    ::close(fd);
    return Errorf("read %s: %s", path, std::strerror(saved));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Errorf("read %s: %s", path, std::strerror(EISDIR));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Errorf("read %s: not a regular file", path);
  }
  // Refuses an oversized file before reading any of it. A file of exactly the limit passes.
  if (static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return Errorf("read %s: larger than %s", path, SizeText(limit));
  }
  std::string out;
  char buf[8192];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // The file may grow while it is read.
      if (out.size() + static_cast<size_t>(n) > limit) {
        ::close(fd);
        return Errorf("read %s: larger than %s", path, SizeText(limit));
      }
      out.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      // End of file is the only way out of the loop that returns content; an interrupted read is
      // simply retried.
      break;
    } else if (errno != EINTR) {
      const int saved = errno;
      ::close(fd);
      return Errorf("read %s: %s", path, std::strerror(saved));
    }
  }
  ::close(fd);
  return out;
}

}  // namespace tessary::kube
