// The window's workers: detached threads with a name (shown by debuggers and crash reports).
// An exception must never end the process unnoticed: each worker's work catches at its top
// and turns what it caught into a failure (current_exception_failure) that it logs and posts;
// anything that still escapes is caught here as a last resort.
#pragma once

#include <functional>
#include <string_view>

#include "core/failure.h"

namespace korvanta::setup {

// Starts `work` on a new detached thread named `name`; false when no thread could be started.
bool start_named_thread(const wchar_t* name, std::function<void()> work);

// Inside a catch block: the exception in flight as a failure, "beklenmeyen hata (<thread>)"
// caused by the exception's own text (none for an exception that is not a std::exception).
Failure current_exception_failure(std::string_view thread);

}  // namespace korvanta::setup
