// The one failure type of the product: a message with an optional cause, forming a chain.
// The outermost message ("top text") is what callers classify; the whole chain joined by ": "
// ("full text") is what the log records. Fallible functions return Result<T>.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace korvanta {

class Failure {
 public:
  explicit Failure(std::string message);
  Failure(std::string message, Failure cause);

  // The system's text for a Win32 error code, a blank, then "(os error N)".
  static Failure os_error(std::uint32_t code);
  // os_error() of GetLastError() (errno on non-Windows builds).
  static Failure last_os_error();
  // The failure of work that was stopped on request (a progress answer "stop"), as opposed to
  // work that went wrong. Only the code that stopped the work makes one; no text, however it
  // reads, turns another failure into a cancellation (a system message may well contain the
  // same word).
  static Failure cancellation(std::string message);

  const std::string& top_text() const { return message_; }
  std::string full_text() const;
  const Failure* cause() const { return cause_.get(); }
  // The OS error code carried by this failure, 0 when it is not an OS error.
  std::uint32_t os_code() const { return os_code_; }
  // Whether this failure itself (not a cause of it) is a cancellation.
  bool is_cancellation() const { return cancellation_; }

  // Wraps this failure as the cause of a new outer failure.
  Failure wrap(std::string outer_message) const&;
  Failure wrap(std::string outer_message) &&;

 private:
  std::string message_;
  std::shared_ptr<const Failure> cause_;
  std::uint32_t os_code_ = 0;
  bool cancellation_ = false;
};

template <class T>
using Result = std::expected<T, Failure>;
using Status = std::expected<void, Failure>;

inline std::unexpected<Failure> fail(std::string message) {
  return std::unexpected(Failure(std::move(message)));
}
inline std::unexpected<Failure> fail(std::string message, Failure cause) {
  return std::unexpected(Failure(std::move(message), std::move(cause)));
}
inline std::unexpected<Failure> fail(Failure failure) {
  return std::unexpected(std::move(failure));
}
inline std::unexpected<Failure> fail_os(std::uint32_t code) {
  return std::unexpected(Failure::os_error(code));
}
inline std::unexpected<Failure> fail_last_os() {
  return std::unexpected(Failure::last_os_error());
}

}  // namespace korvanta
