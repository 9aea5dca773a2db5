// TEST-ONLY driver of the lock-holder, lock-test and staged-replacement operations, for the
// end-to-end scripts and the staging benchmark; never shipped. The installer log goes to the
// file named first on the command line.
//
//   files_probe <log> holders <path>...          list_lock_holders; prints "holders=N"
//   files_probe <log> shutdown <path>...         shutdown_lock_holders; prints "result=N"
//   files_probe <log> lockstate <path>           prints the lock state
//   files_probe <log> wait <path>...             wait_files_unlocked
//   files_probe <log> schedule <staged> <target> schedule_replace_at_reboot
//   files_probe <log> replace <staged> <target>  replace_when_unlocked
//   files_probe <log> stage <folder> <name> <source-file>
//       reads the source file into memory, then stage_payload_file; prints "stage_us=N bytes=N"
//       (the time of the staging call alone)
//   files_probe <log> stage-packed <folder> <name> <packed .xz file> <size> <sha256 hex>
//       reads the packed file into memory, then stages the program it holds, decoding while
//       writing (stage_payload_file of a StagedProgram); prints "stage_us=N bytes=N"
//   files_probe <log> hold <path> <ms>           holds the file open with read-share only
//
// Exit code 0 on success, 1 when the operation failed (its full text printed), 2 on misuse.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/text.h"
#include "core/win_handle.h"
#include "guncelle/file_lock.h"
#include "guncelle/lock_holders.h"
#include "guncelle/staged_replace.h"
#include "lib/packed_stream.h"
#include "lib/setup_log.h"

using namespace korvanta;
using namespace korvanta::setup;

namespace {

int report(const Status& status) {
  if (status) {
    std::printf("ok\n");
    return 0;
  }
  std::printf("error=%s\n", status.error().full_text().c_str());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // The test scripts tell a run that never got here from one that failed (tests/harness/e2e.sh).
  std::fputs("started\n", stderr);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(narrow(argv[i]));
  if (args.size() < 2) return 2;
  ScopedLogPath log(args[0]);
  const std::string& command = args[1];
  const std::vector<std::string> rest(args.begin() + 2, args.end());

  if (command == "holders") {
    std::printf("holders=%zu\n", list_lock_holders(rest).size());
    return 0;
  }
  if (command == "shutdown") {
    std::printf("result=%u\n", static_cast<unsigned>(shutdown_lock_holders(rest)));
    return 0;
  }
  if (command == "lockstate" && rest.size() == 1) {
    std::printf("%s\n", std::string(lock_state(rest[0])).c_str());
    return 0;
  }
  if (command == "wait") return report(wait_files_unlocked(rest));
  if (command == "schedule" && rest.size() == 2) {
    return report(schedule_replace_at_reboot(rest[0], rest[1]));
  }
  if (command == "replace" && rest.size() == 2) {
    return report(replace_when_unlocked(rest[0], rest[1]));
  }
  if (command == "stage" && rest.size() == 3) {
    std::ifstream in(widen(rest[2]).c_str(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto start = std::chrono::steady_clock::now();
    const Result<std::string> staged = stage_payload_file(rest[0], rest[1], bytes);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    if (!staged) return report(fail(staged.error()));
    std::printf("stage_us=%lld bytes=%zu\n", static_cast<long long>(micros.count()), bytes.size());
    return 0;
  }
  if (command == "stage-packed" && rest.size() == 5) {
    std::ifstream in(widen(rest[2]).c_str(), std::ios::binary);
    const std::vector<std::uint8_t> packed((std::istreambuf_iterator<char>(in)),
                                           std::istreambuf_iterator<char>());
    StagedProgram program{rest[1], std::stoull(rest[3]), {}, {}};
    for (std::size_t i = 0; i < program.sha256.size() && 2 * i + 1 < rest[4].size(); ++i) {
      program.sha256[i] = static_cast<std::uint8_t>(std::stoul(rest[4].substr(2 * i, 2), nullptr, 16));
    }
    const auto start = std::chrono::steady_clock::now();
    PackedStream stream(packed);
    program.read = [&stream](std::span<std::uint8_t> out) { return stream.read(out); };
    const Result<std::string> staged = stage_payload_file(rest[0], program);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    if (!staged) return report(fail(staged.error()));
    std::printf("stage_us=%lld bytes=%llu\n", static_cast<long long>(micros.count()),
                static_cast<unsigned long long>(program.size));
    return 0;
  }
  if (command == "hold" && rest.size() == 2) {
    UniqueHandle file(CreateFileW(widen(rest[0]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return report(fail_last_os());
    std::printf("held\n");
    std::fflush(stdout);
    korvanta::clock().sleep(Millis{std::stol(rest[1])});
    return 0;
  }
  return 2;
}
