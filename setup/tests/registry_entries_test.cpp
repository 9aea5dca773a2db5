// The product's registry entries against the (Wine) registry: the uninstall entry's exact
// values, value writes that the system refuses, best-effort deletions, and the install size and
// date the entry reports.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "config_test_support.h"
#include "core/text.h"
#include "core/win_handle.h"
#include "lib/install_layout.h"
#include "lib/setup_log.h"
#include "main/install_size.h"
#include "main/registry_entries.h"

namespace korvanta::setup {
namespace {

using korvanta::testing::TempDir;
using korvanta::testing::spit;

std::string today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return install_date_text(now);
}

DWORD value_count(HKEY key) {
  DWORD count = 0;
  EXPECT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count,
                             nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  return count;
}

TEST(RegistryEntries, UninstallEntryHoldsExactlyItsElevenValuesWithCountedTerminators) {
  const std::string copy = "C:\\Program Files\\Korvanta\\KorvantaSetup.exe";
  const std::string day_before = today();
  ASSERT_TRUE(write_uninstall_entry(copy).has_value());
  ASSERT_TRUE(write_uninstall_entry(copy).has_value());  // a second install keeps one key
  const std::string day_after = today();
  RegKey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, widen(UNINSTALL_KEY).c_str(), 0, KEY_READ, key.put()),
            ERROR_SUCCESS);
  struct Value {
    std::string name;
    DWORD type;
    std::string text;  // REG_SZ data
    DWORD number;      // REG_DWORD data
  } expected[] = {
      {"DisplayName", REG_SZ, "Korvanta", 0},
      {"DisplayVersion", REG_SZ, "0.31.55", 0},
      {"Publisher", REG_SZ, "ZORV", 0},
      {"InstallLocation", REG_SZ, "C:\\Program Files\\Korvanta", 0},
      {"UninstallString", REG_SZ, "\"" + copy + "\" --uninstall", 0},
      {"NoModify", REG_DWORD, "", 0},
      {"NoRepair", REG_DWORD, "", 0},
      {"DisplayIcon", REG_SZ, "C:\\Program Files\\Korvanta\\Korvanta.exe", 0},
      {"EstimatedSize", REG_DWORD, "", size_in_kb(installed_bytes(std::string(INSTALL_DIR)))},
      {"InstallDate", REG_SZ, day_after, 0},
      {"QuietUninstallString", REG_SZ, "\"" + copy + "\" --sessiz --uninstall", 0},
  };
  // The registry keeps values sorted by name (the write order is not observable): each is
  // looked up by name, and the key holds these and nothing else.
  for (const Value& want : expected) {
    DWORD type = 0;
    BYTE data[1024];
    DWORD size = sizeof(data);
    ASSERT_EQ(RegQueryValueExW(key.get(), widen(want.name).c_str(), nullptr, &type, data, &size),
              ERROR_SUCCESS) << want.name;
    EXPECT_EQ(type, want.type) << want.name;
    if (want.type == REG_SZ) {
      const std::wstring text = widen(want.text);
      const std::wstring got(reinterpret_cast<const wchar_t*>(data));
      EXPECT_EQ(size, (got.size() + 1) * sizeof(wchar_t)) << want.name;
      if (want.name != "InstallDate" || got != widen(day_before)) {  // a run over midnight
        EXPECT_EQ(got, text) << want.name;
      }
    } else {
      EXPECT_EQ(size, sizeof(DWORD)) << want.name;
      EXPECT_EQ(*reinterpret_cast<const DWORD*>(data), want.number) << want.name;
    }
  }
  EXPECT_EQ(value_count(key.get()), std::size(expected));
  DWORD subkey_count = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkey_count, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkey_count, 0u);
  key.reset();
  delete_uninstall_entry();
  EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, widen(UNINSTALL_KEY).c_str(), 0, KEY_READ, key.put()),
            ERROR_SUCCESS);
}

// A value the system refuses fails the entry with the system's error as the cause, instead of
// leaving a key without its UninstallString that counts as written.
TEST(RegistryEntries, RefusedValueWriteFailsTheEntryWithTheSystemsError) {
  const std::wstring path = L"Software\\KorvantaTest\\RefusedWrites";
  struct Case {
    const char* what;
    REGSAM access;
    bool delete_underneath;
    DWORD code;
  } cases[] = {
      {"key opened for reading only", KEY_READ, false, ERROR_ACCESS_DENIED},
      {"key deleted while open", KEY_ALL_ACCESS, true, ERROR_KEY_DELETED},
  };
  const std::vector<RegistryValue> values =
      uninstall_entry_values("C:\\Program Files\\Korvanta\\KorvantaSetup.exe", 12, "20261215");
  for (const Case& c : cases) {
    RegKey created;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, created.put(), nullptr),
              ERROR_SUCCESS);
    created.reset();
    RegKey key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, c.access, key.put()), ERROR_SUCCESS);
    if (c.delete_underneath) {
      ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str()), ERROR_SUCCESS);
    }

    const Status written = write_registry_values(key.get(), values);
    ASSERT_FALSE(written.has_value()) << c.what;
    EXPECT_EQ(written.error().top_text(), "uninstall kaydi yazilamadi") << c.what;
    ASSERT_NE(written.error().cause(), nullptr) << c.what;
    EXPECT_EQ(written.error().cause()->os_code(), c.code) << c.what;
    EXPECT_EQ(written.error().full_text(),
              "uninstall kaydi yazilamadi: " + Failure::os_error(c.code).full_text()) << c.what;
    key.reset();
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  }
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\KorvantaTest");

  // The same writer into a writable key writes every value.
  RegKey key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.put(), nullptr),
            ERROR_SUCCESS);
  EXPECT_TRUE(write_registry_values(key.get(), values).has_value());
  EXPECT_EQ(value_count(key.get()), values.size());
  key.reset();
  RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\KorvantaTest");
}

// Keys that are not there are the usual case and stay silent; a key the system refuses to
// delete (here: one with a subkey) is named in the log. The registry ignores case, so both
// legacy names reach the same key and each refusal is logged under the name tried.
TEST(RegistryEntries, LegacyKeyDeletionIsSilentWhenMissingAndLogsARefusal) {
  const std::wstring legacy = widen(LEGACY_UNINSTALL_KEYS[0]);
  const auto remove_fixture = [&] {
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, (legacy + L"\\sub").c_str());
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, legacy.c_str());
  };
  remove_fixture();
  {
    ScopedLogCapture capture;
    delete_legacy_uninstall_keys();
    delete_uninstall_entry();
    EXPECT_EQ(capture.lines(), std::vector<std::string>{});
  }
  RegKey sub;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (legacy + L"\\sub").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, sub.put(), nullptr),
            ERROR_SUCCESS);
  sub.reset();
  ScopedLogCapture capture;
  delete_legacy_uninstall_keys();
  const std::vector<std::string> lines = capture.lines();
  remove_fixture();
  ASSERT_EQ(lines.size(), LEGACY_UNINSTALL_KEYS.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("[SETUP] registry key not deleted key=HKLM\\" +
                                 std::string(LEGACY_UNINSTALL_KEYS[i]) + " hata=",
                             0),
              0u)
        << lines[i];
    EXPECT_NE(lines[i].find(" (os error "), std::string::npos) << lines[i];
  }
}

TEST(InstallSize, CountsTheInstallButNotStagingBackupsOrWhatALinkPointsAt) {
  TempDir dir;
  spit(dir.path("setup.log"), std::string(1, 'x'));
  spit(dir.path("sub\\Korvanta.dat"), std::string(2048, 'x'));
  spit(dir.path("sub\\.update\\kept.bin"), std::string(100, 'x'));  // only the top one is staging
  spit(dir.path(".update\\Korvanta.exe"), std::string(5000, 'x'));
  spit(dir.path("Korvanta.exe.bak"), std::string(7000, 'x'));
  TempDir elsewhere;
  spit(elsewhere.path("big.bin"), std::string(9000, 'x'));
  ASSERT_TRUE(CreateSymbolicLinkW(widen(dir.path("linked")).c_str(), widen(elsewhere.path()).c_str(),
                                  SYMBOLIC_LINK_FLAG_DIRECTORY))
      << GetLastError();
  ASSERT_EQ(GetFileAttributesW(widen(dir.path("linked")).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT,
            static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
  EXPECT_EQ(installed_bytes(dir.path()), 1u + 2048u + 100u);
  EXPECT_EQ(installed_bytes(dir.path("missing")), 0u);
}

TEST(InstallSize, KilobytesRoundUpAndStopAtTheLargestDword) {
  const struct {
    std::uint64_t bytes;
    std::uint32_t kb;
  } cases[] = {{0, 0},
               {1, 1},
               {1024, 1},
               {1025, 2},
               {30ull * 1024 * 1024, 30u * 1024},
               {~0ull, std::numeric_limits<std::uint32_t>::max()}};
  for (const auto& c : cases) EXPECT_EQ(size_in_kb(c.bytes), c.kb) << c.bytes;
}

TEST(RegistryEntries, InstallDateIsYearMonthDayWithLeadingZeros) {
  EXPECT_EQ(install_date_text(SYSTEMTIME{2026, 12, 2, 15, 10, 0, 0, 0}), "20261215");
  EXPECT_EQ(install_date_text(SYSTEMTIME{2027, 1, 5, 5, 0, 0, 0, 0}), "20270105");
}

}  // namespace
}  // namespace korvanta::setup
