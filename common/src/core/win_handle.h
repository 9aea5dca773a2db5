// RAII owners for Win32 resources. Every handle the product opens is held by one of these, so
// it is released on every path; nothing else in the code calls CloseHandle and friends.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <utility>

namespace korvanta {

// Owns a value of type T released by Traits::close when valid (Traits::invalid() otherwise).
template <class Traits>
class Owned {
 public:
  using value_type = typename Traits::type;

  Owned() = default;
  explicit Owned(value_type value) : value_(value) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : value_(other.release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  value_type get() const { return value_; }
  bool valid() const { return Traits::is_valid(value_); }
  explicit operator bool() const { return valid(); }
  value_type release() { return std::exchange(value_, Traits::invalid()); }
  void reset(value_type value = Traits::invalid()) {
    if (Traits::is_valid(value_)) Traits::close(value_);
    value_ = value;
  }
  // For out-parameters: releases the current value and returns where to put a new one.
  value_type* put() {
    reset();
    return &value_;
  }

 private:
  value_type value_ = Traits::invalid();
};

struct HandleTraits {
  using type = HANDLE;
  static type invalid() { return nullptr; }
  static bool is_valid(type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(type h) { ::CloseHandle(h); }
};

struct ServiceHandleTraits {
  using type = SC_HANDLE;
  static type invalid() { return nullptr; }
  static bool is_valid(type h) { return h != nullptr; }
  static void close(type h) { ::CloseServiceHandle(h); }
};

struct RegKeyTraits {
  using type = HKEY;
  static type invalid() { return nullptr; }
  static bool is_valid(type h) { return h != nullptr; }
  static void close(type h) { ::RegCloseKey(h); }
};

struct LocalMemTraits {
  using type = HLOCAL;
  static type invalid() { return nullptr; }
  static bool is_valid(type h) { return h != nullptr; }
  static void close(type h) { ::LocalFree(h); }
};

struct FindHandleTraits {
  using type = HANDLE;
  static type invalid() { return INVALID_HANDLE_VALUE; }
  static bool is_valid(type h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void close(type h) { ::FindClose(h); }
};

using UniqueHandle = Owned<HandleTraits>;       // process, thread, token, event, mutex, file, snapshot
using ServiceHandle = Owned<ServiceHandleTraits>;  // SCM and service handles
using RegKey = Owned<RegKeyTraits>;
using LocalMem = Owned<LocalMemTraits>;          // LocalAlloc'd memory (security descriptors, ...)
using FindHandle = Owned<FindHandleTraits>;

}  // namespace korvanta

#endif  // _WIN32
