// The identity form's checks (characters, not bytes; trimmed fields; the order of the messages)
// and the device name as it is shown while typed, caret included.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "pencere/validation.h"

namespace korvanta::setup {
namespace {

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(ValidateDeviceName, TrimsAndCountsCharacters) {
  struct Case {
    std::string name;
    std::string expected;  // the trimmed name, or the message
    bool ok;
  } cases[] = {
      {"", "Cihaz adı gerekli.", false},
      {" \t\u00A0 ", "Cihaz adı gerekli.", false},
      {repeat("A", 64), repeat("A", 64), true},
      {repeat("A", 65), "Cihaz adı çok uzun.", false},
      {"  " + repeat("A", 64) + "  ", repeat("A", 64), true},  // blanks around are not counted
      {repeat("Ş", 64), repeat("Ş", 64), true},                // 128 bytes, 64 characters
      {repeat("Ş", 65), "Cihaz adı çok uzun.", false},
      {" OFIS-2 ", "OFIS-2", true},
  };
  for (const Case& c : cases) {
    const auto result = validate_device_name(c.name);
    ASSERT_EQ(result.has_value(), c.ok) << c.name;
    EXPECT_EQ(c.ok ? *result : std::string(result.error()), c.expected) << c.name;
  }
}

TEST(ValidatePassword, FirstFailingCheckWins) {
  struct Case {
    const char* password;
    const char* repeat;
    bool optional;
    const char* expected;  // the new password, "(none)" for no new password, or the message
  } cases[] = {
      {"", "", true, "(none)"},
      {"  ", " ", true, "(none)"},
      {"", "", false, "Bağlantı şifresi gerekli."},
      {"", "abcd", true, "Bağlantı şifresi gerekli."},
      {"abc", "abc", false, "Bağlantı şifresi en az 4 karakter olmalı."},
      {"ğüş", "ğüş", false, "Bağlantı şifresi en az 4 karakter olmalı."},  // 6 bytes, 3 characters
      {"ğüşı", "ğüşı", false, "ğüşı"},
      {"abcd", "abce", false, "Şifre tekrarı eşleşmiyor."},
      {"abc", "xyz", false, "Bağlantı şifresi en az 4 karakter olmalı."},
      {"gizli1  ", "gizli1", false, "gizli1"},  // trimmed on both sides before comparing
      {" a b c ", "a b c", true, "a b c"},      // inner blanks stay
  };
  for (const Case& c : cases) {
    const auto result = validate_password(c.password, c.repeat, c.optional);
    std::string got;
    if (!result) {
      got = result.error();
    } else if (!*result) {
      got = "(none)";
    } else {
      got = (*result)->text();
    }
    EXPECT_EQ(got, c.expected) << "[" << c.password << "] [" << c.repeat << "] optional " << c.optional;
  }
}

TEST(SecretText, WipeLeavesNoBytesBehind) {
  std::string text(40, 'p');
  const char* storage = text.data();
  const std::size_t capacity = text.capacity();
  wipe_text(text);
  EXPECT_TRUE(text.empty());
  for (std::size_t i = 0; i < capacity; ++i) ASSERT_EQ(storage[i], '\0') << i;

  SecretText moved_from("kisa");  // fits the string's own small buffer
  const std::string& inner = moved_from.text();
  const char* small = inner.data();
  SecretText taken(std::move(moved_from));
  EXPECT_EQ(taken.text(), "kisa");
  for (std::size_t i = 0; i < 4; ++i) ASSERT_EQ(small[i], '\0') << i;
}

TEST(NormalizeNameEdit, ShowsTheStoredFormAndKeepsTheCaretInPlace) {
  struct Case {
    const wchar_t* what;
    std::wstring text;
    std::size_t selection_end;
    std::optional<NormalizedNameEdit> expected;
  } cases[] = {
      {L"pasted into the empty field", L"şişli ofis 2", 12, NormalizedNameEdit{L"SISLI-OFIS-2", 12}},
      {L"a typed space", L"AB CD", 3, NormalizedNameEdit{L"AB-CD", 3}},
      {L"a typed ş in the middle", L"ABşCD", 3, NormalizedNameEdit{L"ABSCD", 3}},
      {L"a typed question mark vanishes", L"AB?CD", 3, NormalizedNameEdit{L"ABCD", 2}},
      {L"caret before a dropped character", L"A'B", 1, NormalizedNameEdit{L"AB", 1}},
      {L"lower case", L"ali", 3, NormalizedNameEdit{L"ALI", 3}},
      {L"only dropped characters", L"?!*", 3, NormalizedNameEdit{L"", 0}},
      {L"selection end past the text", L"a", 99, NormalizedNameEdit{L"A", 1}},
      {L"already normal", L"SISLI-OFIS-2", 4, std::nullopt},
      {L"empty", L"", 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normalize_name_edit(c.text, c.selection_end), c.expected)
        << std::string(c.what, c.what + std::wcslen(c.what));
  }
}

}  // namespace
}  // namespace korvanta::setup
