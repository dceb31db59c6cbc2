// The socket calls the tests' own servers share, alike on POSIX and Windows:
// the handle type, its "none" value, closing, and bringing Winsock up.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace parvo::testing {

#ifdef _WIN32
using Sock = SOCKET;
inline constexpr Sock kNoSock = INVALID_SOCKET;
#else
using Sock = int;
inline constexpr Sock kNoSock = -1;
#endif

void close_sock(Sock s);

// The handle as kept in a header that does not see the socket types.
inline Sock as_sock(std::intptr_t s) {
  return static_cast<Sock>(s);
}

// Winsock needs a start before the first socket and an end for each start;
// nothing to do on POSIX.
void start_sockets();
void stop_sockets();

}  // namespace parvo::testing
