#include <windows.h>

#include <memory>

#include "host/startup_thread.hpp"
#include "host/win32_error.hpp"
#include "host/win32_text.hpp"

namespace parvo::host {
namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

DWORD WINAPI thread_main(LPVOID arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  // Named where the system can (Windows 10 1607 on); mingw does not declare it.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    if (auto set = reinterpret_cast<SetDescription>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))) {
      set(GetCurrentThread(), win32::widen(start->name).c_str());
    }
  }
  start->body();
  return 0;
}

}  // namespace

Result<void> run_on_thread(const std::string& name, std::size_t stack_bytes,
                           std::function<void()> body) {
  auto start = std::make_unique<Start>(Start{name, std::move(body)});
  // The size is the stack's reservation, as the main thread's is.
  HANDLE thread = CreateThread(nullptr, stack_bytes, thread_main, start.get(),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return fail(win32::system_error_text(GetLastError()));
  start.release();  // the thread owns it now
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace parvo::host
