// tessary-testcluster: runs the in-memory API server until SIGINT or SIGTERM,
// printing its URL and writing an operator kubeconfig for it.
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "testcluster/seed.h"
#include "testcluster/server.h"

namespace {

constexpr const char* kUsage =
    "Usage: tessary-testcluster [--kubeconfig PATH] [--seed] [--http] [--port N] [--token-max-seconds N]\n"
    "                           [--verbose]\n"
    "\n"
    "Runs an in-memory Kubernetes API server on 127.0.0.1 until interrupted and prints its URL.\n"
    "\n"
    "  --kubeconfig PATH        write an operator kubeconfig (mode 0600) to PATH\n"
    "  --seed                   create the demo namespaces and roles\n"
    "  --http                   serve plain HTTP instead of HTTPS\n"
    "  --port N                 listen on port N (default 0: any free port)\n"
    "  --token-max-seconds N    shorten TokenRequest lifetimes to at most N seconds\n"
    "  --verbose                print every request on standard error\n";

// The whole text has to be one number: "80x" stops at x and fails, as do empty text and a value
// too large for long long.
bool ParseInt(std::string_view text, long long* out) {
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// Writes to standard error, which keeps standard output free for the URL, and returns the exit
// code for main to pass on.
int Fail(const std::string& message) {
  std::fprintf(stderr, "tessary-testcluster: %s\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  tessary::testcluster::Options options;
  std::string kubeconfig;
  bool seed = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Advances i past the value so that the loop doesn't take it for an option, and gives null
    // when the option is the last argument. Each call consumes one argument, so an option calls it
    // once.
    const auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    long long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--seed") {
      seed = true;
    } else if (arg == "--http") {
      options.http = true;
    } else if (arg == "--verbose") {
      options.log_requests = true;
    } else if (arg == "--kubeconfig") {
      const char* v = value();
      if (v == nullptr || *v == '\0') {
        return Fail("--kubeconfig needs a path");
      }
      kubeconfig = v;
    } else if (arg == "--port") {
      const char* v = value();
      // The order of the tests matters: null is caught before ParseInt reads the text, and n is
      // compared only once it has been parsed. 65535 passes and 65536 is refused.
      if (v == nullptr || !ParseInt(v, &n) || n < 0 || n > 65535) {
        return Fail("--port needs a port number between 0 (any free port) and 65535");
      }
      options.port = int(n);
    } else if (arg == "--token-max-seconds") {
      const char* v = value();
      // 599 is refused and 600 accepted.
      if (v == nullptr || !ParseInt(v, &n) || n < 600) {
        return Fail("--token-max-seconds needs a whole number of at least 600");
      }
      options.token_max_seconds = n;
    } else {
      std::fputs(kUsage, stderr);
      return Fail("unknown argument " + std::string(arg));
    }
  }

  // The signals are taken by sigwait below; every thread started later inherits the block.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // This has to precede Server::Start. A thread created before it would leave the signals
  // unblocked, and SIGINT could then end the process there instead of waking sigwait.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  auto server = tessary::testcluster::Server::Start(options);
  if (!server) {
    return Fail(server.error().Message());
  }
  // Seeding and the kubeconfig come before the URL is printed, so a caller that waits for the URL
  // finds both done.
  if (seed) {
    if (tessary::Error e = tessary::testcluster::Seed(**server)) {
      return Fail(e.Message());
    }
  }
  if (!kubeconfig.empty()) {
    if (tessary::Error e = (*server)->WriteOperatorKubeconfig(kubeconfig)) {
      return Fail("write kubeconfig: " + e.Message());
    }
  }
  std::printf("%s\n", (*server)->URL().c_str());
  // Standard output is buffered when it goes to a pipe, so without the flush a waiting reader
  // might not see the URL until exit.
  std::fflush(stdout);

  int sig = 0;
  // A signal that arrived during startup is still pending because of the block, and is taken here
  // at once.
  sigwait(&signals, &sig);
  (*server)->Stop();
  return 0;
}
