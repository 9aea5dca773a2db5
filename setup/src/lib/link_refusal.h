// The installer's account of what it left alone because another account could have prepared
// it: a link (junction, symbolic link) or a path that resolves elsewhere where it meant to
// delete or write. One line per refused path, "[SETUP] link skipped path={path} reason={why}",
// the reason being the refusal's own word (reparse-point, redirected, wrong-kind).
#pragma once

#include <string_view>

#include "core/failure.h"

namespace korvanta::setup {

void log_link_skipped(std::string_view path, std::string_view reason);

// Logs the skip when `failure` is a refusal and says whether it was one.
bool log_if_refused(std::string_view path, const Failure& failure);

}  // namespace korvanta::setup
