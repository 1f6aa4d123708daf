#include "server/dropped_connection.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <filesystem>
#include <string>

namespace autostudy::demo {
namespace {

// The port of a socket's own or its peer's IPv4 address, or -1.
int PortOf(int fd, bool peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  const int status = peer ? getpeername(fd, generic, &length) : getsockname(fd, generic, &length);
  return status == 0 && address.sin_family == AF_INET ? ntohs(address.sin_port) : -1;
}

}  // namespace

bool DropConnection(const httplib::Request& request) {
  // The request does not name its socket; the pair of ports does, among the process's files.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string name = entry.path().filename().string();
    int fd = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    if (PortOf(fd, false) == request.local_port && PortOf(fd, true) == request.remote_port)
      return shutdown(fd, SHUT_RDWR) == 0;
  }
  return false;
}

}  // namespace autostudy::demo
