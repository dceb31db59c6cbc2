// A TCP port of the test's own on 127.0.0.1: bound at once (connections are
// refused, and no other program can take it), listening on request.
#pragma once

#include <cstdint>

namespace parvo::testing {

class PortHolder {
 public:
  PortHolder();
  ~PortHolder();
  PortHolder(const PortHolder&) = delete;
  PortHolder& operator=(const PortHolder&) = delete;

  std::uint16_t port() const { return port_; }
  // From now on connections to the port succeed.
  void listen();
  // Releases the port: connections are refused again.
  void close();

 private:
  std::intptr_t socket_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace parvo::testing
