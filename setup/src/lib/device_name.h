// The device name as the product stores it: upper-case ASCII letters, digits and "-". Shared by
// the identity provisioning, which stores the name, and the installer window, which shows the
// name in that form while it is typed.
#pragma once

#include <string>
#include <string_view>

namespace korvanta::setup {

// Upper-case ASCII letters, digits and "-": blanks become "-", Turkish letters fold to their
// ASCII base letter, a-z are upper-cased, every other character is dropped. May be empty.
std::string normalize_device_name(std::string_view name);

}  // namespace korvanta::setup
