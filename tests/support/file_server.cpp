/*
 * Serves fixed bytes over HTTP on a loopback port that the system picks, handling one connection
 * at a time on a background thread. The constructor binds, listens and starts serve, which runs
 * until the destructor sets stop_. answer reads the request headers, records the path under mutex_
 * and replies 200 or 404 with Connection: close. requests() copies that record under the same
 * mutex.
 */
#include "support/file_server.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/select.h>
#endif

#include "support/socket.hpp"

namespace parvo::testing {
namespace {

// True once `s` has something to read; false after 50 ms, so that the
// server's loop sees its stop flag.
bool readable(Sock s) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait{0, 50'000};
  return ::select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &wait) > 0;
}

// Sends until every byte is gone, but stops quietly on a send error or a closed peer and leaves
// the reply short.
void send_all(Sock s, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto n = ::send(s, bytes.data() + at, static_cast<int>(bytes.size() - at), 0);
    if (n <= 0) return;
    at += static_cast<std::size_t>(n);
  }
}

}  // namespace

FileServer::FileServer(std::map<std::string, std::string> files) : files_(std::move(files)) {
  start_sockets();
  Sock s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The address is left zeroed, so bind takes any free port and getsockname reads it back. On any
  // failure socket_ stays -1, no thread starts and base() reports port 0.
  if (s == kNoSock || ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::listen(s, SOMAXCONN) != 0) {
    ADD_FAILURE() << "cannot serve on 127.0.0.1";
    if (s != kNoSock) close_sock(s);
    return;
  }
  socket_ = static_cast<std::intptr_t>(s);
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FileServer::~FileServer() {
  stop_ = true;
  // Joins before closing, so the serving thread never selects on a closed handle.
  if (thread_.joinable()) thread_.join();
  if (socket_ != -1) close_sock(as_sock(socket_));
  stop_sockets();
}

std::string FileServer::base() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> FileServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FileServer::serve() {
  while (!stop_) {
    if (!readable(as_sock(socket_))) continue;
    const Sock client = ::accept(as_sock(socket_), nullptr, nullptr);
    if (client == kNoSock) continue;
    answer(static_cast<std::intptr_t>(client));
    close_sock(client);
  }
}

void FileServer::answer(std::intptr_t client) {
  const Sock c = as_sock(client);
  std::string request;
  char buffer[4096];
  // Reads until the blank line that ends the headers, or until 64 KiB have come; a request body is
  // never read.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
    if (!readable(c)) {
      // The stop flag is checked after each idle 50 ms, so a client that never finishes its
      // request cannot hold up the destructor.
      if (stop_) return;
      continue;
    }
    const auto n = ::recv(c, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  // "GET /path HTTP/1.1"
  const std::size_t from = request.find(' ') + 1;
  // For "GET /a/b.zip HTTP/1.1" the first space is at 3, so the path starts at 4 and is
  // "/a/b.zip". A query string stays part of the path.
  const std::string path = request.substr(from, request.find(' ', from) - from);
  {
    std::lock_guard lock(mutex_);
    // Recorded before the lookup, so paths answered with 404 are listed too.
    requests_.push_back(path);
  }
  const auto file = files_.find(path);
  const bool found = file != files_.end();
  const std::string body = found ? file->second : "not found";
  send_all(c, std::string(found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") +
                  "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
}

}  // namespace parvo::testing
