#include "config/device_id.h"

#include "config/unicode_text.h"
#include "core/clock.h"
#include "core/text.h"
#include "core/win_handle.h"
#include "crypto/digest.h"
#include "crypto/encoding.h"
#include "crypto/random.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace korvanta {

namespace {

constexpr std::size_t RANDOM_MATERIAL_BYTES = 16;
constexpr std::string_view MACHINE_GUID_VALUE = "MachineGuid";
constexpr std::wstring_view REG_EXE_NAME = L"\\reg.exe";
constexpr std::wstring_view REG_ARGUMENTS =
    L" query HKLM\\SOFTWARE\\Microsoft\\Cryptography /v MachineGuid";
constexpr DWORD READ_CHUNK = 4096;
// reg answers in well under a second even on a loaded machine; one that has not ended after
// this long is taken as having no answer (the id then rests on the host name alone) rather
// than holding the install.
constexpr Millis REG_TIME_LIMIT{10'000};
constexpr Millis REG_POLL{10};

// A PROC_THREAD_ATTRIBUTE_LIST that limits what a child inherits to the listed handles.
class InheritList {
 public:
  explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return;
    initialized_ = true;
    ok_ = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                    handles_.size() * sizeof(HANDLE), nullptr, nullptr) != 0;
  }
  ~InheritList() {
    if (initialized_) DeleteProcThreadAttributeList(get());
  }
  InheritList(const InheritList&) = delete;
  InheritList& operator=(const InheritList&) = delete;

  bool ok() const { return ok_; }
  LPPROC_THREAD_ATTRIBUTE_LIST get() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool initialized_ = false;
  bool ok_ = false;
};

std::optional<std::wstring> system_directory() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const UINT length = GetSystemDirectoryW(buffer.data(), static_cast<UINT>(buffer.size()));
    if (length == 0) return std::nullopt;
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

// UTF-8 with invalid sequences replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  return narrow(widen(bytes));
}

}  // namespace

std::string device_id_from_material(std::string_view material) {
  const Sha256Digest digest = sha256(material);
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < 8; ++i) n = (n << 8) | digest[i];
  char text[DEVICE_ID_DIGITS + 1];
  std::snprintf(text, sizeof text, "%09llu",
                static_cast<unsigned long long>(n % DEVICE_ID_MODULUS));
  return std::string(text, DEVICE_ID_DIGITS);
}

std::optional<std::string> machine_guid_from_reg_output(std::string_view output) {
  std::size_t start = 0;
  while (start <= output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    const std::string_view line = output.substr(start, end - start);
    if (line.find(MACHINE_GUID_VALUE) != std::string_view::npos) {
      const auto tokens = split_unicode_whitespace(line);
      if (tokens.empty()) return std::nullopt;
      return std::string(tokens.back());
    }
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> read_machine_guid() {
  // reg by its full path and started in the system folder, so nothing beside the installer
  // (a download folder) is found by it or by its DLL search.
  const auto system = system_directory();
  if (!system) return std::nullopt;
  const std::wstring reg = *system + std::wstring(REG_EXE_NAME);
  std::wstring command_line = L"\"" + reg + L"\"" + std::wstring(REG_ARGUMENTS);

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  UniqueHandle read_end;
  UniqueHandle write_end;
  if (!CreatePipe(read_end.put(), write_end.put(), &inheritable, 0)) return std::nullopt;
  if (!SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) return std::nullopt;
  UniqueHandle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!null_device) return std::nullopt;

  InheritList inherit({write_end.get(), null_device.get()});
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof(startup);
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_device.get();
  startup.StartupInfo.hStdOutput = write_end.get();
  startup.StartupInfo.hStdError = null_device.get();
  DWORD flags = CREATE_NO_WINDOW;
  if (inherit.ok()) {
    startup.lpAttributeList = inherit.get();
    flags |= EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(reg.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                      system->c_str(), &startup.StartupInfo, &info)) {
    return std::nullopt;
  }
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  // Our copy of the write end must go, or the pipe never reports its end.
  write_end.reset();
  null_device.reset();

  std::string output;
  char chunk[READ_CHUNK];
  // Drains what is in the pipe without blocking; false once the pipe has ended.
  const auto drain = [&]() {
    for (;;) {
      DWORD available = 0;
      if (!PeekNamedPipe(read_end.get(), nullptr, 0, nullptr, &available, nullptr)) return false;
      if (available == 0) return true;
      DWORD got = 0;
      if (!ReadFile(read_end.get(), chunk, std::min<DWORD>(available, READ_CHUNK), &got, nullptr) ||
          got == 0) {
        return false;
      }
      // Keep reading past the limit so reg never blocks on a full pipe, but keep nothing more.
      const std::size_t room = MAX_REG_OUTPUT_BYTES - output.size();
      output.append(chunk, std::min<std::size_t>(room, got));
    }
  };
  const Millis start = clock().now();
  for (;;) {
    const bool open = drain();
    if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) {
      if (open) drain();
      break;
    }
    if (elapsed_since(start) >= REG_TIME_LIMIT) {
      TerminateProcess(process.get(), 1);
      return std::nullopt;
    }
    clock().sleep(REG_POLL);
  }
  return machine_guid_from_reg_output(utf8_lossy(output));
}

std::optional<std::wstring> physical_dns_host_name() {
  DWORD size = 0;
  GetComputerNameExW(ComputerNamePhysicalDnsHostname, nullptr, &size);
  if (size == 0) return std::nullopt;
  std::vector<wchar_t> buffer(size + 1);
  size = static_cast<DWORD>(buffer.size());
  if (!GetComputerNameExW(ComputerNamePhysicalDnsHostname, buffer.data(), &size)) {
    return std::nullopt;
  }
  return std::wstring(buffer.data(), size);
}

Result<std::string> derive_device_id() {
  std::string material = read_machine_guid().value_or("");
  if (auto host = physical_dns_host_name()) material += narrow(*host);
  if (trim_unicode_whitespace(material).empty()) {
    auto random = random_bytes(RANDOM_MATERIAL_BYTES);
    if (!random) return std::unexpected(std::move(random.error()));
    material = hex_encode(*random);
  }
  return device_id_from_material(material);
}

}  // namespace korvanta
