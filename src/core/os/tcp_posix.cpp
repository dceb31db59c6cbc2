// Whether a TCP port answers (the native build on Linux).
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "core/os/fd_posix.hpp"
#include "core/os/os.hpp"

namespace parvo::os {

using posix::Fd;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

}  // namespace

// Tries each address the host and port resolve to, in order, with a non-blocking connect, and
// stops at the first that succeeds; the limit counts from after the lookup, and false covers both
// a failed lookup and no address answering.
bool tcp_connect(std::string_view host, std::uint16_t port, milliseconds limit) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (::getaddrinfo(std::string(host).c_str(), std::to_string(port).c_str(), &hints, &list) != 0) {
    return false;
  }
  const auto start = Clock::now();
  bool connected = false;
  for (addrinfo* a = list; a != nullptr && !connected; a = a->ai_next) {
    Fd sock(::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
    if (sock.get() < 0) continue;
    if (::connect(sock.get(), a->ai_addr, a->ai_addrlen) == 0) {
      connected = true;
      break;
    }
    // A refusal or other immediate error moves straight on to the next address.
    if (errno != EINPROGRESS) continue;
    const auto elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    if (elapsed >= limit) break;
    pollfd p{sock.get(), POLLOUT, 0};
    // Each wait gets what remains of the limit, capped at 60 seconds to fit poll's int timeout:
    // with a limit of 2000 ms and 1500 elapsed, it waits 500 ms.
    const auto wait = std::min<long long>((limit - elapsed).count(), 60'000);
    if (::poll(&p, 1, static_cast<int>(wait)) != 1) continue;
    int error = 0;
    socklen_t len = sizeof error;
    // A writable socket only means the attempt finished, and SO_ERROR tells whether it succeeded.
    connected = ::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
  }
  ::freeaddrinfo(list);
  return connected;
}

}  // namespace parvo::os
