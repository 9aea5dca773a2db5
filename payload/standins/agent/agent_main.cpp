// Stand-in agent (KorvantaAgent.exe): runs until the agent shutdown event
// "Global\Korvanta.AgentShutdown" is signalled, then exits with 0. Knobs: agent.ignore_shutdown,
// agent.hold_file, agent.log.
#include <windows.h>

#include "common/knobs.h"
#include "common/named_objects.h"
#include "common/standin_session.h"

int wmain(int, wchar_t**) {
  using namespace korvanta::standin;
  StandinSession session(AGENT_PROGRAM);
  // Without its event the agent could never be asked to stop; it stays up all the same, as a
  // program that ignores the request would, and is left to the installer's termination.
  if (!session.wait_for_shutdown_event(AGENT_SHUTDOWN_EVENT)) session.block_forever();
  session.log().line("exiting");
  return 0;
}
