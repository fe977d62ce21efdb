/*
 * Renders a kubeconfig as YAML text and writes text to a file with owner-only permissions.
 * WritePrivateFile takes any content, fills a temporary file and renames it over the target as the
 * last step. A failure before that removes the temporary file and leaves the target as it was.
 */
#include "testcluster/kubeconfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "core/format.h"
#include "testcluster/random.h"

namespace tessary::testcluster {
namespace {

// A YAML scalar that stays a string whatever it holds: JSON string syntax is valid YAML.
std::string Scalar(const std::string& s) { return nlohmann::json(s).dump(); }

Error Errno(const char* what, const std::string& path) {
  return Error::New(Sprintf("%s %s: %s", what, path, std::strerror(errno)));
}

}  // namespace

std::string RenderKubeconfig(const std::string& server, const std::string& ca_pem, const std::string& token,
                             const std::string& context_name) {
  const std::string user = context_name + "-user";
  std::string out = "apiVersion: v1\nkind: Config\nclusters:\n- name: " + Scalar(context_name) +
                    "\n  cluster:\n    server: " + Scalar(server) + "\n";
  if (!ca_pem.empty()) {
    out += "    certificate-authority-data: " + Base64Encode(ca_pem) + "\n";
  }
  out += "contexts:\n- name: " + Scalar(context_name) + "\n  context:\n    cluster: " + Scalar(context_name) +
         "\n    user: " + Scalar(user) + "\ncurrent-context: " + Scalar(context_name) +
         "\npreferences: {}\nusers:\n- name: " + Scalar(user) + "\n  user:\n    token: " + Scalar(token) +
         "\n";
  return out;
}

Error WritePrivateFile(const std::string& path, const std::string& content) {
  // Placed in the target's directory because rename can't cross filesystems.
  const std::string tmp = path + ".tmp-" + RandomString(8, "abcdefghijklmnopqrstuvwxyz0123456789");
  // O_EXCL makes open fail on an existing name instead of writing into that file.
  const int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return Errno("create", tmp);
  }
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      // Taken before close and unlink, which may change errno.
      Error e = Errno("write", tmp);
      close(fd);
      unlink(tmp.c_str());
      return e;
    }
    // write may take fewer bytes than asked: 4 of 10 leaves 6 to write from offset 4.
    done += std::size_t(n);
  }
  // Synced before the rename, so that a crash doesn't leave the target name on data that never
  // reached the disk.
  const bool synced = fsync(fd) == 0;
  Error sync_error = synced ? Error() : Errno("sync", tmp);
  // close runs either way, but its error counts only if the sync worked, so the first error is
  // kept.
  if (close(fd) != 0 && synced) {
    sync_error = Errno("close", tmp);
  }
  if (sync_error) {
    unlink(tmp.c_str());
    return sync_error;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    Error e = Errno("rename to", path);
    unlink(tmp.c_str());
    return e;
  }
  return {};
}

}  // namespace tessary::testcluster
