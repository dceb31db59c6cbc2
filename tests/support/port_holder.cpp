#include "support/port_holder.hpp"

#include <gtest/gtest.h>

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
namespace {

#ifdef _WIN32
using Native = SOCKET;
constexpr Native kNone = INVALID_SOCKET;
void close_native(Native s) {
  ::closesocket(s);
}
#else
using Native = int;
constexpr Native kNone = -1;
void close_native(Native s) {
  ::close(s);
}
#endif

Native native(std::intptr_t s) {
  return static_cast<Native>(s);
}

}  // namespace

PortHolder::PortHolder() {
#ifdef _WIN32
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
#endif
  Native s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNone) {
    ADD_FAILURE() << "no socket";
    return;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ADD_FAILURE() << "cannot bind a port on 127.0.0.1";
    close_native(s);
    return;
  }
  socket_ = static_cast<std::intptr_t>(s);
  port_ = ntohs(addr.sin_port);
}

PortHolder::~PortHolder() {
  close();
#ifdef _WIN32
  ::WSACleanup();
#endif
}

void PortHolder::listen() {
  // A deep backlog: probes connect and hang up without being accepted.
  if (socket_ == -1 || ::listen(native(socket_), SOMAXCONN) != 0) ADD_FAILURE() << "cannot listen";
}

void PortHolder::close() {
  if (socket_ == -1) return;
  close_native(native(socket_));
  socket_ = -1;
}

}  // namespace parvo::testing
