// TEST-ONLY driver of the installer's identity step, for the end-to-end scripts; never shipped.
// It does what the device form's save does once the user has answered: write the name and the
// connection password (or keep the saved identity), then launch the installed application. The
// installer log and config.json are the real ones of the machine it runs on.
//
//   identity_probe apply <name> [password]   apply_identity, then launch_application
//   identity_probe keep                      keep_saved_identity, then launch_application
//
// Exit code 0 on success, 1 when the identity step failed (its full text printed), 2 on misuse.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/text.h"
#include "lib/install_layout.h"
#include "main/identity_provisioning.h"
#include "main/launch_application.h"

using namespace korvanta;
using namespace korvanta::setup;

int wmain(int argc, wchar_t** argv) {
  // The test scripts tell a run that never got here from one that failed (tests/harness/e2e.sh).
  std::fputs("started\n", stderr);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  if (args.empty()) return 2;

  Status saved;
  if (args[0] == "apply" && (args.size() == 2 || args.size() == 3)) {
    const std::optional<std::string> password =
        args.size() == 3 ? std::optional<std::string>(args[2]) : std::nullopt;
    saved = apply_identity(args[1], password);
  } else if (args[0] == "keep" && args.size() == 1) {
    saved = keep_saved_identity();
  } else {
    return 2;
  }
  if (!saved) {
    std::printf("error=%s\n", saved.error().full_text().c_str());
    return 1;
  }
  launch_application(install_path(APP_EXE_NAME));
  std::printf("ok\n");
  return 0;
}
