// Removing the installed product, as the list of installed programs starts it: the running
// product is stopped, the service program unregisters its service, the shortcuts, the uninstall
// entry, the three programs and the staging folder go. Best effort from end to end: nothing
// stops the next step and nothing is reported. The installer's copy and its log stay (the
// uninstall normally runs from that copy), and so do the autostart value, config.json and
// everything else the product keeps in its data folders.
#pragma once

namespace korvanta::setup {

void run_uninstall();

}  // namespace korvanta::setup
