// What the user is told about a failed install: the failure's top text is tested for a few
// class keys, in a fixed order, and the first key found picks the Turkish message. Causes
// deeper in the chain never decide.
#pragma once

#include <string>

#include "core/failure.h"

namespace korvanta::setup {

std::string user_message(const Failure& failure);

// A modal error box with no owner, caption "Korvanta", OK button and the error icon.
void show_failure_box(const std::string& text);

}  // namespace korvanta::setup
