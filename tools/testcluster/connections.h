#pragma once

#include <mutex>
#include <set>

namespace tessary::testcluster {

// Knows the server's open connections by the client's port, so that one can
// be cut on purpose (a dropped-connection fault) and all of them at shutdown,
// when idle keep-alive connections would otherwise hold the workers.
// cpp-httplib does not hand out its sockets, so they are found among the
// process's descriptors by their addresses. Safe to use from any thread.
class ConnectionTracker {
 public:
  void SetServerPort(int port);
  // Remembers a connection from the given client port.
  void Seen(int client_port);
  // Shuts down the connection from `client_port`; the client sees it closed
  // without an answer.
  void Drop(int client_port);
  // Shuts down every connection still open.
  void DropAll();

 private:
  void ShutdownMatching(const std::set<int>& client_ports);

  std::mutex mu_;
  int server_port_ = 0;
  std::set<int> client_ports_;
};

}  // namespace tessary::testcluster
