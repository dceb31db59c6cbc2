// An HTTP server of the test's own on 127.0.0.1 that serves a few files by
// path and answers 404 to everything else, noting each path asked for.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace parvo::testing {

class FileServer {
 public:
  // `files`: request path ("/a/b.zip") to the bytes served for it.
  explicit FileServer(std::map<std::string, std::string> files);
  ~FileServer();
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  // "http://127.0.0.1:PORT", without a trailing "/".
  std::string base() const;
  // The paths asked for so far, in order.
  std::vector<std::string> requests() const;

 private:
  void serve();
  void answer(std::intptr_t client);

  std::map<std::string, std::string> files_;
  std::intptr_t socket_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace parvo::testing
