// The product's "Korvanta.lnk" shortcuts in the Start menus and on the desktops, of all users
// and of the current (elevated) user. Removal also takes the names earlier releases used, so
// creation always writes fresh links.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace korvanta::setup {

inline constexpr std::string_view SHORTCUT_NAME = "Korvanta.lnk";
// Removed in this order: the current name first, then the legacy ones.
inline constexpr std::array<std::string_view, 4> REMOVED_SHORTCUT_NAMES = {
    "Korvanta.lnk", "zorv-remote.lnk", "ZORV Remote.lnk", "ZORV-REMOTE.lnk"};

// Deletes every known shortcut name in the four folders; never fails.
void remove_shortcuts();

// Writes "Korvanta.lnk" pointing at `app_path` (working folder the install folder, icon 0 of the
// program) into each folder that resolves. Fails with the system's error of the first shell
// call that fails; links already saved stay.
Status create_shortcuts(const std::string& app_path);

}  // namespace korvanta::setup
