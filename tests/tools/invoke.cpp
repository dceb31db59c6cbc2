// Test driver: runs one command through the command table and prints what the
// page would receive. `invoke NAME [PAYLOAD]` or `invoke NAME --bytes TEXT`.
// Exit status 0 for an answer, 1 for a failure, 2 for bad usage.
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after windows.h
#include <shellapi.h>
#endif

#include "app/dispatch_command.hpp"
#include "app_info.hpp"
#include "core/os/os.hpp"

namespace {

// The arguments as UTF-8 (on Windows argv holds the ANSI code page).
std::vector<std::string> arguments(int argc, char** argv) {
  std::vector<std::string> out;
#ifdef _WIN32
  (void)argc;
  (void)argv;
  int n = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
  for (int i = 0; i < n; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), size, nullptr, nullptr);
    out.push_back(std::move(arg));
  }
  LocalFree(wide);
  // The answer's bytes as they are, without line-end translation.
  _setmode(_fileno(stdout), _O_BINARY);
#else
  out.assign(argv, argv + argc);
#endif
  return out;
}

}  // namespace

int main(int argc_in, char** argv_in) {
  const std::vector<std::string> argv = arguments(argc_in, argv_in);
  const int argc = static_cast<int>(argv.size());
  if (argc < 2) {
    std::cerr << "usage: invoke NAME [PAYLOAD | --bytes TEXT]\n";
    return 2;
  }
  parvo::Request request;
  request.name = argv[1];
  if (argc >= 3 && argv[2] == "--bytes") {
    request.payload.raw_bytes = true;
  } else if (argc >= 3) {
    request.payload.json = parvo::Json::parse(argv[2], nullptr, false);
    if (request.payload.json.is_discarded()) {
      std::cerr << "invoke: the payload is not JSON\n";
      return 2;
    }
  }
  request.app.version = parvo::kAppVersion;
  request.app.open = [](std::string_view target) { return parvo::os::open_with_default(target); };

  std::mutex mutex;
  std::condition_variable answered;
  bool done = false, ok = false;
  std::string text;
  request.reply = [&](bool success, std::string json_text) {
    std::lock_guard lock(mutex);
    ok = success;
    text = std::move(json_text);
    done = true;
    answered.notify_all();
  };
  parvo::invoke_command(std::move(request));
  std::unique_lock lock(mutex);
  answered.wait(lock, [&] { return done; });
  if (!ok) {
    // A failure travels as a JSON string; print the text itself.
    text = parvo::Json::parse(text).get<std::string>();
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  return ok ? 0 : 1;
}
