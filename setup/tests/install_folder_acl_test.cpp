// Who may write in the install folder: the descriptor a new folder gets, which descriptors count
// as writable by somebody other than the administrators, and when an existing folder is set
// back. The decision runs against a recording FolderAcl; the real calls run on a throwaway
// folder (Wine keeps no descriptors, so there they only show that the calls go through).
#include "main/install_folder_acl.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <vector>

#include "config_test_support.h"
#include "core/text.h"
#include "lib/setup_log.h"

namespace korvanta::setup {
namespace {

TEST(InstallFolderAcl, WritableByNonAdminsOverATableOfDescriptors) {
  const std::wstring ti = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
  struct Case {
    std::wstring sddl;
    bool writable;
  };
  const Case cases[] = {
      {std::wstring(INSTALL_FOLDER_SDDL), false},
      // What a fresh C:\Program Files\<name> inherits on Windows.
      {L"O:" + ti + L"D:AI(A;ID;FA;;;" + ti + L")(A;CIIOID;GA;;;" + ti +
           L")(A;ID;0x1301bf;;;SY)(A;OICIIOID;GA;;;SY)(A;ID;0x1301bf;;;BA)(A;OICIIOID;GA;;;BA)"
           L"(A;ID;0x1200a9;;;BU)(A;OICIIOID;GXGR;;;BU)(A;OICIIOID;GA;;;CO)",
       false},
      {L"D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", true},  // Users: modify
      {L"D:PAI(A;OICI;FA;;;BA)(A;OICI;FW;;;AU)", true},                        // Authenticated Users
      {L"D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;WD)", true},                        // Everyone
      {L"D:PAI(A;OICI;FA;;;BA)(A;OICIIO;GA;;;BU)", true},     // only what is inside, still theirs
      {L"D:PAI(A;OICI;FA;;;BA)(A;;0x4;;;S-1-5-21-1-2-3-1001)", true},  // one user, append only
      {L"D:PAI(A;OICI;FA;;;BA)(A;;0x40000;;;BU)", true},                 // change permissions
      {L"D:PAI(A;OICI;FA;;;BA)(A;;0x10000;;;BU)", true},                 // delete
      {L"O:S-1-5-21-1-2-3-1001D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", true},  // a user owns it
      // A deny does not make a folder safe; an allow of reading and running is harmless.
      {L"D:PAI(D;OICI;FW;;;BU)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", false},
      {L"D:PAI(D;OICI;FW;;;BU)(A;OICI;FA;;;BA)(A;OICI;FA;;;BU)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.sddl));
    const Result<bool> writable = writable_by_non_admins(c.sddl);
    ASSERT_TRUE(writable.has_value()) << writable.error().full_text();
    EXPECT_EQ(*writable, c.writable);
  }
  EXPECT_FALSE(writable_by_non_admins(L"D:(X;;;;;)").has_value());
}

// Records the calls; answers from its fields.
class RecordingAcl : public FolderAcl {
 public:
  Result<bool> create_folder(const std::string& path, std::wstring_view sddl) override {
    calls.push_back("create " + path + " " + narrow(sddl));
    if (create_failure) return std::unexpected(*create_failure);
    return made;
  }
  Result<std::wstring> read_security(const std::string& path) override {
    calls.push_back("read " + path);
    if (!current) return std::unexpected(Failure::os_error(ERROR_ACCESS_DENIED));
    return *current;
  }
  Status write_security(const std::string& path, std::wstring_view sddl) override {
    calls.push_back("write " + path + " " + narrow(sddl));
    if (write_fails) return std::unexpected(Failure::os_error(ERROR_ACCESS_DENIED));
    return {};
  }

  bool made = false;
  std::optional<Failure> create_failure;
  std::optional<std::wstring> current;
  bool write_fails = false;
  std::vector<std::string> calls;
};

TEST(InstallFolderAcl, NewFolderGetsTheDescriptorAndAWritableOneIsSetBack) {
  const std::string dir = "C:\\Program Files\\Korvanta";
  const std::string sddl = narrow(INSTALL_FOLDER_SDDL);
  const std::string denied = Failure::os_error(ERROR_ACCESS_DENIED).full_text();
  struct Case {
    const char* name;
    bool made;
    std::optional<std::wstring> current;
    bool write_fails;
    std::vector<std::string> calls;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"made here", true, std::nullopt, false, {"create " + dir + " " + sddl}, {}},
      {"there, administrators only", false, std::wstring(INSTALL_FOLDER_SDDL), false,
       {"create " + dir + " " + sddl, "read " + dir}, {}},
      {"there, users may write", false, L"D:PAI(A;OICI;FA;;;BA)(A;OICI;0x1301bf;;;BU)", false,
       {"create " + dir + " " + sddl, "read " + dir, "write " + dir + " " + sddl},
       {"[SETUP] install folder permissions reset path=" + dir}},
      {"there, reset refused", false, L"D:PAI(A;OICI;FA;;;WD)", true,
       {"create " + dir + " " + sddl, "read " + dir, "write " + dir + " " + sddl},
       {"[SETUP] install folder permissions not reset path=" + dir + " error=" + denied}},
      {"there, unreadable", false, std::nullopt, false,
       {"create " + dir + " " + sddl, "read " + dir},
       {"[SETUP] install folder permissions unknown path=" + dir + " error=" + denied}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingAcl acl;
    acl.made = c.made;
    acl.current = c.current;
    acl.write_fails = c.write_fails;
    ScopedLogCapture log;
    EXPECT_TRUE(secure_install_folder(acl, dir).has_value());
    EXPECT_EQ(acl.calls, c.calls);
    EXPECT_EQ(log.lines(), c.log);
  }
  RecordingAcl failing;
  failing.create_failure = Failure::os_error(ERROR_DIRECTORY);
  const Status made = secure_install_folder(failing, dir);
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().os_code(), static_cast<std::uint32_t>(ERROR_DIRECTORY));
}

TEST(InstallFolderAcl, RealCallsGoThroughOnAFolderOfOurOwn) {
  testing::TempDir temp;
  const std::string dir = temp.path("Korvanta");
  FolderAcl& acl = real_folder_acl();
  auto made = acl.create_folder(dir, INSTALL_FOLDER_SDDL);
  ASSERT_TRUE(made.has_value()) << made.error().full_text();
  EXPECT_TRUE(*made);
  auto again = acl.create_folder(dir, INSTALL_FOLDER_SDDL);
  ASSERT_TRUE(again.has_value()) << again.error().full_text();
  EXPECT_FALSE(*again);
  auto current = acl.read_security(dir);
  ASSERT_TRUE(current.has_value()) << current.error().full_text();
  EXPECT_TRUE(writable_by_non_admins(*current).has_value()) << narrow(*current);
  std::cout << "descriptor read back: " << narrow(*current) << "\n";
  // Windows sets it; Wine, which keeps no descriptors on its files, refuses with access denied.
  const Status reset = acl.write_security(dir, INSTALL_FOLDER_SDDL);
  if (!reset) {
    EXPECT_EQ(reset.error().os_code(), static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  }
}

}  // namespace
}  // namespace korvanta::setup
