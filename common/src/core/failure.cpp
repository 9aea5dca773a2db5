#include "core/failure.h"

#include "core/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#endif

namespace korvanta {

Failure::Failure(std::string message) : message_(std::move(message)) {}

Failure::Failure(std::string message, Failure cause)
    : message_(std::move(message)),
      cause_(std::make_shared<const Failure>(std::move(cause))) {}

namespace {

std::string system_message(std::uint32_t code) {
#ifdef _WIN32
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text;
  if (length != 0 && buffer != nullptr) text.assign(buffer, length);
  if (buffer != nullptr) LocalFree(buffer);
  // The system's texts end with a period and CR LF (and sometimes a blank); keep the sentence.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) return "Unknown error";
  return narrow(text);
#else
  return std::strerror(static_cast<int>(code));
#endif
}

}  // namespace

Failure Failure::os_error(std::uint32_t code) {
  Failure failure(system_message(code) + " (os error " + std::to_string(code) + ")");
  failure.os_code_ = code;
  return failure;
}

Failure Failure::cancellation(std::string message) {
  Failure failure(std::move(message));
  failure.cancellation_ = true;
  return failure;
}

Failure Failure::last_os_error() {
#ifdef _WIN32
  return os_error(GetLastError());
#else
  return os_error(static_cast<std::uint32_t>(errno));
#endif
}

std::string Failure::full_text() const {
  std::string text = message_;
  for (const Failure* link = cause_.get(); link != nullptr; link = link->cause_.get()) {
    text += ": ";
    text += link->message_;
  }
  return text;
}

Failure Failure::wrap(std::string outer_message) const& {
  return Failure(std::move(outer_message), *this);
}

Failure Failure::wrap(std::string outer_message) && {
  return Failure(std::move(outer_message), std::move(*this));
}

}  // namespace korvanta
