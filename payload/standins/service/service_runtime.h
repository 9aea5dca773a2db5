// The service program as started by the service control manager: reports RUNNING, starts the
// agent (KorvantaAgent.exe beside its own image; it is not restarted if it ends) and runs until
// SERVICE_CONTROL_STOP (or SHUTDOWN), then reports STOPPED. It leaves the agent alone on stop:
// stopping agents is the installer's business, through the agent shutdown event.
// Knobs: service.no_agent, service.stop_pending, service.hold_file, service.log.
#pragma once

namespace korvanta::standin {

// Connects to the service control manager and runs the service until it stops. Returns the
// process exit code: 0, or 1 when the program was not started by the manager.
int run_as_service();

}  // namespace korvanta::standin
