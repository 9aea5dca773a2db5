// The window's workers: detached threads with a name (shown by debuggers and crash reports).
#pragma once

#include <functional>

namespace korvanta::setup {

// Starts `work` on a new detached thread named `name`; false when no thread could be started.
bool start_named_thread(const wchar_t* name, std::function<void()> work);

}  // namespace korvanta::setup
