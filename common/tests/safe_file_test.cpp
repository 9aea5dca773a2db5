// Folders and files reached by handle: plain ones are opened, created, deleted and renamed;
// a link anywhere (the folder itself, a folder on the way, the file) is refused with its reason,
// and nothing behind it is created, changed or deleted.
#include "core/safe_file.h"

#include <gtest/gtest.h>

#include "config_test_support.h"
#include "link_test_support.h"

namespace korvanta {
namespace {

using testing::TempDir;
using testing::exists;
using testing::make_link;
using testing::slurp;
using testing::spit;
using testing::tree_snapshot;

// A temporary folder with a victim folder of decoy files and links into it:
//   victim\Korvanta.exe, victim\sub\KorvantaAgent.exe   (decoys)
//   plain\                                              (a real folder)
//   linked -> victim, plain\linked-file -> ..\victim\Korvanta.exe
class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spit(temp_.path("victim\\Korvanta.exe"), "decoy app");
    spit(temp_.path("victim\\sub\\KorvantaAgent.exe"), "decoy agent");
    spit(temp_.path("plain\\keep.txt"), "keep");
    const bool linked = make_link(temp_.path(), "linked", "victim") &&
                        make_link(temp_.path("plain"), "linked-file", "../victim/Korvanta.exe");
    if (!linked) {
      GTEST_SKIP() << "no symbolic links on this platform";
    }
    victim_before_ = tree_snapshot(temp_.path("victim"));
  }
  void TearDown() override {
    if (!victim_before_.empty()) {
      EXPECT_EQ(tree_snapshot(temp_.path("victim")), victim_before_);
    }
  }

  static std::string reason(const Failure& failure) { return std::string(refusal_reason(failure)); }

  TempDir temp_;
  std::string victim_before_;
};

TEST_F(SafeFileTest, FoldersOpenOnlyWhereNoLinkIsOnTheWay) {
  struct Case {
    std::string path;
    IfMissing missing;
    const char* outcome;  // "ok", "not found" or the refusal's reason
  };
  const Case cases[] = {
      {temp_.path("plain"), IfMissing::Fail, "ok"},
      {temp_.path("plain") + "\\", IfMissing::Fail, "ok"},
      {temp_.path("PLAIN"), IfMissing::Fail, "ok"},
      {temp_.path("missing"), IfMissing::Fail, "not found"},
      {temp_.path("linked"), IfMissing::Fail, "reparse-point"},
      {temp_.path("linked\\sub"), IfMissing::Fail, "redirected"},
      {temp_.path("linked"), IfMissing::Create, "reparse-point"},
      {temp_.path("linked\\new\\deeper"), IfMissing::Create, "reparse-point"},
      {temp_.path("plain\\linked-file"), IfMissing::Fail, "reparse-point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto folder = SafeFolder::open(c.path, c.missing);
    const std::string outcome(c.outcome);
    if (outcome == "ok") {
      ASSERT_TRUE(folder.has_value()) << folder.error().full_text();
      EXPECT_TRUE(same_path(folder->path(), temp_.path("plain")));
    } else if (outcome == "not found") {
      ASSERT_FALSE(folder.has_value());
      EXPECT_TRUE(is_not_found(folder.error())) << folder.error().full_text();
      EXPECT_EQ(reason(folder.error()), "");
    } else {
      ASSERT_FALSE(folder.has_value());
      // A link at the folder's own name may show as either, depending on how the platform
      // opens it; both are refusals.
      const std::string got = reason(folder.error());
      EXPECT_TRUE(got == outcome || (outcome == "reparse-point" && got == "redirected"))
          << folder.error().full_text();
    }
  }
  EXPECT_FALSE(exists(temp_.path("victim\\new")));
}

TEST_F(SafeFileTest, CreateMakesEveryMissingFolderAndSaysSo) {
  auto made = SafeFolder::open(temp_.path("a\\b\\c"), IfMissing::Create);
  ASSERT_TRUE(made.has_value()) << made.error().full_text();
  EXPECT_TRUE(made->created());
  EXPECT_TRUE(exists(temp_.path("a\\b\\c")));
  auto again = SafeFolder::open(temp_.path("a\\b\\c"), IfMissing::Create);
  ASSERT_TRUE(again.has_value()) << again.error().full_text();
  EXPECT_FALSE(again->created());
  spit(temp_.path("a\\file"), "x");
  auto through_file = SafeFolder::open(temp_.path("a\\file\\d"), IfMissing::Create);
  ASSERT_FALSE(through_file.has_value());
  EXPECT_NE(through_file.error().os_code(), 0u) << through_file.error().full_text();
  EXPECT_NE(through_file.error().os_code(), static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));
}

TEST_F(SafeFileTest, FilesAreCreatedReadAndDeletedRelativeToTheFolder) {
  auto folder = SafeFolder::open(temp_.path("plain"));
  ASSERT_TRUE(folder.has_value()) << folder.error().full_text();

  auto created = folder->create_new_file("new.json", GENERIC_WRITE, 0);
  ASSERT_TRUE(created.has_value()) << created.error().full_text();
  ASSERT_TRUE(write_all(created->get(), "{}").has_value());
  created->reset();
  EXPECT_EQ(slurp(temp_.path("plain\\new.json")), "{}");
  auto twice = folder->create_new_file("new.json", GENERIC_WRITE, 0);
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error().os_code(), static_cast<std::uint32_t>(ERROR_ALREADY_EXISTS));

  auto read = folder->open_file("new.json", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(read.has_value()) << read.error().full_text();
  EXPECT_EQ(read_all(read->get(), 100), "{}");
  read->reset();

  SetFileAttributesW(widen(temp_.path("plain\\new.json")).c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_TRUE(folder->delete_file("new.json").has_value());
  EXPECT_FALSE(exists(temp_.path("plain\\new.json")));
  auto missing = folder->delete_file("new.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(is_not_found(missing.error()));

  // The link to a decoy: neither opened, nor written over, nor deleted.
  auto as_status = [](Result<UniqueHandle> opened) -> Status {
    if (opened) return {};
    return std::unexpected(opened.error());
  };
  for (const Status& result : {as_status(folder->open_file("linked-file", GENERIC_READ, FILE_SHARE_READ)),
                               folder->delete_file("linked-file"),
                               as_status(folder->create_new_file("linked-file", GENERIC_WRITE, 0))}) {
    ASSERT_FALSE(result.has_value());
    EXPECT_TRUE(reason(result.error()) != "" || result.error().os_code() == ERROR_ALREADY_EXISTS)
        << result.error().full_text();
  }
  EXPECT_TRUE(exists(temp_.path("plain\\linked-file")));
  // A folder is not a file, and names with a way out of the folder are not names.
  EXPECT_EQ(reason(folder->delete_file("..").error()), "");
  EXPECT_EQ(folder->delete_file("..\\victim\\Korvanta.exe").error().os_code(),
            static_cast<std::uint32_t>(ERROR_INVALID_NAME));
  spit(temp_.path("plain\\dir\\f"), "x");
  EXPECT_EQ(reason(folder->delete_file("dir").error()), "wrong-kind");
}

TEST_F(SafeFileTest, DeleteTreeRemovesContentButLeavesLinksAndTellsThem) {
  spit(temp_.path("plain\\.update\\Korvanta.exe"), "a");
  spit(temp_.path("plain\\.update\\deep\\er\\file.bin"), "b");
  SetFileAttributesW(widen(temp_.path("plain\\.update\\Korvanta.exe")).c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(make_link(temp_.path("plain\\.update\\deep"), "to-victim", "../../../victim"));
  ASSERT_TRUE(make_link(temp_.path("plain\\.update"), "decoy.exe", "../../victim/Korvanta.exe"));
  auto folder = SafeFolder::open(temp_.path("plain"));
  ASSERT_TRUE(folder.has_value()) << folder.error().full_text();

  std::vector<std::string> refused;
  const Status removed = folder->delete_tree(".update", [&](const std::string& path, std::string_view why) {
    refused.push_back(path.substr(path.rfind('\\') + 1) + " " + std::string(why));
  });
  std::sort(refused.begin(), refused.end());
  // A link to a file may be seen as a reparse point in the listing or only when opened, where
  // it resolves elsewhere; either way it is left.
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_TRUE(refused[0] == "decoy.exe reparse-point" || refused[0] == "decoy.exe redirected") << refused[0];
  EXPECT_EQ(refused[1], "to-victim reparse-point");
  EXPECT_FALSE(removed.has_value());  // the folders holding the links stay
  EXPECT_FALSE(exists(temp_.path("plain\\.update\\Korvanta.exe")));
  EXPECT_FALSE(exists(temp_.path("plain\\.update\\deep\\er")));
  EXPECT_TRUE(exists(temp_.path("plain\\keep.txt")));

  spit(temp_.path("plain\\clean\\x\\y.bin"), "c");
  EXPECT_TRUE(folder->delete_tree("clean", nullptr).has_value());
  EXPECT_FALSE(exists(temp_.path("plain\\clean")));
  EXPECT_TRUE(is_not_found(folder->delete_tree("clean", nullptr).error()));
  // A tree that is itself a link is refused whole.
  auto parent = SafeFolder::open(temp_.path());
  ASSERT_TRUE(parent.has_value());
  EXPECT_NE(reason(parent->delete_tree("linked", nullptr).error()), "");
}

TEST_F(SafeFileTest, RenameReplacesTheEntryNotTheBytesBehindIt) {
  auto folder = SafeFolder::open(temp_.path("plain"));
  ASSERT_TRUE(folder.has_value()) << folder.error().full_text();
  spit(temp_.path("plain\\config.json"), "old");
  spit(temp_.path("plain\\config.json.tmp"), "new");
  // A second name for the old file: a rename leaves its bytes alone, a copy would not.
  ASSERT_TRUE(CreateHardLinkW(widen(temp_.path("plain\\second-name")).c_str(),
                              widen(temp_.path("plain\\config.json")).c_str(), nullptr));
  const Status renamed = folder->rename_replace("config.json.tmp", "config.json");
  ASSERT_TRUE(renamed.has_value()) << renamed.error().full_text();
  EXPECT_EQ(slurp(temp_.path("plain\\config.json")), "new");
  EXPECT_EQ(slurp(temp_.path("plain\\second-name")), "old");
  EXPECT_FALSE(exists(temp_.path("plain\\config.json.tmp")));

  spit(temp_.path("plain\\config.json.tmp"), "newer");
  auto over_link = folder->rename_replace("config.json.tmp", "linked-file");
  ASSERT_FALSE(over_link.has_value());
  EXPECT_NE(reason(over_link.error()), "");
  EXPECT_EQ(slurp(temp_.path("plain\\config.json.tmp")), "newer");
}

}  // namespace
}  // namespace korvanta
