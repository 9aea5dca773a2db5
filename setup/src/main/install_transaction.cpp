#include "main/install_transaction.h"

#include <windows.h>

#include "core/text.h"
#include "lib/folder_tree.h"
#include "lib/install_layout.h"
#include "main/payload.h"

namespace korvanta::setup {

namespace {

// Creates the install folder with any missing parents.
Status create_install_folder() { return create_folder_tree(widen(INSTALL_DIR)); }

}  // namespace

// The first steps of the install road: payload check, first progress call, install folder and
// the payload line. The stop, swap and registration steps are assembled here as they land;
// until then the transaction stops with a failure instead of pretending to have installed.
Result<FilesReady> run_install_transaction(const ProgressReporter& report) {
  if (Status ok = check_payloads(); !ok) return fail(ok.error());
  if (!report(0, false)) return fail("iptal");
  if (Status ok = create_install_folder(); !ok) return fail(ok.error());
  log_payload_versions();
  return fail("kurulum adimlari bu surumde yok");
}

}  // namespace korvanta::setup
