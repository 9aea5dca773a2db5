#include "common/named_objects.h"

#include <sddl.h>

namespace korvanta::standin {
namespace {

constexpr DWORD EVENT_ACCESS = SYNCHRONIZE | EVENT_MODIFY_STATE;

// Creates (or opens, ERROR_ALREADY_EXISTS) the event under the product's descriptor.
Result<UniqueHandle> create_event(const wchar_t* name, bool signalled, bool& existed) {
  LocalMem descriptor;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          PRODUCT_OBJECT_SDDL, SDDL_REVISION_1,
          reinterpret_cast<PSECURITY_DESCRIPTOR*>(descriptor.put()), nullptr)) {
    return fail("security descriptor", Failure::last_os_error());
  }
  SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.get(), FALSE};
  UniqueHandle event(CreateEventW(&attributes, TRUE, signalled ? TRUE : FALSE, name));
  if (!event) return fail("create event", Failure::last_os_error());
  existed = GetLastError() == ERROR_ALREADY_EXISTS;
  return event;
}

}  // namespace

Result<ShutdownEvent> open_shutdown_event(const wchar_t* name) {
  ShutdownEvent result;
  result.handle.reset(OpenEventW(EVENT_ACCESS, FALSE, name));
  if (result.handle) {
    result.existed = true;
  } else {
    auto created = create_event(name, false, result.existed);
    if (!created) return fail(std::move(created.error()));
    result.handle = std::move(*created);
  }
  if (result.existed && WaitForSingleObject(result.handle.get(), 0) == WAIT_OBJECT_0) {
    ResetEvent(result.handle.get());
    result.was_stale = true;
  }
  return result;
}

Result<UniqueHandle> open_or_create_event(const wchar_t* name, bool signalled) {
  UniqueHandle event(OpenEventW(EVENT_ACCESS, FALSE, name));
  if (!event) {
    bool existed = false;
    auto created = create_event(name, signalled, existed);
    if (!created) return fail(std::move(created.error()));
    event = std::move(*created);
  }
  if (signalled) SetEvent(event.get());
  return event;
}

Result<UniqueHandle> take_single_instance_mutex() {
  UniqueHandle mutex(CreateMutexW(nullptr, FALSE, SINGLE_INSTANCE_MUTEX));
  if (!mutex) return fail("create mutex", Failure::last_os_error());
  const DWORD wait = WaitForSingleObject(mutex.get(), 0);
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) return mutex;
  if (wait == WAIT_TIMEOUT) return UniqueHandle{};
  return fail("wait for mutex", Failure::last_os_error());
}

}  // namespace korvanta::standin
