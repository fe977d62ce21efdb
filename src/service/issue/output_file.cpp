#include "service/issue/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/format.h"

namespace tessary::service {

namespace {

Error SystemError(std::string_view op, const std::string& path, int err) {
  return Errorf("%s %s: %s", op, path, std::strerror(err));
}

}  // namespace

Expected<OutputFile> OutputFile::Reserve(std::string path) {
  // O_EXCL makes the create fail on any existing entry, a dangling symbolic
  // link included; O_NOFOLLOW keeps that true should O_EXCL ever be dropped.
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return SystemError("open", path, errno);
  }
  // The umask may have taken bits away from 0600 (never added any); the
  // file must still be readable and writable by its owner alone.
  if (::fchmod(fd, 0600) != 0) {
    const int saved = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return SystemError("chmod", path, saved);
  }
  return OutputFile(std::move(path), fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

Error OutputFile::Write(std::string_view bytes) {
  if (fd_ < 0) {
    return SystemError("write", path_, EBADF);
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return SystemError("write", path_, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

Error OutputFile::Sync() {
  if (fd_ < 0) {
    return SystemError("sync", path_, EBADF);
  }
  if (::fsync(fd_) != 0) {
    return SystemError("sync", path_, errno);
  }
  return {};
}

Error OutputFile::Close() {
  if (fd_ < 0) {
    return {};
  }
  // The descriptor is released even when close reports an error; retrying
  // could close a descriptor another thread has been given meanwhile.
  const int rc = ::close(std::exchange(fd_, -1));
  if (rc != 0 && errno != EINTR) {
    return SystemError("close", path_, errno);
  }
  return {};
}

Error OutputFile::Remove() {
  const Error closed = Close();
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    return SystemError("remove", path_, errno);
  }
  (void)closed;  // the file is being discarded; only its removal matters now
  return {};
}

}  // namespace tessary::service
