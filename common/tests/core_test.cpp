// Failure chains, the OS error rendering under the real system, text conversion and the
// virtual clock.
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "core/clock.h"
#include "core/com.h"
#include "core/failure.h"
#include "core/text.h"

namespace korvanta {
namespace {

TEST(Failure, TopTextIsOutermostAndFullTextJoinsTheChain) {
  const Failure inner("Erişim engellendi");
  const Failure middle = inner.wrap("config json bozuk");
  const Failure outer = middle.wrap("kimlik kaydedilemedi");
  EXPECT_EQ(outer.top_text(), "kimlik kaydedilemedi");
  EXPECT_EQ(outer.full_text(), "kimlik kaydedilemedi: config json bozuk: Erişim engellendi");
  ASSERT_NE(outer.cause(), nullptr);
  EXPECT_EQ(outer.cause()->top_text(), "config json bozuk");
  EXPECT_EQ(Failure("iptal").full_text(), "iptal");
  EXPECT_EQ(Failure("iptal").cause(), nullptr);
}

TEST(Failure, OsErrorIsSystemMessageThenCode) {
  struct Case {
    DWORD code;
  } cases[] = {{ERROR_FILE_NOT_FOUND}, {ERROR_ACCESS_DENIED}, {ERROR_SHARING_VIOLATION}};
  for (const auto& c : cases) {
    const Failure failure = Failure::os_error(c.code);
    const std::string suffix = " (os error " + std::to_string(c.code) + ")";
    const std::string& text = failure.top_text();
    ASSERT_GT(text.size(), suffix.size()) << text;
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    // The system's sentence comes first, without its trailing line break.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_NE(text.front(), ' ');
    EXPECT_EQ(failure.os_code(), c.code);
  }
  // The same code renders the same text as FormatMessageW's own.
  wchar_t buffer[512] = {};
  FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                 ERROR_FILE_NOT_FOUND, 0, buffer, 512, nullptr);
  std::string system = narrow(buffer);
  while (!system.empty() && (system.back() == '\n' || system.back() == '\r' || system.back() == ' ')) {
    system.pop_back();
  }
  EXPECT_EQ(Failure::os_error(ERROR_FILE_NOT_FOUND).top_text(), system + " (os error 2)");
}

TEST(Failure, LastOsErrorReadsGetLastError) {
  const HANDLE h = CreateFileW(L"C:\\no\\such\\folder\\file.txt", GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_EQ(h, INVALID_HANDLE_VALUE);
  const Failure failure = Failure::last_os_error();
  EXPECT_EQ(failure.os_code(), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(failure.top_text().ends_with(" (os error 3)")) << failure.top_text();
}

TEST(Text, RoundTripsAndReplacesInvalidSequences) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"Korvanta", L"Korvanta"},
      {"Açılış kaydı yazılamadı", L"A\u00e7\u0131l\u0131\u015f kayd\u0131 yaz\u0131lamad\u0131"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(widen(c.utf8), c.utf16);
    EXPECT_EQ(narrow(c.utf16), c.utf8);
  }
  EXPECT_EQ(narrow(std::wstring(1, wchar_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
  EXPECT_EQ(widen("a\xFF" "b"), L"a\uFFFDb");
  EXPECT_EQ(widen("\xC3"), L"\uFFFD");                 // truncated sequence
  EXPECT_EQ(widen("\xC0\xAF"), L"\uFFFD");             // overlong
  EXPECT_EQ(widen("\xED\xA0\x80"), L"\uFFFD");         // encoded surrogate
}

TEST(Text, AsciiFoldingOnly) {
  EXPECT_TRUE(ascii_iequals("KORVANTA.EXE", "Korvanta.exe"));
  EXPECT_FALSE(ascii_iequals("Korvanta.exe ", "Korvanta.exe"));
  EXPECT_FALSE(ascii_iequals("Korvant.exe", "Korvanta.exe"));
  EXPECT_FALSE(ascii_iequals("\xC4\xB0", "i"));  // no Unicode case mapping
  EXPECT_EQ(ascii_lower("C:\\Program Files\\KORVANTA\\Ä"), "c:\\program files\\korvanta\\Ä");
  EXPECT_EQ(format_pid_list({}), "[]");
  EXPECT_EQ(format_pid_list({412, 9876}), "[412, 9876]");
}

TEST(FakeClock, SleepsAdvanceVirtualTimeAndAreRecorded) {
  FakeClock fake;
  ScopedClock use(fake);
  const Millis start = clock().now();
  clock().sleep(Millis(150));
  clock().sleep(Millis(150));
  fake.advance(Millis(5));
  EXPECT_EQ(elapsed_since(start), Millis(305));
  EXPECT_EQ(fake.sleeps(), (std::vector<Millis>{Millis(150), Millis(150)}));
}

TEST(Failure, CancellationIsMarkedByWhoStoppedNotByTheText) {
  EXPECT_TRUE(Failure::cancellation("iptal").is_cancellation());
  EXPECT_EQ(Failure::cancellation("iptal").full_text(), "iptal");
  EXPECT_FALSE(Failure("iptal").is_cancellation());
  EXPECT_FALSE(Failure::os_error(ERROR_OPERATION_ABORTED).is_cancellation());
  // Wrapped, it is the cause of another failure, not a cancellation itself.
  EXPECT_FALSE(Failure::cancellation("iptal").wrap("kimlik kaydedilemedi").is_cancellation());
}

// The apartment a thread is in, probed without changing it: CoInitializeEx answers S_FALSE for
// the apartment the thread is already in and RPC_E_CHANGED_MODE for the other one.
enum class Apartment { None, Single, Multi };
Apartment apartment_of_this_thread() {
  const HRESULT single = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (SUCCEEDED(single)) {
    CoUninitialize();
    return single == S_FALSE ? Apartment::Single : Apartment::None;
  }
  return Apartment::Multi;
}

TEST(ComApartment, EntersASingleThreadedApartmentOnlyWhereTheThreadIsInNone) {
  struct Case {
    const char* what;
    Apartment before, inside, after;
  } cases[] = {
      {"a thread without COM", Apartment::None, Apartment::Single, Apartment::None},
      {"a thread in a single-threaded apartment", Apartment::Single, Apartment::Single,
       Apartment::Single},
      {"a thread in the multi-threaded apartment", Apartment::Multi, Apartment::Multi,
       Apartment::Multi},
  };
  for (const Case& c : cases) {
    Apartment inside = Apartment::None, after = Apartment::None;
    std::thread([&] {
      const DWORD model = c.before == Apartment::Multi ? COINIT_MULTITHREADED : COINIT_APARTMENTTHREADED;
      if (c.before != Apartment::None) {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, model)));
      }
      {
        ComApartment apartment;
        inside = apartment_of_this_thread();
      }
      after = apartment_of_this_thread();
      if (c.before != Apartment::None) CoUninitialize();
    }).join();
    EXPECT_EQ(inside, c.inside) << c.what;
    EXPECT_EQ(after, c.after) << c.what;
  }
}

}  // namespace
}  // namespace korvanta
