// The real installer window, driven through its window procedure on a display: the identity
// screens' transitions as the user meets them (one table), typing over the proposed name, the
// answers to logoff and shutdown while the install runs and after it, a second installer that
// finds the first one's window, and the silent mode's hidden window doing the same for an
// install without a window (the watch alone, and the silent mode around it).
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/clock.h"
#include "core/text.h"
#include "lib/setup_log.h"
#include "main/silent_mode.h"
#include "pencere/install_driver.h"
#include "pencere/session_end_watch.h"
#include "pencere/setup_screen.h"
#include "pencere/window_shell.h"
#include "pencere/window_state.h"

namespace korvanta::setup {
namespace {

const std::string APP = "C:\\Program Files\\Korvanta\\Korvanta.exe";

// Runs this thread's messages until `done` holds or 10 s have passed.
bool pump_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Dispatches what is queued for this thread, the quit message of a destroyed window included.
void drain_messages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// The installer window with a scripted flow; what the save thread was asked is recorded.
class RealWindow {
 public:
  struct Saves {
    int applied = 0;
    int kept = 0;
    std::string name;
    std::optional<std::string> password;
  };

  explicit RealWindow(Status save_result = {}, std::shared_ptr<InstallWorkerShared> install =
                                                   std::make_shared<InstallWorkerShared>())
      : install_(std::move(install)), saves_(std::make_shared<Saves>()) {
    auto saves = saves_;
    flow_.apply_identity = [saves, save_result](std::string_view name,
                                                const std::optional<std::string>& password) {
      ++saves->applied;
      saves->name = name;
      saves->password = password;
      return save_result;
    };
    flow_.keep_saved_identity = [saves, save_result] {
      ++saves->kept;
      return save_result;
    };
    flow_.launch_application = [](const std::string&) {};
    window_ = create_setup_window(flow_, install_);
  }
  ~RealWindow() {
    if (IsWindow(window_)) DestroyWindow(window_);
    drain_messages();
    UnregisterClassW(SETUP_WINDOW_CLASS, GetModuleHandleW(nullptr));
  }

  HWND window() const { return window_; }
  bool open() const { return IsWindow(window_) != FALSE; }
  SetupWindowState& state() const {
    return *reinterpret_cast<SetupWindowState*>(GetWindowLongPtrW(window_, GWLP_USERDATA));
  }
  const Saves& saves() const { return *saves_; }
  // The flow the next save thread is started with (each save takes a copy).
  WindowFlow& flow() { return flow_; }

  void files_ready(FilesReady ready) {
    SendMessageW(window_, WM_SETUP_FILES_READY, reinterpret_cast<WPARAM>(new FilesReady(std::move(ready))), 0);
  }
  void click(int id) {
    const HWND button = id == ID_PRIMARY_BUTTON ? state().primary_button : state().secondary_button;
    SendMessageW(window_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
  }
  // Characters as the keyboard delivers them to the focused edit.
  void type(const std::wstring& text) {
    for (wchar_t c : text) SendMessageW(GetFocus(), WM_CHAR, c, 0);
  }
  void set_passwords(const wchar_t* password, const wchar_t* repeat) {
    SetWindowTextW(state().password_edit, password);
    SetWindowTextW(state().repeat_edit, repeat);
  }
  std::string name_text() const { return narrow(control_text(state().name_edit)); }
  // Waits for the save thread's answer: the window leaves Busy (or closes).
  bool wait_save() {
    return pump_until([this] { return !open() || state().screen != SetupScreen::Busy; });
  }

 private:
  WindowFlow flow_;
  std::shared_ptr<InstallWorkerShared> install_;
  std::shared_ptr<Saves> saves_;
  HWND window_ = nullptr;
};

std::pair<DWORD, DWORD> selection(HWND edit) {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {start, end};
}

// The controls are made after the first paint; by the time the window is handed back they are
// all there, hidden, in their Tab order, the edits in the body font.
TEST(WindowGui, TheControlsExistHiddenInTabOrderOnceTheWindowIsOpen) {
  RealWindow window;
  ASSERT_TRUE(window.open());
  const SetupWindowState& state = window.state();
  const HWND expected[] = {state.name_edit, state.password_edit, state.repeat_edit,
                           state.primary_button, state.secondary_button};
  std::vector<HWND> children;
  for (HWND child = GetWindow(window.window(), GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  ASSERT_EQ(children, std::vector<HWND>(std::begin(expected), std::end(expected)));
  for (HWND child : children) EXPECT_FALSE(IsWindowVisible(child));
  for (HWND edit : {state.name_edit, state.password_edit, state.repeat_edit}) {
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), state.body_font.get());
  }
}

TEST(WindowGui, IdentityScreensFollowTheUsersChoices) {
  const std::string save_failed(TEXT_SAVE_FAILED);
  struct Case {
    const char* what;
    FilesReady ready;
    Status save_result;
    std::function<void(RealWindow&)> act;
    SetupScreen screen;
    std::string label;
    std::string form_error;
    int applied, kept;
  } cases[] = {
      {"'Evet' makes the password required", {APP, "OFIS-PC", true, true}, {},
       [](RealWindow& w) {
         EXPECT_TRUE(w.state().password_optional);
         w.click(ID_PRIMARY_BUTTON);
         EXPECT_FALSE(w.state().password_optional);
         w.click(ID_PRIMARY_BUTTON);  // both password fields empty
       },
       SetupScreen::IdentityForm, "Kaydet ve aç", "Bağlantı şifresi gerekli.", 0, 0},
      {"a saved password alone: the form, where empty fields keep it", {APP, "OFIS-PC", true, false}, {},
       [](RealWindow& w) {
         EXPECT_EQ(w.state().screen, SetupScreen::IdentityForm);
         EXPECT_TRUE(w.state().password_optional);
         w.click(ID_PRIMARY_BUTTON);
         EXPECT_TRUE(w.wait_save());
         EXPECT_FALSE(w.saves().password.has_value());
         EXPECT_EQ(w.saves().name, "OFIS-PC");
       },
       SetupScreen::Busy /* closed */, "", "", 1, 0},
      {"a failed keep returns to the saved identity", {APP, "OFIS-PC", true, true},
       fail("config json bozuk"),
       [](RealWindow& w) {
         w.click(ID_SECONDARY_BUTTON);
         EXPECT_EQ(w.state().primary_label, "Açılıyor");
         EXPECT_TRUE(w.wait_save());
         EXPECT_TRUE(IsWindowEnabled(w.state().primary_button));
       },
       SetupScreen::SavedIdentity, "Evet", save_failed, 0, 1},
      {"a failed new save returns to the form, fields kept", {APP, "OFIS-PC", false, false},
       fail("config json bozuk"),
       [](RealWindow& w) {
         w.set_passwords(L"gizli1", L"gizli1");
         w.click(ID_PRIMARY_BUTTON);
         EXPECT_EQ(w.state().primary_label, "Kaydediliyor");
         EXPECT_TRUE(w.wait_save());
         EXPECT_EQ(control_text(w.state().password_edit), L"gizli1");
         EXPECT_EQ(w.name_text(), "OFIS-PC");
       },
       SetupScreen::IdentityForm, "Kaydet ve aç", save_failed, 1, 0},
      {"name and password both wrong: the name's message only", {APP, "OFIS-PC", false, false}, {},
       [](RealWindow& w) {
         SetWindowTextW(w.state().name_edit, L"?!");  // normalized away: empty
         w.set_passwords(L"ab", L"cd");
         w.click(ID_PRIMARY_BUTTON);
       },
       SetupScreen::IdentityForm, "Kaydet ve aç", "Cihaz adı gerekli.", 0, 0},
      {"the proposed name as saved on the screen, normalized in the field",
       {APP, "Ali'nin bilgisayarı", false, true}, {},
       [](RealWindow& w) {
         EXPECT_EQ(w.state().saved_device_name, "Ali'nin bilgisayarı");
         EXPECT_EQ(w.name_text(), "ALININ-BILGISAYARI");
       },
       SetupScreen::SavedIdentity, "Evet", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RealWindow w(c.save_result);
    ASSERT_TRUE(w.open());
    w.files_ready(c.ready);
    c.act(w);
    if (c.label.empty()) {
      EXPECT_TRUE(pump_until([&] { return !w.open(); })) << "the window closes after the save";
    } else {
      ASSERT_TRUE(w.open());
      EXPECT_EQ(w.state().screen, c.screen);
      EXPECT_EQ(w.state().primary_label, c.label);
      EXPECT_EQ(w.state().form_error, c.form_error);
    }
    EXPECT_EQ(w.saves().applied, c.applied);
    EXPECT_EQ(w.saves().kept, c.kept);
  }
}

TEST(WindowGui, TypingOverTheProposedNameReplacesIt) {
  // On the form's first focus, and after "Evet" on the saved identity.
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved ? "after Evet" : "first focus");
    RealWindow w;
    ASSERT_TRUE(w.open());
    w.files_ready({APP, "DESKTOP-7QK2", false, saved});
    if (saved) w.click(ID_PRIMARY_BUTTON);
    ASSERT_EQ(GetFocus(), w.state().name_edit);
    EXPECT_EQ(selection(w.state().name_edit), std::make_pair(DWORD{0}, DWORD{12}));
    w.type(L"ali veli");
    EXPECT_EQ(w.name_text(), "ALI-VELI");
  }
}

TEST(WindowGui, LogoffAndShutdownWaitWhileTheInstallRuns) {
  ScopedLogCapture log;
  auto install = std::make_shared<InstallWorkerShared>();
  RealWindow w({}, install);
  ASSERT_TRUE(w.open());
  std::atomic<bool> in_step{false};
  std::atomic<bool> step_written{false};
  WindowFlow flow;
  flow.install = [&](const ProgressReporter& report) -> Result<FilesReady> {
    report(0, false);
    in_step = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // writing files
    step_written = true;
    if (!report(0, true)) return fail(Failure::cancellation("iptal"));
    return FilesReady{APP, "OFIS", false, false};
  };
  ASSERT_TRUE(start_install_worker(w.window(), flow, install));
  while (!in_step) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  EXPECT_EQ(SendMessageW(w.window(), WM_QUERYENDSESSION, 0, 0), FALSE);
  EXPECT_TRUE(w.state().shutdown_blocked);
  EXPECT_FALSE(install->cancel_requested) << "asking alone stops nothing";
  // The session ends all the same: the install stops at its next boundary, which is awaited.
  SendMessageW(w.window(), WM_ENDSESSION, TRUE, 0);
  EXPECT_TRUE(install->finished);
  EXPECT_TRUE(step_written);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[SETUP] oturum kapaniyor, kurulum durduruluyor"});
  EXPECT_EQ(SendMessageW(w.window(), WM_QUERYENDSESSION, 0, 0), TRUE) << "nothing runs any more";
}

TEST(WindowGui, OnceTheFilesAreReadyTheSessionMayEnd) {
  auto install = std::make_shared<InstallWorkerShared>();
  RealWindow w({}, install);
  ASSERT_TRUE(w.open());
  EXPECT_EQ(SendMessageW(w.window(), WM_QUERYENDSESSION, 0, 0), FALSE);
  EXPECT_TRUE(w.state().shutdown_blocked);
  w.files_ready({APP, "OFIS", false, false});
  EXPECT_FALSE(w.state().shutdown_blocked) << "the block reason goes with the install";
  install->finished = true;
  EXPECT_EQ(SendMessageW(w.window(), WM_QUERYENDSESSION, 0, 0), TRUE);
  SendMessageW(w.window(), WM_ENDSESSION, TRUE, 0);
  EXPECT_FALSE(install->cancel_requested);
}

TEST(WindowGui, TheSessionWaitsWhileTheIdentityIsSaved) {
  auto install = std::make_shared<InstallWorkerShared>();
  install->finished = true;
  RealWindow w({}, install);
  ASSERT_TRUE(w.open());
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto written = std::make_shared<std::atomic<bool>>(false);
  w.flow().apply_identity = [release, written](std::string_view, const std::optional<std::string>&) {
    for (int i = 0; i < 1000 && !*release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    *written = true;  // config.json replaced
    return Status{};
  };
  w.files_ready({APP, "OFIS", false, false});
  EXPECT_EQ(SendMessageW(w.window(), WM_QUERYENDSESSION, 0, 0), TRUE) << "the form only waits";
  w.set_passwords(L"gizli-parola-1", L"gizli-parola-1");
  w.click(ID_PRIMARY_BUTTON);
  ASSERT_EQ(w.state().screen, SetupScreen::Busy);

  EXPECT_EQ(SendMessageW(w.window(), WM_QUERYENDSESSION, 0, 0), FALSE) << "config.json is being written";
  EXPECT_TRUE(w.state().shutdown_blocked);
  // The session ends all the same: the save is awaited, bounded, before the system ends us.
  std::thread releaser([release] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    *release = true;
  });
  SendMessageW(w.window(), WM_ENDSESSION, TRUE, 0);
  releaser.join();
  EXPECT_TRUE(*written);
  EXPECT_FALSE(install->saving);
  EXPECT_EQ(SendMessageW(w.window(), WM_QUERYENDSESSION, 0, 0), TRUE);
}

// Runs before the second installer's test, which leaves the installer's mutex in this process.
TEST(WindowGui, AClosedWindowStillHoldsTheSessionWhileItsStepEnds) {
  drain_messages();
  ASSERT_TRUE(pump_until([] { return FindWindowW(L"KorvantaSetupOturum", nullptr) == nullptr; }));
  ScopedLogCapture log;
  std::atomic<bool> release{false};
  WindowFlow flow;
  flow.user_message = [](const Failure& failure) { return failure.top_text(); };
  flow.install = [&](const ProgressReporter& report) -> Result<FilesReady> {
    report(0, false);
    for (int i = 0; i < 2000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!report(0, true)) return fail(Failure::cancellation("iptal"));
    return FilesReady{APP, "OFIS", false, false};
  };
  std::atomic<LRESULT> answer{-1};
  std::thread session([&] {
    HWND setup = nullptr;
    for (int i = 0; i < 1000 && setup == nullptr; ++i) {
      setup = FindWindowW(SETUP_WINDOW_CLASS, nullptr);
      if (setup == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    PostMessageW(setup, WM_CLOSE, 0, 0);
    HWND hidden = nullptr;
    for (int i = 0; i < 1000 && hidden == nullptr; ++i) {
      hidden = FindWindowW(L"KorvantaSetupOturum", nullptr);
      if (hidden == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (hidden != nullptr) answer = SendMessageW(hidden, WM_QUERYENDSESSION, 0, 0);
    release = true;  // the step ends
  });
  EXPECT_EQ(run_setup_window(flow), 0);
  session.join();
  EXPECT_EQ(answer, FALSE) << "the window is closed, the step still runs: the session waits";
  EXPECT_TRUE(log.lines().empty()) << "a cancellation, within the close wait";
  UnregisterClassW(SETUP_WINDOW_CLASS, GetModuleHandleW(nullptr));
}

TEST(WindowGui, ASecondInstallerBringsTheFirstWindowForwardAtOnce) {
  RealWindow first;
  ASSERT_TRUE(first.open());
  ShowWindow(first.window(), SW_MINIMIZE);
  const HANDLE mutex = CreateMutexW(nullptr, TRUE, SETUP_MUTEX_NAME);  // the first one's
  ASSERT_NE(mutex, nullptr);
  FakeClock fake;
  ScopedClock use(fake);
  std::vector<std::string> boxes;
  WindowFlow second;
  second.show_failure_box = [&](const std::string& text) { boxes.push_back(text); };
  EXPECT_EQ(run_setup_window(second), 0);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(fake.sleeps().empty());
  EXPECT_FALSE(IsIconic(first.window())) << "restored";
  CloseHandle(mutex);
}

TEST(WindowGui, SilentInstallWaitsForTheSessionAndStopsWhenItEnds) {
  ScopedLogCapture log;
  SessionEndWatch watch;
  ASSERT_TRUE(pump_until([&] { return watch.window() != nullptr; }));
  const HWND hidden = watch.window();
  EXPECT_FALSE(IsWindowVisible(hidden));
  EXPECT_EQ(GetParent(hidden), nullptr);
  EXPECT_EQ(GetAncestor(hidden, GA_ROOT), hidden) << "top-level, so it gets the broadcasts";

  // The install, on this thread as in the silent mode: reports until told to stop.
  std::atomic<bool> ended{false};
  std::thread session([&] {
    EXPECT_EQ(SendMessageW(hidden, WM_QUERYENDSESSION, 0, 0), FALSE);
    SendMessageW(hidden, WM_ENDSESSION, TRUE, 0);
    ended = true;  // returned only once the install had stopped
  });
  int reports = 0;
  while (!watch.session_ending()) {
    ++reports;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(ended) << "the end of the session waits for the install";
  watch.install_finished();
  session.join();
  EXPECT_TRUE(ended);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"[SETUP] oturum kapaniyor, kurulum durduruluyor"});
  EXPECT_EQ(SendMessageW(hidden, WM_QUERYENDSESSION, 0, 0), TRUE) << "once the install returned";
}

TEST(WindowGui, SilentModeStopsAtTheNextStepWhenTheSessionEnds) {
  // An earlier watch's window (closed, going away on its thread) must not be taken for this one.
  ASSERT_TRUE(pump_until([] { return FindWindowW(L"KorvantaSetupOturum", nullptr) == nullptr; }));
  ScopedLogCapture log;
  std::atomic<int> reports_before_stop{0};
  SilentSteps steps;
  steps.install = [&](const ProgressReporter& report) -> Result<FilesReady> {
    // One step after another until told to stop (at most 10 s).
    for (int i = 0; i < 1000; ++i) {
      if (!report(static_cast<std::uint8_t>(i % 4), i % 2 == 1)) {
        return fail(Failure::cancellation("iptal"));
      }
      ++reports_before_stop;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return FilesReady{APP, "OFIS", false, false};
  };
  int launched = 0;
  steps.launch_application = [&](const std::string&) { ++launched; };
  std::atomic<LRESULT> query_answer{-1};
  std::thread session([&] {
    HWND hidden = nullptr;
    for (int i = 0; i < 1000 && hidden == nullptr; ++i) {
      hidden = FindWindowW(L"KorvantaSetupOturum", nullptr);
      if (hidden == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (hidden == nullptr) return;
    query_answer = SendMessageW(hidden, WM_QUERYENDSESSION, 0, 0);
    SendMessageW(hidden, WM_ENDSESSION, TRUE, 0);
  });
  const int exit_code = run_silent(steps);
  session.join();
  EXPECT_EQ(query_answer, FALSE);
  EXPECT_EQ(exit_code, 2);
  EXPECT_LT(reports_before_stop, 1000);
  EXPECT_EQ(launched, 0);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"[SETUP] launch_args=--sessiz launch_mode=SILENT",
                                                   "[SETUP] oturum kapaniyor, kurulum durduruluyor",
                                                   "[SETUP] sessiz hata=iptal"}));
}

}  // namespace
}  // namespace korvanta::setup
