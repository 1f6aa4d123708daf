// autostudy-slow-link: a slow network for the end-to-end tests, a TCP proxy on 127.0.0.1 that
// delays and throttles what it forwards (see slow_link.h). Test support; never installed.

#include <arpa/inet.h>
#include <netdb.h>
#include <pthread.h>

#include <charconv>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "slow_link.h"

namespace {

const char kUsage[] =
    "usage: autostudy-slow-link --to HOST:PORT [--listen PORT] [--rtt MS] [--jitter MS]\n"
    "                           [--rate KBIT]\n"
    "  --to HOST:PORT  where every connection is forwarded to\n"
    "  --listen PORT   port on 127.0.0.1 to listen on (default 0: any free port)\n"
    "  --rtt MS        round-trip time added: each chunk goes on MS/2 after it arrived\n"
    "  --jitter MS     a uniform extra 0..MS per chunk, never reordering a connection's bytes\n"
    "  --rate KBIT     bandwidth cap per direction of each connection (default 0: none)\n"
    "Prints \"slow-link listening on 127.0.0.1:PORT\" once ready; ends on SIGTERM or SIGINT.\n";

struct Options {
  int listenPort = 0;
  std::string host;
  int port = 0;
  testsupport::LinkShape shape;
};

// Reads the whole text as a number from 0 to high and writes value only on success. from_chars
// stops at the first character it cannot use, so the end check refuses "80ms"; empty text and a
// number too large for int give an error code, and "-5" parses but falls to the range check.
bool ParseNumber(const std::string& text, int high, int& value) {
  int parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < 0 || parsed > high)
    return false;
  value = parsed;
  return true;
}

// Options, or nullopt after saying what is wrong.
std::optional<Options> Parse(const std::vector<std::string>& args) {
  Options options;
  // Walks over pairs of flag and value. A lone last argument is skipped here and refused below by
  // the odd count: of three arguments only the first two are read. A flag given twice keeps its
  // last value.
  for (size_t i = 0; i + 1 < args.size(); i += 2) {
    const std::string& flag = args[i];
    const std::string& value = args[i + 1];
    int ms = 0;
    bool good = true;
    if (flag == "--listen") {
      good = ParseNumber(value, 65535, options.listenPort);
    } else if (flag == "--to") {
      // The last colon splits the text: "localhost:8443" gives host localhost and port 8443. A
      // colon at position 0 means an empty host, and port 0 passes ParseNumber but is refused
      // separately.
      const size_t colon = value.rfind(':');
      good = colon != std::string::npos && colon > 0 &&
             ParseNumber(value.substr(colon + 1), 65535, options.port) && options.port > 0;
      options.host = value.substr(0, colon);
    } else if (flag == "--rtt" || flag == "--jitter") {
      good = ParseNumber(value, 600000, ms);
      (flag == "--rtt" ? options.shape.rtt : options.shape.jitter) = std::chrono::milliseconds(ms);
    } else if (flag == "--rate") {
      good = ParseNumber(value, 10000000, options.shape.rateKbit);
    } else {
      std::cerr << "autostudy-slow-link: unknown option " << flag << '\n';
      return std::nullopt;
    }
    if (!good) {
      std::cerr << "autostudy-slow-link: bad value for " << flag << ": " << value << '\n';
      return std::nullopt;
    }
  }
  if (args.size() % 2 != 0 || options.host.empty()) {
    std::cerr << "autostudy-slow-link: every option takes a value, and --to is needed\n";
    return std::nullopt;
  }
  return options;
}

std::optional<sockaddr_in> Resolve(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  // Copied before freeaddrinfo releases the list. The hints ask for IPv4 alone, which makes the
  // cast valid. No service name was passed, so the port is filled in afterwards, in network byte
  // order.
  sockaddr_in address = *reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  freeaddrinfo(found);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  const std::optional<Options> options = Parse(args);
  if (!options) {
    std::cerr << kUsage;
    return 2;
  }
  const std::optional<sockaddr_in> target = Resolve(options->host, options->port);
  if (!target) {
    std::cerr << "autostudy-slow-link: cannot resolve " << options->host << '\n';
    return 1;
  }

  // The signals are taken by sigwait below; the link's threads inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // This must come before any thread is started: a thread with the signals unblocked could take
  // one, and its default action would end the process without reaching sigwait.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  testsupport::SlowLink link(*target, options->shape);
  const int port = link.Listen(options->listenPort);
  if (port < 0) {
    std::cerr << "autostudy-slow-link: cannot listen on 127.0.0.1:" << options->listenPort << '\n';
    return 1;
  }
  // The port is already bound, so whoever reads this line can connect; endl flushes it at once,
  // even into a pipe.
  std::cout << "slow-link listening on 127.0.0.1:" << port << std::endl;
  std::thread forwarding([&link] { link.Run(); });
  int signal = 0;
  sigwait(&stopSignals, &signal);
  // Stop makes Run return; the join must then finish before link is destroyed, since the
  // forwarding thread uses it by reference.
  link.Stop();
  forwarding.join();
  return 0;
}
