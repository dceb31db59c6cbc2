// Whether a TCP port answers (the windows build).
// winsock2.h before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>

#include "core/os/os.hpp"
#include "core/os/util_win32.hpp"

namespace parvo::os {

using win32::widen;

bool tcp_connect(std::string_view host, std::uint16_t port, std::chrono::milliseconds limit) {
  // Winsock is started once per process, on the first call; if that startup failed, `ready` stays
  // false and every later call returns false without trying again.
  static std::once_flag started;
  static bool ready = false;
  std::call_once(started, [] {
    WSADATA data;
    ready = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  });
  if (!ready) return false;

  addrinfoW hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfoW* found = nullptr;
  // The port is passed as a service string, so "8080" resolves to that TCP port. Any resolution
  // failure answers false, and every later path must reach FreeAddrInfoW below.
  if (GetAddrInfoW(widen(host).c_str(), std::to_wstring(port).c_str(), &hints, &found) != 0) {
    return false;
  }
  // One deadline covers all resolved addresses. For example, with a 2000 ms limit, if the first
  // address uses up the whole wait, later addresses still get a connect call but no waiting.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool connected = false;
  for (addrinfoW* a = found; a != nullptr && !connected; a = a->ai_next) {
    SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (s == INVALID_SOCKET) continue;
    u_long non_blocking = 1;
    // Non-blocking mode makes connect return WSAEWOULDBLOCK at once instead of waiting out the
    // system's own timeout, so the select below bounds the wait.
    ioctlsocket(s, FIONBIO, &non_blocking);
    if (connect(s, a->ai_addr, static_cast<int>(a->ai_addrlen)) == 0) {
      connected = true;
    } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left > 0) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(s, &writable);
        FD_SET(s, &failed);
        // Splits the remaining microseconds into seconds and microseconds: 2500000 gives {2,
        // 500000}.
        timeval tv{static_cast<long>(left / 1000000), static_cast<long>(left % 1000000)};
        // Winsock ignores the first argument. A refused connection shows in `failed`, not
        // `writable`, and SO_ERROR then confirms that the connect completed without error.
        if (select(0, nullptr, &writable, &failed, &tv) > 0 && FD_ISSET(s, &writable)) {
          int error = 0;
          int size = sizeof(error);
          getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size);
          connected = error == 0;
        }
      }
    }
    // The socket is closed in every case; only whether it connected is reported.
    closesocket(s);
  }
  FreeAddrInfoW(found);
  return connected;
}

}  // namespace parvo::os
