// Staging and swapping files on the real file system of the test machine: what is on disk
// after each path of replace_file, and the texts of its failures.
#include <gtest/gtest.h>

#include <vector>

#include "core/clock.h"
#include "guncelle/staged_replace.h"
#include "lock_temp_folder.h"
#include "lib/setup_log.h"

namespace korvanta::setup {
namespace {

using testing::file_exists;
using testing::HeldFile;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(StagePayloadFile, CreatesMissingFoldersAndWritesTheBytes) {
  TempFolder root;
  const std::string staging = root / "Korvanta\\.update";
  const auto bytes = bytes_of(std::string(100'000, 'k') + "son");
  const Result<std::string> staged = stage_payload_file(staging, "Korvanta.exe", bytes);
  ASSERT_TRUE(staged) << staged.error().full_text();
  EXPECT_EQ(*staged, staging + "\\Korvanta.exe");
  EXPECT_EQ(read_file(*staged), std::string(bytes.begin(), bytes.end()));
  // Again over a longer old file: it is truncated, and an existing folder is fine.
  write_file(*staged, std::string(300'000, 'x'));
  ASSERT_TRUE(stage_payload_file(staging, "Korvanta.exe", bytes_of("yeni")));
  EXPECT_EQ(read_file(*staged), "yeni");
  ASSERT_TRUE(stage_payload_file(staging, "Bos.exe", {}));
  EXPECT_EQ(read_file(staging + "\\Bos.exe"), "");
}

TEST(StagePayloadFile, FileSystemErrorsAreReturned) {
  TempFolder root;
  write_file(root / "dosya", "bir dosya, klasor degil");
  const Result<std::string> under_file = stage_payload_file(root / "dosya\\.update", "A.exe",
                                                            bytes_of("MZ"));
  ASSERT_FALSE(under_file);
  EXPECT_NE(under_file.error().top_text().find("(os error "), std::string::npos)
      << under_file.error().top_text();

  write_file(root / "A.exe", "eski");
  HeldFile held(root / "A.exe", GENERIC_READ, FILE_SHARE_READ);
  const Result<std::string> locked = stage_payload_file(root.path(), "A.exe", bytes_of("MZ"));
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().os_code(), static_cast<std::uint32_t>(ERROR_SHARING_VIOLATION));
}

TEST(StagePayloadFile, SizeProofNamesFileFoundAndExpected) {
  struct Case {
    std::uint64_t found, expected;
    const char* text;
  } cases[] = {
      {0, 5, "staging boyut Korvanta.exe 0 != 5"},
      {4'294'967'296, 4'294'967'297, "staging boyut Korvanta.exe 4294967296 != 4294967297"},
      {31'457'280, 31'457'280, nullptr},
  };
  for (const Case& c : cases) {
    const Status checked = check_staged_size("Korvanta.exe", c.found, c.expected);
    if (c.text == nullptr) {
      EXPECT_TRUE(checked);
    } else {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().top_text(), c.text);
    }
  }
}

class ReplaceStagedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(staged_, "yeni surum");
  }
  TempFolder root_;
  const std::string staged_ = root_ / "Korvanta.exe.staged";
  const std::string target_ = root_ / "Korvanta.exe";
  const std::string backup_ = root_ / "Korvanta.exe.bak";
  ScopedLogCapture log_;
};

TEST_F(ReplaceStagedFile, MissingTargetIsRenamedIntoPlace) {
  ASSERT_TRUE(replace_file(staged_, target_));
  EXPECT_EQ(read_file(target_), "yeni surum");
  EXPECT_FALSE(file_exists(staged_));
}

TEST_F(ReplaceStagedFile, MissingTargetIsCopiedWhenTheStagedFileCannotBeRenamed) {
  // Held without delete sharing: a rename is refused, a copy may read it.
  HeldFile held(staged_, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(held.valid());
  ASSERT_TRUE(replace_file(staged_, target_));
  EXPECT_EQ(read_file(target_), "yeni surum");
  EXPECT_TRUE(file_exists(staged_)) << "after a copy the staged file stays";
}

TEST_F(ReplaceStagedFile, ExistingTargetIsSwappedAndNoBackupRemains) {
  write_file(target_, "eski surum");
  ASSERT_TRUE(replace_file(staged_, target_));
  EXPECT_EQ(read_file(target_), "yeni surum");
  EXPECT_FALSE(file_exists(staged_));
  EXPECT_FALSE(file_exists(backup_));
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(ReplaceStagedFile, FailedSwapFallsBackToTheMoveSilently) {
  write_file(target_, "eski surum");
  // A folder where the backup must go: ReplaceFileW cannot keep its backup and gives up.
  ASSERT_TRUE(CreateDirectoryW(widen(backup_).c_str(), nullptr));
  ASSERT_FALSE(ReplaceFileW(widen(target_).c_str(), widen(staged_).c_str(),
                            widen(backup_).c_str(), REPLACEFILE_WRITE_THROUGH, nullptr, nullptr))
      << "the precondition of this test no longer holds";
  write_file(staged_, "yeni surum");
  write_file(target_, "eski surum");

  ASSERT_TRUE(replace_file(staged_, target_));
  EXPECT_EQ(read_file(target_), "yeni surum");
  EXPECT_FALSE(file_exists(staged_));
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(ReplaceStagedFile, SwapAndMoveBothRefusedNameTheTargetAndTheMoveError) {
  write_file(target_, "eski surum");
  {
    HeldFile held(target_, GENERIC_READ, 0);
    ASSERT_TRUE(held.valid());
    const Status replaced = replace_file(staged_, target_);
    ASSERT_FALSE(replaced);
    const std::string& text = replaced.error().top_text();
    EXPECT_EQ(text.rfind("MoveFileEx " + target_ + ": ", 0), 0u) << text;
    EXPECT_NE(text.find(" (os error "), std::string::npos) << text;
  }
  EXPECT_EQ(read_file(target_), "eski surum");
  EXPECT_EQ(read_file(staged_), "yeni surum");
}

TEST_F(ReplaceStagedFile, LockedTargetIsWaitedForAndLeftUntouched) {
  write_file(target_, "eski surum");
  FakeClock clock;
  ScopedClock scoped(clock);
  {
    HeldFile held(target_, GENERIC_READ, FILE_SHARE_READ);
    const Status replaced = replace_when_unlocked(staged_, target_);
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().top_text(), "kilit kalkmadi: " + target_);
    EXPECT_EQ(clock.sleeps().size(), 101u);
  }
  EXPECT_EQ(read_file(target_), "eski surum");
  EXPECT_EQ(read_file(staged_), "yeni surum");

  log_.clear();
  ASSERT_TRUE(replace_when_unlocked(staged_, target_));
  EXPECT_EQ(read_file(target_), "yeni surum");
  EXPECT_EQ(log_.lines().size(), 1u);
}

TEST_F(ReplaceStagedFile, MissingTargetNeedsNoLockWait) {
  ASSERT_TRUE(replace_when_unlocked(staged_, target_));
  EXPECT_EQ(read_file(target_), "yeni surum");
  EXPECT_TRUE(log_.lines().empty());
}

TEST(ScheduleReplaceAtReboot, RefusalNamesTheTarget) {
  TempFolder root;
  // Windows records a pending move without looking at the files; an empty source path is
  // refused outright.
  const std::string target = root / "Korvanta.exe";
  const Status scheduled = schedule_replace_at_reboot("", target);
  ASSERT_FALSE(scheduled);
  EXPECT_EQ(scheduled.error().top_text().rfind("reboot replace " + target + ": ", 0), 0u)
      << scheduled.error().top_text();
}

}  // namespace
}  // namespace korvanta::setup
