// The one operation that installs the product (first install, upgrade and reinstall alike),
// reporting progress at eight fixed points through a ProgressReporter.
#pragma once

#include "core/failure.h"
#include "lib/install_progress.h"  // ProgressReporter, FilesReady

namespace korvanta::setup {

Result<FilesReady> run_install_transaction(const ProgressReporter& report);

}  // namespace korvanta::setup
