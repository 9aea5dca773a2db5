// RAII owners for COM: the apartment of the calling thread, interface pointers and CoTaskMem
// strings. COM is initialised and uninitialised around each use, on the thread that uses it.
#pragma once

#ifdef _WIN32
#include <objbase.h>

#include <utility>

namespace korvanta {

// CoInitializeEx for the object's lifetime, single-threaded unless told otherwise. The result
// is not examined: a thread already in an apartment still gets a balanced CoUninitialize when
// the call succeeded (S_OK or S_FALSE), and none when it did not.
class ComApartment {
 public:
  explicit ComApartment(COINIT model = COINIT_APARTMENTTHREADED)
      : initialised_(SUCCEEDED(::CoInitializeEx(nullptr, model))) {}
  ~ComApartment() {
    if (initialised_) ::CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  bool initialised_;
};

// Owns one reference to a COM interface.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      ptr_ = std::exchange(other.ptr_, nullptr);
    }
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  void reset() {
    if (ptr_) std::exchange(ptr_, nullptr)->Release();
  }
  // For out-parameters (void** as CoCreateInstance and QueryInterface take them).
  void** put_void() {
    reset();
    return reinterpret_cast<void**>(&ptr_);
  }
  T** put() {
    reset();
    return &ptr_;
  }

 private:
  T* ptr_ = nullptr;
};

// Owns a string the system allocated with CoTaskMemAlloc (known folder paths, ...).
class CoTaskString {
 public:
  CoTaskString() = default;
  ~CoTaskString() { ::CoTaskMemFree(ptr_); }
  CoTaskString(const CoTaskString&) = delete;
  CoTaskString& operator=(const CoTaskString&) = delete;

  const wchar_t* get() const { return ptr_; }
  PWSTR* put() {
    ::CoTaskMemFree(std::exchange(ptr_, nullptr));
    return &ptr_;
  }

 private:
  PWSTR ptr_ = nullptr;
};

}  // namespace korvanta

#endif  // _WIN32
