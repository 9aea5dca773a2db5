// Staged replacement of the installed programs. A payload program is never written straight
// over an installed one: it is written to the staging folder and proved complete on disk
// first; only then is it swapped in, the old file kept as a backup until the swap succeeded.
// A program that stays locked is handed to Windows to move at the next system start instead.
// Every operation stops at its first failure; none retries except the lock wait of
// replace_when_unlocked. Nothing is rolled back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/failure.h"

namespace korvanta::setup {

// Creates `staging_folder` (and missing parents), writes `bytes` to staging_folder\name, forces
// them to disk and checks the size read back. Returns the staged file's path; fails with the
// file system's error, or "staging boyut {name} {found} != {expected}".
Result<std::string> stage_payload_file(const std::string& staging_folder, const std::string& name,
                                       std::span<const std::uint8_t> bytes);

// Where a program's bytes come from while it is staged: fills the buffer from the front and
// returns how many bytes it gave (0: nothing more), or a failure (the payload is damaged).
using ProgramReader = std::function<Result<std::size_t>(std::span<std::uint8_t>)>;

// A program to stage from a reader: its installed name, its size and the SHA-256 its bytes
// must have.
struct StagedProgram {
  std::string name;
  std::uint64_t size = 0;
  std::array<std::uint8_t, 32> sha256{};
  ProgramReader read;
};

// The text of a failure caused by damaged installer bytes; user_message keys on it.
inline constexpr std::string_view PAYLOAD_DAMAGED = "kurulum dosyasi bozuk";

// The damage failure for one program: top text "kurulum dosyasi bozuk: {name}", the detail as
// its cause. Logs "[SETUP] payload bozuk program={name} kontrol={check}".
Failure payload_damaged(std::string_view name, std::string_view check, Failure detail);

// Stages `program` like the overload above, decoding it while it is written (one buffer, the
// program is never whole in memory) and hashing the bytes on the way. Before it returns the
// path it proves the file complete (size read back, as above) and its bytes the program's own
// (SHA-256); bytes the reader cannot give, or a different digest, fail with payload_damaged
// (check "acilan").
Result<std::string> stage_payload_file(const std::string& staging_folder,
                                       const StagedProgram& program);

// The proof that a staged file is complete: its size on disk equals the payload's length, else
// "staging boyut {name} {found} != {expected}".
Status check_staged_size(std::string_view name, std::uint64_t found, std::uint64_t expected);

// Swaps `staged` in at `target`. A missing target: rename (copy when the rename fails). An
// existing target: ReplaceFileW keeping target's "exe.bak" backup, which is deleted after the
// swap; when ReplaceFileW fails, MoveFileExW replacing the target ("MoveFileEx {target}: {error}").
Status replace_file(const std::string& staged, const std::string& target);

// Waits for an existing target to be free (file_lock.h: "kilit kalkmadi: {target}"), then
// replace_file.
Status replace_when_unlocked(const std::string& staged, const std::string& target);

// Asks Windows to move `staged` over `target` at the next system start
// ("reboot replace {target}: {error}"). Logs nothing.
Status schedule_replace_at_reboot(const std::string& staged, const std::string& target);

}  // namespace korvanta::setup
