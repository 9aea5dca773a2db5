#include "pencere/worker_thread.h"

#include <windows.h>

#include <exception>
#include <string>
#include <system_error>
#include <thread>

namespace korvanta::setup {

namespace {

// SetThreadDescription exists from Windows 10 1607 on and is missing from the MinGW headers.
void name_current_thread(const wchar_t* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set != nullptr) set(GetCurrentThread(), name);
}

}  // namespace

bool start_named_thread(const wchar_t* name, std::function<void()> work) {
  try {
    std::thread([name, work = std::move(work)] {
      name_current_thread(name);
      try {
        work();
      } catch (...) {
        // The work reports its own exceptions; one thrown while reporting ends only this thread.
      }
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

Failure current_exception_failure(std::string_view thread) {
  std::string message = "beklenmeyen hata (" + std::string(thread) + ")";
  try {
    throw;
  } catch (const std::exception& caught) {
    return Failure(std::move(message), Failure(caught.what()));
  } catch (...) {
    return Failure(std::move(message));
  }
}

}  // namespace korvanta::setup
