/*
 * Keeps a loopback port from construction until close(), and a test can switch it from refusing to
 * accepting connections. Binding port 0 lets the system pick a free port, which getsockname reads
 * back. A failure leaves socket_ at -1 and port() at 0.
 */
#include "support/port_holder.hpp"

#include <gtest/gtest.h>

#include "support/socket.hpp"

namespace parvo::testing {

PortHolder::PortHolder() {
  start_sockets();
  Sock s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == kNoSock) {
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
    close_sock(s);
    return;
  }
  socket_ = static_cast<std::intptr_t>(s);
  port_ = ntohs(addr.sin_port);
}

PortHolder::~PortHolder() {
  close();
  stop_sockets();
}

void PortHolder::listen() {
  // A deep backlog: probes connect and hang up without being accepted.
  if (socket_ == -1 || ::listen(as_sock(socket_), SOMAXCONN) != 0) ADD_FAILURE() << "cannot listen";
}

// A second call, or the destructor after a call, does nothing because socket_ is reset to -1.
void PortHolder::close() {
  if (socket_ == -1) return;
  close_sock(as_sock(socket_));
  socket_ = -1;
}

}  // namespace parvo::testing
