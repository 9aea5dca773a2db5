// Creating the install folder with its parents: new, partly existing and existing trees, and a
// file in the way.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lib/folder_tree.h"

namespace korvanta::setup {
namespace {

namespace fs = std::filesystem;

// Builds a fresh tree under the temp folder, named by process id, holding existing\deeper, a file
// existing\keep.txt and a plain file afile. remove_all first clears what an earlier run with the
// same id left behind.
fs::path fresh_root() {
  wchar_t buffer[MAX_PATH];
  GetTempPathW(MAX_PATH, buffer);
  fs::path root = fs::path(buffer) / ("korvanta-folder-test-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(root);
  fs::create_directories(root / "existing" / "deeper");
  std::ofstream(root / "existing" / "keep.txt") << "kept";
  std::ofstream(root / "afile") << "a file";
  return root;
}

// The cases cover a wholly new chain, a partly existing one, folders that already exist, and mixed
// separators with a trailing backslash.
TEST(FolderTree, CreatesMissingFoldersAndKeepsExistingOnes) {
  const fs::path root = fresh_root();
  struct Case {
    const wchar_t* relative;
  } cases[] = {{L"new\\one\\two"}, {L"existing\\deeper\\three"}, {L"existing"},
               {L"existing\\deeper"}, {L"slash/mixed\\end\\"}};
  for (const Case& c : cases) {
    const fs::path target = root / c.relative;
    const Status created = create_folder_tree(target.wstring());
    // gtest evaluates the streamed message only when the check fails, so error() is reached only
    // on a failed Status.
    EXPECT_TRUE(created.has_value()) << target.string() << ": " << created.error().full_text();
    EXPECT_TRUE(fs::is_directory(target)) << target.string();
  }
  // keep.txt surviving shows that creating inside "existing" left its contents alone.
  EXPECT_TRUE(fs::exists(root / "existing" / "keep.txt"));
  fs::remove_all(root);
}

TEST(FolderTree, FailsWithTheSystemErrorWhenAFileStandsInTheWay) {
  const fs::path root = fresh_root();
  // The file itself, and a folder whose parent is that file.
  for (const fs::path& target : {root / "afile", root / "afile" / "below"}) {
    const Status created = create_folder_tree(target.wstring());
    // ASSERT stops here, so error() below is never called on a success value.
    ASSERT_FALSE(created.has_value()) << target.string();
    EXPECT_NE(created.error().full_text().find("(os error "), std::string::npos)
        << created.error().full_text();
  }
  // The failed calls must not have replaced the file.
  EXPECT_TRUE(fs::is_regular_file(root / "afile"));
  fs::remove_all(root);
}

}  // namespace
}  // namespace korvanta::setup
