// The installer's identity provisioning against a throwaway APPDATA: the proposal, the name
// table, writing a new name and password or keeping the saved identity, and failures that
// leave config.json as it was and log nothing.
#include "main/identity_provisioning.h"

#include "config/config_paths.h"
#include "config/config_store.h"
#include "crypto/password_hash.h"
#include "lib/setup_log.h"

#include "config_test_support.h"

#include <gtest/gtest.h>

namespace korvanta::setup {
namespace {

using korvanta::testing::ScopedEnv;
using korvanta::testing::TempDir;
using korvanta::testing::slurp;
using korvanta::testing::spit;

TEST(NormalizeDeviceNameTest, Table) {
  struct Case {
    const char* input;
    const char* output;
  };
  const Case cases[] = {
      {"ali veli", "ALI-VELI"},
      {"\xC3\x87\xC3\xA7\xC3\x96\xC3\xB6\xC3\x9C\xC3\xBC\xC4\x9E\xC4\x9F\xC4\xB0\xC4\xB1\xC5\x9E\xC5\x9F",
       "CCOOUUGGIISS"},                                  // Ç ç Ö ö Ü ü Ğ ğ İ ı Ş ş
      {"Masa\xC3\xBCst\xC3\xBC-PC 2", "MASAUSTU-PC-2"},   // Masaüstü-PC 2
      {"a_b.c,d!e\tf\xC2\xA0g", "ABCDEFG"},            // punctuation, tab and NBSP dropped
      {"\xC3\xA9\xC3\x9F\xD0\x96\xF0\x9F\x98\x80", ""},  // é ß Ж and an emoji: other letters dropped
      {"--09AZaz", "--09AZAZ"},
      {"\xFF\xC3", ""},                                   // invalid UTF-8 dropped
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(normalize_device_name(c.input), c.output) << c.input;
}

TEST(IdentityDefaultsTest, ProposalAndFlags) {
  struct Case {
    const char* name;
    std::string alias;
    std::string display_name;
    std::optional<std::string> hash;
    IdentityDefaults expected;
  };
  const Case cases[] = {
      {"first install", "", "HOST-1", std::nullopt, {"HOST-1", false, false}},
      {"alias trimmed, not normalized", " Ofis ", "HOST-1", std::nullopt, {"Ofis", false, true}},
      {"blank alias falls back to display name", " \t", " Ev PC\r\n", std::nullopt, {"Ev PC", false, false}},
      {"hash with empty alias", "", "HOST-1", "$argon2id$v=19$x", {"HOST-1", true, true}},
      {"empty hash still counts", "", "HOST-1", "", {"HOST-1", true, true}},
      {"nothing saved", "", "", std::nullopt, {"KORVANTA-TEST", false, false}},
  };
  ScopedEnv computer(L"COMPUTERNAME", "KORVANTA-TEST");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppConfig config;
    config.alias = c.alias;
    config.display_name = c.display_name;
    config.unattended_hash = c.hash;
    const IdentityDefaults got = identity_defaults(config);
    EXPECT_EQ(got.proposed_name, c.expected.proposed_name);
    EXPECT_EQ(got.has_saved_password, c.expected.has_saved_password);
    EXPECT_EQ(got.has_saved_identity, c.expected.has_saved_identity);
  }
}

TEST(IdentityDefaultsTest, DefaultDeviceName) {
  {
    ScopedEnv computer(L"COMPUTERNAME", "MASA-1");
    EXPECT_EQ(default_device_name(), "MASA-1");
  }
  {
    ScopedEnv computer(L"COMPUTERNAME", std::nullopt);
    EXPECT_EQ(default_device_name(), "ZORV-PC");
  }
  ScopedEnv restore(L"COMPUTERNAME", std::nullopt);
  const wchar_t lone_surrogate[] = {L'P', 0xD800, L'C', 0};
  SetEnvironmentVariableW(L"COMPUTERNAME", lone_surrogate);
  EXPECT_EQ(default_device_name(), "ZORV-PC");
}

class IdentityProvisioningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = load_or_create_config();
    ASSERT_TRUE(loaded.has_value()) << loaded.error().full_text();
    created_ = loaded->config;
  }
  std::string file() const { return config_path(); }
  AppConfig stored() const { return parse_app_config(slurp(file()).value()).value(); }
  void store(const AppConfig& config) { ASSERT_TRUE(save_config(config).has_value()); }

  TempDir temp_;
  ScopedEnv appdata_{L"APPDATA", temp_.path()};
  ScopedLogCapture log_;
  AppConfig created_;
};

TEST_F(IdentityProvisioningTest, ApplyNameAndPassword) {
  AppConfig before = created_;
  before.recent_targets = {{"123", "ev", "", 5, true, false}};
  before.theme = "dark";
  store(before);

  ASSERT_TRUE(apply_identity("  ali veli \t", std::string(" gizli ")).has_value());
  const AppConfig after = stored();
  EXPECT_EQ(after.display_name, "ALI-VELI");
  EXPECT_EQ(after.alias, "ALI-VELI");
  EXPECT_TRUE(after.autostart);
  ASSERT_TRUE(after.unattended_hash.has_value());
  EXPECT_TRUE(after.unattended_hash->starts_with(ARGON2_PHC_PREFIX));
  EXPECT_EQ(after.unattended_hash->size(), 97u);
  // Everything the installer does not own passes through unchanged.
  AppConfig rest = after;
  rest.display_name = before.display_name;
  rest.alias = before.alias;
  rest.autostart = before.autostart;
  rest.unattended_hash = before.unattended_hash;
  EXPECT_EQ(rest, before);
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"[SETUP] cihaz adi ve acilis bayragi yazildi"});
}

TEST_F(IdentityProvisioningTest, NameWithoutPasswordKeepsTheStoredHash) {
  struct Case {
    const char* name;
    std::optional<std::string> stored_hash;
  };
  for (const Case& c : {Case{"existing hash kept byte for byte", "$argon2id$v=19$m=19456,t=2,p=1$abc$def"},
                        Case{"no hash stays null", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    AppConfig before = created_;
    before.unattended_hash = c.stored_hash;
    store(before);
    ASSERT_TRUE(apply_identity("Ofis", std::nullopt).has_value());
    const AppConfig after = stored();
    EXPECT_EQ(after.unattended_hash, c.stored_hash);
    EXPECT_EQ(after.alias, "OFIS");
    EXPECT_TRUE(after.autostart);
  }
}

TEST_F(IdentityProvisioningTest, NameOfDroppedCharactersStoresEmptyName) {
  ASSERT_TRUE(apply_identity("!?*", std::nullopt).has_value());
  EXPECT_EQ(stored().display_name, "");
  EXPECT_EQ(stored().alias, "");
}

TEST_F(IdentityProvisioningTest, KeepSavedIdentityRewritesWholeFile) {
  // Already autostart, and an unknown key that a rewrite drops: proof that the file was written.
  AppConfig before = created_;
  before.autostart = true;
  before.alias = "EV";
  before.unattended_hash = "$argon2id$v=19$m=19456,t=2,p=1$abc$def";
  store(before);
  std::string text = slurp(file()).value();
  text.insert(1, "\"eski_alan\": 1,");
  spit(file(), text);

  ASSERT_TRUE(keep_saved_identity().has_value());
  EXPECT_EQ(slurp(file()), app_config_to_json(before).value());
  EXPECT_EQ(log_.lines(), std::vector<std::string>{"[SETUP] eski cihaz adi ve sifre korundu"});

  // From a fresh configuration only autostart changes.
  store(created_);
  ASSERT_TRUE(keep_saved_identity().has_value());
  AppConfig expected = created_;
  expected.autostart = true;
  EXPECT_EQ(stored(), expected);
}

TEST_F(IdentityProvisioningTest, FailuresLeaveTheFileAndLogNothing) {
  const std::string broken = "{\"device_id\": ";
  spit(file(), broken);
  for (int operation = 0; operation < 2; ++operation) {
    SCOPED_TRACE(operation == 0 ? "apply" : "keep");
    const Status result =
        operation == 0 ? apply_identity("ali", std::string("x")) : keep_saved_identity();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().top_text(), "config json bozuk");
    EXPECT_EQ(slurp(file()), broken);
  }

  // A save that fails (the temporary file's name is taken by a folder).
  store(created_);
  const std::string before = slurp(file()).value();
  std::filesystem::create_directories(std::filesystem::path(widen(config_dir() + "\\config.json.tmp")));
  const Status result = apply_identity("ali", std::nullopt);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().top_text(), "config yazilamadi");
  EXPECT_EQ(slurp(file()), before);
  EXPECT_TRUE(log_.lines().empty());
}

}  // namespace
}  // namespace korvanta::setup
