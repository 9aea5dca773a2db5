// file_version on a program with a version resource (this test itself: 1.2.3.4), on a file
// without one and on a missing file.
#include <gtest/gtest.h>

#include "guncelle/file_version.h"
#include "lock_temp_folder.h"

namespace korvanta::setup {
namespace {

TEST(FileVersion, MajorMinorBuildOrDash) {
  wchar_t self[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH + 1);
  testing::TempFolder folder;
  testing::write_file(folder / "metin.exe", "MZ but no resources at all");
  EXPECT_EQ(file_version(narrow(self)), "1.2.3");
  EXPECT_EQ(file_version(folder / "metin.exe"), "-");
  EXPECT_EQ(file_version(folder / "yok.exe"), "-");
  EXPECT_EQ(file_version("C:\\windows\\win.ini"), "-");
}

}  // namespace
}  // namespace korvanta::setup
