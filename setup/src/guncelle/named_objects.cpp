#include "guncelle/named_objects.h"

#include <string>

#include "core/clock.h"
#include "guncelle/proc_system.h"
#include "lib/setup_log.h"

namespace korvanta::setup {

void signal_named_event(std::string_view name) {
  ProcSystem& os = proc_system();
  if (os.set_existing_event(name)) {
    setup_log("[SETUP] event set " + std::string(name));
    return;
  }
  os.create_signalled_event(name, PRODUCT_OBJECT_SDDL);
}

bool wait_single_instance_free(int timeout_ms) {
  ProcSystem& os = proc_system();
  const Millis start = clock().now();
  for (;;) {
    if (os.probe_mutex(SINGLE_INSTANCE_MUTEX) == MutexProbe::FREE) {
      setup_log("[SETUP] single_instance_mutex=FREE");
      return true;
    }
    if (elapsed_since(start) >= Millis(timeout_ms)) break;
    clock().sleep(Millis(MUTEX_PROBE_INTERVAL_MS));
  }
  setup_log("[SETUP] single_instance_mutex=STILL_HELD");
  return false;
}

}  // namespace korvanta::setup
