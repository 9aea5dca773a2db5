// The device number: nine decimal digits derived from the machine, so that reinstalling on the
// same machine (same MachineGuid and host name) yields the same number, and a machine with
// neither gets a random one. Only a new configuration asks for it; a stored number is never
// replaced.
#pragma once

#include "core/failure.h"

#include <optional>
#include <string>
#include <string_view>

namespace korvanta {

inline constexpr std::size_t DEVICE_ID_DIGITS = 9;
inline constexpr std::uint64_t DEVICE_ID_MODULUS = 1'000'000'000;
// reg.exe prints a few hundred bytes; anything beyond this is drained and ignored.
inline constexpr std::size_t MAX_REG_OUTPUT_BYTES = 64 * 1024;

// SHA-256 of material's bytes, first 8 bytes big-endian, modulo 10^9, zero-padded to 9 digits.
std::string device_id_from_material(std::string_view material);

// MachineGuid + the physical DNS host name (no separator); when that is blank, 16 random bytes
// in lower-case hex. Fails only when the system random generator fails.
Result<std::string> derive_device_id();

// The machine's MachineGuid as printed by "reg query HKLM\SOFTWARE\Microsoft\Cryptography
// /v MachineGuid". reg.exe is always run from the system folder, never looked up through the
// search path (whose first entry is the installer's own, often a download, folder).
// Nothing when reg cannot be started or prints no MachineGuid line.
std::optional<std::string> read_machine_guid();

// The last blank-separated token of the first line of reg's output containing "MachineGuid".
std::optional<std::string> machine_guid_from_reg_output(std::string_view output);

// GetComputerNameExW(ComputerNamePhysicalDnsHostname); nothing when the call fails.
std::optional<std::wstring> physical_dns_host_name();

}  // namespace korvanta
