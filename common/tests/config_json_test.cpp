// config.json's JSON form: the writer byte for byte against fixtures written independently
// (Python's json module, the same pretty form), and the reader's rules as tables of documents.
#include "config/app_config.h"
#include "config/unicode_text.h"

#include "config_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>

namespace korvanta {
namespace {

std::string fixture(const char* name) {
  auto bytes = testing::slurp(std::string(KORVANTA_CONFIG_FIXTURES) + "/" + name);
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes.value_or("");
}

AppConfig full_config() {
  AppConfig c;
  c.device_id = "002230572";
  c.ed25519_seed_hex = "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60";
  c.tls_cert_pem = "-----BEGIN CERTIFICATE-----\r\nMIIBfzCCASWgAwIBAgIU\r\n-----END CERTIFICATE-----\r\n";
  c.tls_key_pem = "-----BEGIN PRIVATE KEY-----\r\nMIGHAgEAMBMGByqGSM49\r\n-----END PRIVATE KEY-----\r\n";
  c.server_addr = "rendezvous.korvanta.com:6100";
  c.unattended_hash =
      "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
      "S7sI4b2hTg0vY0dPqgRSmN8N4zDlmZbRVMUY2j3mmqU";
  c.autostart = true;
  c.display_name = "\xC3\x87" "a\xC4\x9Fr\xC4\xB1'n\xC4\xB1n \"Masa\xC3\xBCst\xC3\xBC\" \\ PC";
  c.alias = "OFIS-1";
  c.account_token = std::string("tok\x01\t\x1f\x7f/end");
  c.saved_secrets = {{"123456789", "c2VjcmV0"}};
  c.recent_targets = {
      {"987654321", "Ev", "\xC5\x9Firket \xF0\x9F\x96\xA5", 18446744073709551615ull, true, false},
      {"000000042", "", "", 0, false, true}};
  c.theme = "dark";
  return c;
}

AppConfig new_config() {
  AppConfig c = full_config();
  c.unattended_hash.reset();
  c.autostart = false;
  c.display_name = "KORVANTA-PC";
  c.alias.clear();
  c.account_token.reset();
  c.account_email.reset();
  c.saved_secrets.clear();
  c.recent_targets.clear();
  c.theme = "light";
  return c;
}

TEST(ConfigWriterTest, MatchesGoldenFixturesByteForByte) {
  struct Case {
    const char* fixture;
    AppConfig config;
  };
  for (const Case& c : {Case{"config_full.json", full_config()}, Case{"config_new.json", new_config()}}) {
    SCOPED_TRACE(c.fixture);
    const std::string golden = fixture(c.fixture);
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(app_config_to_json(c.config).value(), golden);
    // And the fixture reads back into the same record.
    EXPECT_EQ(parse_app_config(golden).value(), c.config);
  }
}

TEST(ConfigWriterTest, InvalidUtf8IsASerialisationFailure) {
  AppConfig c = new_config();
  c.display_name = "bad \xC3";
  auto written = app_config_to_json(c);
  ASSERT_FALSE(written.has_value());
  EXPECT_NE(written.error().top_text().find("UTF-8"), std::string::npos) << written.error().top_text();
}

// The five required fields and nothing else; every other key takes its default.
constexpr const char* REQUIRED_ONLY =
    R"({"device_id":"1","ed25519_seed_hex":"s","tls_cert_pem":"c","tls_key_pem":"k","server_addr":"h:6100")";

std::string with(std::string_view members) {
  return std::string(REQUIRED_ONLY) + (members.empty() ? "" : ",") + std::string(members) + "}";
}

TEST(ConfigReaderTest, MissingOptionalFieldsTakeDefaults) {
  const AppConfig c = parse_app_config(with("")).value();
  EXPECT_EQ(c.device_id, "1");
  EXPECT_EQ(c.server_addr, "h:6100");
  EXPECT_FALSE(c.unattended_hash.has_value());
  EXPECT_FALSE(c.autostart);
  EXPECT_EQ(c.display_name, "");
  EXPECT_EQ(c.alias, "");
  EXPECT_FALSE(c.account_token.has_value());
  EXPECT_FALSE(c.account_email.has_value());
  EXPECT_TRUE(c.saved_secrets.empty());
  EXPECT_TRUE(c.recent_targets.empty());
  EXPECT_EQ(c.theme, "light");
  // A later write has all fourteen keys.
  const std::string text = app_config_to_json(c).value();
  std::regex key(R"re(\n  "[a-z0-9_]+": )re");
  EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), key), std::sregex_iterator()), 14);
}

TEST(ConfigReaderTest, AcceptedDocuments) {
  struct Case {
    const char* name;
    std::string json;
    std::function<void(const AppConfig&)> check;
  };
  const Case cases[] = {
      {"unknown keys ignored, duplicates among them too",
       with(R"("extra":1,"extra":{"a":1,"a":[2]},"Theme":"dark")"),
       [](const AppConfig& c) { EXPECT_EQ(c.theme, "light"); }},
      {"nulls for the three optional strings",
       with(R"("unattended_hash":null,"account_token":null,"account_email":null)"),
       [](const AppConfig& c) { EXPECT_FALSE(c.unattended_hash || c.account_token || c.account_email); }},
      {"empty hash is a present hash", with(R"("unattended_hash":"")"),
       [](const AppConfig& c) { EXPECT_EQ(c.unattended_hash, std::optional<std::string>("")); }},
      {"recent target in the older string form", with(R"("recent_targets":["123 456"])"),
       [](const AppConfig& c) {
         ASSERT_EQ(c.recent_targets.size(), 1u);
         EXPECT_EQ(c.recent_targets[0], (RecentTarget{"123 456", "", "", 0, false, false}));
       }},
      {"recent target objects, largest time, unknown member, missing optionals",
       with(R"("recent_targets":[{"device_id":"9","last_success_unix":18446744073709551615,"x":null},)"
            R"({"favori":true,"device_id":"8","buluttan":true,"name":"n","takma_ad":"t"}])"),
       [](const AppConfig& c) {
         ASSERT_EQ(c.recent_targets.size(), 2u);
         EXPECT_EQ(c.recent_targets[0], (RecentTarget{"9", "", "", 18446744073709551615ull, false, false}));
         EXPECT_EQ(c.recent_targets[1], (RecentTarget{"8", "n", "t", 0, true, true}));
       }},
      {"white space around the document and escapes",
       " \r\n\t" + with(R"("alias":"\u00c7\ud83d\ude00\n\u0000")") + " \n",
       [](const AppConfig& c) { EXPECT_EQ(c.alias, std::string("\xC3\x87\xF0\x9F\x98\x80\n\0", 8)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_app_config(c.json);
    ASSERT_TRUE(parsed.has_value()) << parsed.error().full_text();
    c.check(*parsed);
  }
}

TEST(ConfigReaderTest, RejectedDocuments) {
  const std::string mismatch(RECENT_TARGET_MISMATCH);
  struct Case {
    const char* name;
    std::string json;
    std::string message;  // the whole message when it starts with '=', else a part of it
  };
  const Case cases[] = {
      {"empty file", "", "parse error"},
      {"not JSON", "{device_id:1}", "parse error"},
      {"truncated", with("").substr(0, 40), "parse error"},
      {"trailing characters", with("") + " {}", "parse error"},
      {"NUL after the document", with("") + std::string("\0{", 2), "=invalid character NUL at byte 100"},
      {"NUL before the end", std::string("{\0}", 3), "=invalid character NUL at byte 1"},
      {"byte-order mark", "\xEF\xBB\xBF" + with(""), "=expected value at line 1 column 1"},
      {"comment", "/* c */" + with(""), "parse error"},
      {"top level array", "[]", "=invalid type: sequence, expected struct AppConfig"},
      {"top level null", "null", "=invalid type: null, expected struct AppConfig"},
      {"duplicate known key", with(R"("theme":"a","theme":"b")"), "=duplicate field `theme`"},
      {"duplicate required key", R"({"device_id":"1","device_id":"1"})", "=duplicate field `device_id`"},
      {"missing device_id", R"({"ed25519_seed_hex":"s","tls_cert_pem":"c","tls_key_pem":"k","server_addr":"h"})",
       "=missing field `device_id`"},
      {"missing server_addr", R"({"device_id":"1","ed25519_seed_hex":"s","tls_cert_pem":"c","tls_key_pem":"k"})",
       "=missing field `server_addr`"},
      {"keys are case-sensitive", R"({"Device_id":"1","ed25519_seed_hex":"s","tls_cert_pem":"c","tls_key_pem":"k","server_addr":"h"})",
       "=missing field `device_id`"},
      {"number for a string", R"({"device_id":1})", "=invalid type: integer `1`, expected a string"},
      {"null for a required string", R"({"device_id":null})", "=invalid type: null, expected a string"},
      {"null for theme", with(R"("theme":null)"), "=invalid type: null, expected a string"},
      {"null for autostart", with(R"("autostart":null)"), "=invalid type: null, expected a boolean"},
      {"string for autostart", with(R"("autostart":"true")"), "=invalid type: string \"true\", expected a boolean"},
      {"number for autostart", with(R"("autostart":1)"), "=invalid type: integer `1`, expected a boolean"},
      {"number for optional string", with(R"("unattended_hash":5)"), "=invalid type: integer `5`, expected a string or null"},
      {"null for a list", with(R"("saved_secrets":null)"), "=invalid type: null, expected a sequence"},
      {"object for a list", with(R"("recent_targets":{})"), "=invalid type: map, expected a sequence"},
      {"saved secret missing secret", with(R"("saved_secrets":[{"device_id":"1"}])"), "=missing field `secret_b64`"},
      {"saved secret as a string", with(R"("saved_secrets":["1"])"), "=invalid type: string \"1\", expected struct SavedSecret"},
      {"saved secret duplicate key", with(R"("saved_secrets":[{"device_id":"1","secret_b64":"a","device_id":"2"}])"),
       "=duplicate field `device_id`"},
      {"recent target number", with(R"("recent_targets":[5])"), "=" + mismatch},
      {"recent target array", with(R"("recent_targets":[["1"]])"), "=" + mismatch},
      {"recent target null", with(R"("recent_targets":[null])"), "=" + mismatch},
      {"recent target without device_id", with(R"("recent_targets":[{"name":"x"}])"), "=" + mismatch},
      {"recent target null name", with(R"("recent_targets":[{"device_id":"1","name":null}])"), "=" + mismatch},
      {"recent target string flag", with(R"("recent_targets":[{"device_id":"1","favori":"true"}])"), "=" + mismatch},
      {"recent target duplicate key", with(R"("recent_targets":[{"device_id":"1","device_id":"1"}])"), "=" + mismatch},
      {"last_success_unix negative", with(R"("recent_targets":[{"device_id":"1","last_success_unix":-1}])"), "=" + mismatch},
      {"last_success_unix minus zero", with(R"("recent_targets":[{"device_id":"1","last_success_unix":-0}])"), "=" + mismatch},
      {"last_success_unix fraction", with(R"("recent_targets":[{"device_id":"1","last_success_unix":1.5}])"), "=" + mismatch},
      {"last_success_unix integral fraction", with(R"("recent_targets":[{"device_id":"1","last_success_unix":2.0}])"), "=" + mismatch},
      {"last_success_unix exponent", with(R"("recent_targets":[{"device_id":"1","last_success_unix":1e3}])"), "=" + mismatch},
      {"last_success_unix above 64 bits", with(R"("recent_targets":[{"device_id":"1","last_success_unix":18446744073709551616}])"), "=" + mismatch},
      {"last_success_unix as text", with(R"("recent_targets":[{"device_id":"1","last_success_unix":"5"}])"), "=" + mismatch},
      {"lone surrogate escape", with(R"("alias":"\ud800")"), "parse error"},
      {"raw control character in a string", with("\"alias\":\"a\x01\""), "parse error"},
      {"nesting beyond the limit", with("\"extra\":" + std::string(200, '[') + std::string(200, ']')),
       "=recursion limit exceeded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto parsed = parse_app_config(c.json);
    ASSERT_FALSE(parsed.has_value());
    const std::string& text = parsed.error().top_text();
    if (c.message.starts_with('=')) {
      EXPECT_EQ(text, c.message.substr(1));
    } else {
      EXPECT_NE(text.find(c.message), std::string::npos) << text;
    }
  }
}

TEST(UnicodeTextTest, Utf8ValidityAndWhiteSpace) {
  struct Utf8Case {
    std::string text;
    bool valid;
  };
  for (const Utf8Case& c : {Utf8Case{"", true}, Utf8Case{"a\xC3\x87\xE2\x82\xAC\xF0\x9F\x98\x80", true},
                            Utf8Case{"\xC0\xAF", false}, Utf8Case{"\xED\xA0\x80", false},
                            Utf8Case{"\xF4\x90\x80\x80", false}, Utf8Case{"\xC3", false},
                            Utf8Case{"\x80", false}, Utf8Case{"\xFF", false}}) {
    EXPECT_EQ(is_valid_utf8(c.text), c.valid) << ::testing::PrintToString(c.text);
  }
  // NBSP, ideographic space, tabs and line ends trim; a ZERO WIDTH SPACE (not White_Space) does not.
  EXPECT_EQ(trim_unicode_whitespace(" \t\xC2\xA0" "ali veli\r\n\xE3\x80\x80"), "ali veli");
  EXPECT_EQ(trim_unicode_whitespace("\xE2\x80\x8B" "x"), "\xE2\x80\x8B" "x");
  EXPECT_EQ(trim_unicode_whitespace(" \xC2\xA0 "), "");
  EXPECT_EQ(split_unicode_whitespace("  MachineGuid    REG_SZ    abc-1\r"),
            (std::vector<std::string_view>{"MachineGuid", "REG_SZ", "abc-1"}));
}

}  // namespace
}  // namespace korvanta
