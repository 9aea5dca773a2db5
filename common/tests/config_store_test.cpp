// config.json on disk: where it lives, creation on a first run, loads that fail without touching
// the file, the atomic save and its failure paths, and the device number. Every test points
// APPDATA (and HOME) at its own temporary folder.
#include "config/config_paths.h"
#include "core/safe_file.h"
#include "config/config_store.h"
#include "config/device_id.h"
#include "config/environment.h"
#include "crypto/encoding.h"

#include "config_test_support.h"
#include "link_test_support.h"

#include <gtest/gtest.h>

#include <regex>

namespace korvanta {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::exists;
using testing::slurp;
using testing::spit;

// A SEC1 ("EC PRIVATE KEY" body, not PKCS#8) P-256 key made with `openssl ecparam -genkey`.
constexpr const char* SEC1_KEY_PEM =
    "-----BEGIN EC PRIVATE KEY-----\r\n"
    "MHcCAQEEINyfd80PvPULvITdsJtE0oevicZhbPY8xNWm9GOsniaJoAoGCCqGSM49\r\n"
    "AwEHoUQDQgAEPvQaTLTEPwZF63UiY3UVcTF/AnlQQq6x8bOCE4kh5hKIZlbotP8E\r\n"
    "MlTB5fmPyILUxU+Muap1jiz2xBEDVAO4nQ==\r\n"
    "-----END EC PRIVATE KEY-----\r\n";

std::string host_name_utf8() {
  auto host = physical_dns_host_name();
  return host ? narrow(*host) : std::string();
}

class ConfigStoreTest : public ::testing::Test {
 protected:
  std::string dir() const { return temp_.path("ZORV-REMOTE"); }
  std::string file() const { return temp_.path("ZORV-REMOTE\\config.json"); }
  std::string tmp_file() const { return temp_.path("ZORV-REMOTE\\config.json.tmp"); }

  // A valid configuration on disk (created once through the real first-run path).
  AppConfig make_valid_file() {
    auto loaded = load_or_create_config();
    EXPECT_TRUE(loaded.has_value()) << loaded.error().full_text();
    return loaded ? loaded->config : AppConfig{};
  }

  TempDir temp_;
  ScopedEnv appdata_{L"APPDATA", temp_.path()};
  ScopedEnv home_{L"HOME", std::nullopt};
};

TEST_F(ConfigStoreTest, ConfigDirFollowsAppDataThenHomeThenCurrentFolder) {
  EXPECT_EQ(config_dir(), temp_.path() + "\\ZORV-REMOTE");
  EXPECT_EQ(config_path(), temp_.path() + "\\ZORV-REMOTE\\config.json");
  {
    ScopedEnv no_appdata(L"APPDATA", std::nullopt);
    ScopedEnv home(L"HOME", "C:\\users\\ali\\");
    EXPECT_EQ(config_dir(), "C:\\users\\ali\\.zorv-remote");
    ScopedEnv no_home(L"HOME", std::nullopt);
    EXPECT_EQ(config_dir(), ".\\zorv-remote");
    EXPECT_EQ(config_path(), ".\\zorv-remote\\config.json");
  }
  ScopedEnv empty_appdata(L"APPDATA", "");  // set, though empty
  EXPECT_EQ(config_dir(), "ZORV-REMOTE");
}

TEST_F(ConfigStoreTest, FirstLoadCreatesAndSavesANewConfiguration) {
  auto loaded = load_or_create_config();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().full_text();
  const AppConfig& c = loaded->config;
  EXPECT_TRUE(std::regex_match(c.device_id, std::regex("[0-9]{9}"))) << c.device_id;
  EXPECT_TRUE(std::regex_match(c.ed25519_seed_hex, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(c.ed25519_seed_hex, hex_encode(loaded->identity.signing_key.seed));
  EXPECT_EQ(c.tls_cert_pem, loaded->identity.cert_pem);
  EXPECT_EQ(c.tls_key_pem, loaded->identity.key_pem);
  EXPECT_TRUE(c.tls_cert_pem.starts_with("-----BEGIN CERTIFICATE-----\r\n"));
  EXPECT_TRUE(c.tls_key_pem.starts_with("-----BEGIN PRIVATE KEY-----\r\n"));
  EXPECT_EQ(c.server_addr, "rendezvous.korvanta.com:6100");
  EXPECT_EQ(c.display_name, host_name_utf8());
  EXPECT_FALSE(c.display_name.empty());
  EXPECT_EQ(c.alias, "");
  EXPECT_FALSE(c.autostart);
  EXPECT_FALSE(c.unattended_hash || c.account_token || c.account_email);
  EXPECT_TRUE(c.saved_secrets.empty() && c.recent_targets.empty());
  EXPECT_EQ(c.theme, "light");

  // On disk: exactly the writer's bytes, keys in table order, no temporary file left.
  const auto text = slurp(file());
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, app_config_to_json(c).value());
  EXPECT_FALSE(exists(tmp_file()));
  std::size_t last = 0;
  for (const char* key : {"device_id", "ed25519_seed_hex", "tls_cert_pem", "tls_key_pem", "server_addr",
                          "unattended_hash", "autostart", "display_name", "alias", "account_token",
                          "account_email", "saved_secrets", "recent_targets", "theme"}) {
    const auto at = text->find("\n  \"" + std::string(key) + "\": ");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }

  // The next load reads the same configuration and identity and does not write.
  spit(tmp_file(), "marker");
  auto again = load_or_create_config();
  ASSERT_TRUE(again.has_value()) << again.error().full_text();
  EXPECT_EQ(again->config, c);
  EXPECT_EQ(again->identity.cert_der, loaded->identity.cert_der);
  EXPECT_EQ(again->identity.key_der, loaded->identity.key_der);
  EXPECT_EQ(slurp(file()), text);
  EXPECT_EQ(slurp(tmp_file()), "marker");
}

TEST_F(ConfigStoreTest, BrokenFilesFailAndStayByteIdentical) {
  const AppConfig valid = make_valid_file();
  const std::string good = app_config_to_json(valid).value();
  auto replaced = [&](std::string from, std::string to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  };
  AppConfig sec1 = valid;
  sec1.tls_key_pem = SEC1_KEY_PEM;
  AppConfig short_seed = valid;
  short_seed.ed25519_seed_hex.pop_back();
  AppConfig seed_31 = valid;
  seed_31.ed25519_seed_hex.resize(62);
  const std::string mismatch(RECENT_TARGET_MISMATCH);

  struct Case {
    const char* name;
    std::string bytes;
    std::string top;
    std::string cause;  // a part of the cause's text; empty = no cause expected
  };
  const Case cases[] = {
      {"bad JSON", good.substr(0, good.size() - 1), "config json bozuk", "parse error"},
      {"byte-order mark", "\xEF\xBB\xBF" + good, "config json bozuk", "expected value at line 1 column 1"},
      {"duplicate key", replaced("\"theme\": \"light\"", "\"theme\": \"light\", \"theme\": \"dark\""),
       "config json bozuk", "duplicate field `theme`"},
      {"missing server_addr", replaced("\"server_addr\"", "\"server_adres\""), "config json bozuk",
       "missing field `server_addr`"},
      {"wrong type", replaced("\"autostart\": false", "\"autostart\": \"false\""), "config json bozuk",
       "invalid type"},
      {"negative last_success_unix",
       replaced("\"recent_targets\": []", R"("recent_targets": [{"device_id": "1", "last_success_unix": -5}])"),
       "config json bozuk", mismatch},
      {"fractional last_success_unix",
       replaced("\"recent_targets\": []", R"("recent_targets": [{"device_id": "1", "last_success_unix": 0.5}])"),
       "config json bozuk", mismatch},
      {"recent target without device_id",
       replaced("\"recent_targets\": []", R"("recent_targets": [{"name": "ev"}])"), "config json bozuk", mismatch},
      {"invalid UTF-8", replaced("\"alias\": \"\"", "\"alias\": \"\xC3\x28\""), "config okunamadi",
       "stream did not contain valid UTF-8"},
      {"seed of 63 hex digits", app_config_to_json(short_seed).value(), "ed25519 seed hex", "?"},
      {"seed of 31 bytes", app_config_to_json(seed_31).value(), "ed25519 seed 32 byte olmali", ""},
      {"SEC1 key", app_config_to_json(sec1).value(), "tls anahtari okunamadi", "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spit(file(), c.bytes);
    auto loaded = load_or_create_config();
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().top_text(), c.top) << loaded.error().full_text();
    if (c.cause.empty()) {
      EXPECT_EQ(loaded.error().cause(), nullptr) << loaded.error().full_text();
    } else {
      ASSERT_NE(loaded.error().cause(), nullptr);
      if (c.cause != "?") {
        EXPECT_NE(loaded.error().cause()->top_text().find(c.cause), std::string::npos)
            << loaded.error().full_text();
      }
    }
    EXPECT_EQ(slurp(file()), c.bytes);
    EXPECT_FALSE(exists(tmp_file()));
  }
}

TEST_F(ConfigStoreTest, UnreadableEntryAtThePathIsNotReplaced) {
  // A folder where config.json should be: present, unreadable, and left alone.
  std::filesystem::create_directories(std::filesystem::path(widen(file())));
  auto loaded = load_or_create_config();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().top_text(), "config okunamadi");
  EXPECT_NE(loaded.error().full_text().find("(os error "), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(widen(file()))));
}

TEST_F(ConfigStoreTest, OlderFormsAndUnknownKeysAreRewrittenInFullForm) {
  const AppConfig valid = make_valid_file();
  std::string text = app_config_to_json(valid).value();
  auto replace = [&](std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
  };
  replace("\"recent_targets\": []", "\"recent_targets\": [\"123456789\"], \"eski_alan\": {\"x\": 1}");
  replace(",\n  \"theme\": \"light\"", "");
  replace(",\n  \"alias\": \"\"", "");
  spit(file(), text);

  auto loaded = load_or_create_config();
  ASSERT_TRUE(loaded.has_value()) << loaded.error().full_text();
  EXPECT_EQ(loaded->config.theme, "light");
  ASSERT_EQ(loaded->config.recent_targets.size(), 1u);
  EXPECT_EQ(loaded->config.recent_targets[0], (RecentTarget{"123456789", "", "", 0, false, false}));
  ASSERT_TRUE(save_config(loaded->config).has_value());

  const std::string saved = slurp(file()).value();
  EXPECT_EQ(saved.find("eski_alan"), std::string::npos);
  EXPECT_NE(saved.find("  \"recent_targets\": [\n    {\n      \"device_id\": \"123456789\",\n"
                       "      \"name\": \"\",\n      \"takma_ad\": \"\",\n      \"last_success_unix\": 0,\n"
                       "      \"favori\": false,\n      \"buluttan\": false\n    }\n  ],\n"),
            std::string::npos)
      << saved;
  EXPECT_TRUE(saved.ends_with("\n  \"theme\": \"light\"\n}"));
}

TEST_F(ConfigStoreTest, SaveFailures) {
  AppConfig config = make_valid_file();
  const std::string before = slurp(file()).value();
  config.alias = "YENI";

  {
    SCOPED_TRACE("temporary file cannot be written");
    std::filesystem::create_directories(std::filesystem::path(widen(tmp_file())));
    auto saved = save_config(config);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().top_text(), "config yazilamadi");
    ASSERT_NE(saved.error().cause(), nullptr);
    EXPECT_NE(saved.error().cause()->top_text().find("(os error "), std::string::npos);
    EXPECT_EQ(slurp(file()), before);
    std::filesystem::remove(std::filesystem::path(widen(tmp_file())));
  }
  {
    SCOPED_TRACE("move and copy both fail");
    const std::string moved_away = temp_.path("saved-config.json");
    std::filesystem::rename(std::filesystem::path(widen(file())), std::filesystem::path(widen(moved_away)));
    std::filesystem::create_directories(std::filesystem::path(widen(file())));
    auto saved = save_config(config);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().cause(), nullptr) << saved.error().full_text();
    EXPECT_NE(saved.error().top_text().find("(os error "), std::string::npos);
    EXPECT_TRUE(exists(tmp_file()));
    EXPECT_EQ(slurp(tmp_file()), app_config_to_json(config).value());
    std::filesystem::remove(std::filesystem::path(widen(file())));
    std::filesystem::remove(std::filesystem::path(widen(tmp_file())));
    std::filesystem::rename(std::filesystem::path(widen(moved_away)), std::filesystem::path(widen(file())));
  }
  {
    SCOPED_TRACE("folder cannot be created");
    ScopedEnv appdata(L"APPDATA", temp_.path("blocked"));
    spit(temp_.path("blocked"), "a file where a folder should be");
    auto saved = save_config(config);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().top_text(), "config klasoru acilamadi");
    EXPECT_NE(saved.error().cause(), nullptr);
  }
  EXPECT_EQ(slurp(file()), before);
}

TEST_F(ConfigStoreTest, MoveBlockedByAnOpenReaderFallsBackToCopy) {
  AppConfig config = make_valid_file();
  config.display_name = "KOPYA";
  // A reader that shares read and write but not delete: the rename over the file is refused,
  // overwriting its content is not.
  HANDLE reader = CreateFileW(widen(file()).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_FALSE(MoveFileExW(widen(file()).c_str(), widen(temp_.path("probe")).c_str(), MOVEFILE_REPLACE_EXISTING))
      << "this platform lets a file held without delete sharing be renamed";
  auto saved = save_config(config);
  CloseHandle(reader);
  ASSERT_TRUE(saved.has_value()) << saved.error().full_text();
  EXPECT_EQ(slurp(file()), app_config_to_json(config).value());
  EXPECT_FALSE(exists(tmp_file()));
}

TEST_F(ConfigStoreTest, ASaveWhoseCopyWasCutShortIsFinishedByTheNextLoad) {
  // What a kill during the copy of save_config leaves: config.json a prefix of the new content,
  // config.json.tmp whole. Anything else next to a config.json.tmp is left as it is.
  const AppConfig old_config = make_valid_file();
  const std::string old_bytes = slurp(file()).value();
  AppConfig new_config = old_config;
  new_config.display_name = "YEN\xC4\xB0-\xC3\x87" "A\xC4\x9E";  // YENİ-ÇAĞ
  const std::string whole = app_config_to_json(new_config).value();
  const std::size_t inside_a_letter = whole.find("\xC4\xB0") + 1;

  struct Case {
    const char* name;
    std::string config;
    std::string tmp;
    const char* outcome;  // "finished", "old kept" or the failure's top text
  };
  const Case cases[] = {
      {"torn config.json, whole tmp", whole.substr(0, whole.size() / 2), whole, "finished"},
      {"emptied config.json, whole tmp", "", whole, "finished"},
      {"config.json cut inside a letter, whole tmp", whole.substr(0, inside_a_letter), whole, "finished"},
      {"torn config.json padded with zero bytes, whole tmp",
       whole.substr(0, 200) + std::string(64, '\0'), whole, "finished"},
      {"torn config.json, torn tmp", whole.substr(0, 300), whole.substr(0, 600), "config json bozuk"},
      // Not what a save leaves: a config.json broken some other way is never replaced.
      {"broken config.json not a prefix of tmp", "{\"device_id\": garbage", whole, "config json bozuk"},
      {"whole config.json, leftover tmp", old_bytes, whole, "old kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spit(file(), c.config);
    spit(tmp_file(), c.tmp);
    auto loaded = load_or_create_config();
    const std::string outcome(c.outcome);
    if (outcome == "finished" || outcome == "old kept") {
      ASSERT_TRUE(loaded.has_value()) << loaded.error().full_text();
      const AppConfig& expected = outcome == "finished" ? new_config : old_config;
      EXPECT_EQ(loaded->config.display_name, expected.display_name);
      EXPECT_EQ(loaded->config.device_id, old_config.device_id);
      EXPECT_EQ(loaded->config.ed25519_seed_hex, old_config.ed25519_seed_hex);
      EXPECT_EQ(loaded->config.tls_key_pem, old_config.tls_key_pem);
      EXPECT_EQ(slurp(file()), outcome == "finished" ? whole : old_bytes);
      EXPECT_EQ(exists(tmp_file()), outcome == "old kept");
    } else {
      ASSERT_FALSE(loaded.has_value());
      EXPECT_EQ(loaded.error().top_text(), outcome) << loaded.error().full_text();
      EXPECT_EQ(slurp(file()), c.config);
      EXPECT_EQ(slurp(tmp_file()), c.tmp);
    }
    std::filesystem::remove(std::filesystem::path(widen(tmp_file())));
  }
}

TEST_F(ConfigStoreTest, SaveReplacesConfigJsonByRenameNotByCopy) {
  // A second name for config.json made before the save: a rename puts a new file under the
  // name and leaves the old one's bytes to the other name; a copy would write through both.
  AppConfig config = make_valid_file();
  const std::string before = slurp(file()).value();
  const std::string second_name = temp_.path("second-name.json");
  ASSERT_TRUE(CreateHardLinkW(widen(second_name).c_str(), widen(file()).c_str(), nullptr));
  config.alias = "YENI";
  ASSERT_TRUE(save_config(config).has_value());
  EXPECT_EQ(slurp(file()), app_config_to_json(config).value());
  EXPECT_EQ(slurp(second_name), before);
  EXPECT_FALSE(exists(tmp_file()));
}

TEST_F(ConfigStoreTest, ALinkedConfigFolderIsNeitherReadNorWritten) {
  spit(temp_.path("victim\\config.json"), "decoy");
  spit(temp_.path("victim\\config.json.tmp"), "decoy tmp");
  if (!testing::make_link(temp_.path(), "ZORV-REMOTE", "victim")) {
    GTEST_SKIP() << "no symbolic links on this platform";
  }
  const std::string victim_before = testing::tree_snapshot(temp_.path("victim"));
  auto loaded = load_or_create_config();
  ASSERT_FALSE(loaded.has_value());
  EXPECT_EQ(loaded.error().top_text(), "config okunamadi");
  EXPECT_NE(refusal_reason(loaded.error()), "") << loaded.error().full_text();
  auto saved = save_config(AppConfig{});
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().top_text(), "config klasoru acilamadi");
  EXPECT_NE(refusal_reason(saved.error()), "") << saved.error().full_text();
  EXPECT_EQ(testing::tree_snapshot(temp_.path("victim")), victim_before);
  testing::remove_link(temp_.path(), "ZORV-REMOTE");
}

TEST(DeviceIdTest, NineDigitsFromTheMaterialsDigest) {
  struct Case {
    const char* material;
    const char* id;
  };
  // Expected values computed independently with Python's hashlib.
  for (const Case& c : {Case{"", "824261652"}, Case{"abc", "253700074"},
                        Case{"0f5b6a7e-1c2d-4e3f-8a9b-0c1d2e3f4a5bKORVANTA-PC", "351602206"},
                        Case{"\xC4\xB0stanbul-\xC3\x87", "979519449"}, Case{"seed-14", "002230572"}}) {
    EXPECT_EQ(device_id_from_material(c.material), c.id) << c.material;
  }
}

TEST(DeviceIdTest, MachineGuidFromRegOutput) {
  struct Case {
    std::string output;
    std::optional<std::string> guid;
  };
  const Case cases[] = {
      {"\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n"
       "    MachineGuid    REG_SZ    6f0b1d2c-aaaa-bbbb-cccc-0123456789ab\r\n\r\n",
       "6f0b1d2c-aaaa-bbbb-cccc-0123456789ab"},
      {"MachineGuid REG_SZ first\nMachineGuid REG_SZ second\n", "first"},
      {"machineguid REG_SZ lower-case does not count\n", std::nullopt},
      {"ERROR: The system was unable to find the specified registry key or value.\r\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(machine_guid_from_reg_output(c.output), c.guid) << c.output;
}

TEST(DeviceIdTest, DerivedFromMachineGuidAndHostName) {
  const auto guid = read_machine_guid();
  ASSERT_TRUE(guid.has_value());
  EXPECT_TRUE(std::regex_match(*guid, std::regex("[0-9a-fA-F-]{36}"))) << *guid;
  const auto id = derive_device_id();
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(*id, device_id_from_material(*guid + host_name_utf8()));
  EXPECT_EQ(derive_device_id().value(), *id);
}

TEST(DeviceIdTest, RegIsNotTakenFromTheProgramsFolder) {
  // Programs are looked up first in the folder of the running executable (for the installer,
  // usually a download folder), so a reg.exe planted there must not run. The plant prints
  // "MachineGuid REG_SZ PLANTED".
  wchar_t self[MAX_PATH];
  const DWORD self_length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  const auto folder = std::filesystem::path(std::wstring(self, self_length)).parent_path();
  const auto plant = folder / L"reg.exe";
  ASSERT_TRUE(CopyFileW((folder / L"config_reg_plant.exe").c_str(), plant.c_str(), FALSE));
  const auto guid = read_machine_guid();
  std::filesystem::remove(plant);
  ASSERT_TRUE(guid.has_value());
  EXPECT_TRUE(std::regex_match(*guid, std::regex("[0-9a-fA-F-]{36}"))) << *guid;
}

}  // namespace
}  // namespace korvanta
