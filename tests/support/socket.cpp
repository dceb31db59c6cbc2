/*
 * Picks the Winsock or POSIX call for each step; the start asks for Winsock 2.2 and ignores the
 * result.
 */
#include "support/socket.hpp"

namespace parvo::testing {

void close_sock(Sock s) {
#ifdef _WIN32
  ::closesocket(s);
#else
  ::close(s);
#endif
}

void start_sockets() {
#ifdef _WIN32
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
}

void stop_sockets() {
#ifdef _WIN32
  ::WSACleanup();
#endif
}

}  // namespace parvo::testing
