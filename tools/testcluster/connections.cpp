/*
 * Cuts TCP connections without being given their sockets: it lists the process's descriptors,
 * picks those whose local port is the server's and whose peer port is wanted, and shuts them down.
 * One mutex guards the port and the set of client ports. SetServerPort must run before any drop,
 * because the initial port 0 matches no connection.
 */
#include "testcluster/connections.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tessary::testcluster {
namespace {

int PortOf(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  }
  if (addr.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  }
  // Other families, such as Unix sockets, get a value that equals no real port.
  return -1;
}

std::vector<int> OpenSockets() {
  std::vector<int> fds;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) {
    return fds;
  }
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    struct stat st {};
    // Skips "." and "..", which are not numbers, and descriptors that are not sockets.
    if (end != entry->d_name && *end == '\0' && fstat(int(fd), &st) == 0 && S_ISSOCK(st.st_mode)) {
      fds.push_back(int(fd));
    }
  }
  closedir(dir);
  return fds;
}

}  // namespace

void ConnectionTracker::SetServerPort(int port) {
  std::lock_guard lock(mu_);
  server_port_ = port;
}

void ConnectionTracker::Seen(int client_port) {
  std::lock_guard lock(mu_);
  client_ports_.insert(client_port);
}

void ConnectionTracker::Drop(int client_port) {
  std::lock_guard lock(mu_);
  ShutdownMatching({client_port});
}

void ConnectionTracker::DropAll() {
  std::lock_guard lock(mu_);
  ShutdownMatching(client_ports_);
  client_ports_.clear();
}

void ConnectionTracker::ShutdownMatching(const std::set<int>& client_ports) {
  for (int fd : OpenSockets()) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_len = sizeof local;
    socklen_t peer_len = sizeof peer;
    // A listening socket has no peer, so getpeername fails and the listener is left alone.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) {
      continue;
    }
    // Only server-side sockets of this server: its port on our side, a known client port on theirs.
    if (PortOf(local) == server_port_ && client_ports.count(PortOf(peer)) > 0) {
      // Shut down but not closed: the HTTP library still owns the descriptor, and closing it here
      // could let its number be reused under the library.
      shutdown(fd, SHUT_RDWR);
    }
  }
}

}  // namespace tessary::testcluster
