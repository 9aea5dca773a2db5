// The window's geometry at 96 and 144 DPI: logo band, title, form rows, buttons, the saved
// identity bands and the progress card, and which controls each screen shows.
#include <gtest/gtest.h>

#include "pencere/layout.h"

namespace korvanta::setup {
namespace {

LayoutInput input(SetupScreen screen, std::optional<LogoSize> logo = LogoSize{100, 100},
                  bool saved = false, std::uint32_t dpi = 96) {
  LayoutInput in;
  in.dpi = dpi;
  in.client_width = scale(CLIENT_WIDTH, dpi);
  in.screen = screen;
  in.has_saved_identity = saved;
  in.logo = logo;
  return in;
}

TEST(Layout, ScaleTruncatesEachTermAndNeverGoesBelow96Dpi) {
  EXPECT_EQ(scale(440, 144), 660);
  EXPECT_EQ(scale(520, 144), 780);
  EXPECT_EQ(-scale(15, 144), -22);
  EXPECT_EQ(-scale(18, 144), -27);
  EXPECT_EQ(scale(15, 120), 18);
  EXPECT_EQ(effective_dpi(72), 96u);
  EXPECT_EQ(effective_dpi(0), 96u);
  EXPECT_EQ(effective_dpi(144), 144u);
}

TEST(Layout, FormAt96DpiWithSquareLogo) {
  const Layout l = compute_layout(input(SetupScreen::IdentityForm));
  EXPECT_EQ(l.margin, 16);
  EXPECT_EQ(l.content_width, 408);
  EXPECT_EQ(l.right, 424);
  EXPECT_EQ(l.logo, (Box{184, 24, 72, 72}));
  EXPECT_EQ(l.title_top, 104);
  EXPECT_EQ(l.title_bottom, 132);
  EXPECT_EQ(l.field_top, (std::array<int, 3>{164, 232, 300}));  // captions 20 above
  EXPECT_EQ(l.field_height, 36);
  EXPECT_EQ(l.hint_top, 348);
  EXPECT_EQ(l.hint_bottom, 396);
  EXPECT_EQ(l.error_bottom, 420);
  EXPECT_EQ(l.button_top, 420);
  EXPECT_EQ(l.primary, (Box{16, 420, 408, 36}));
}

TEST(Layout, ButtonRowSplitsOnlyOnFormAndBusyWithASavedIdentity) {
  struct Case {
    SetupScreen screen;
    bool saved;
    Box primary;
    Box secondary;
  } cases[] = {
      {SetupScreen::IdentityForm, true, {224, 420, 200, 36}, {16, 420, 200, 36}},
      {SetupScreen::Busy, true, {224, 420, 200, 36}, {16, 420, 200, 36}},
      {SetupScreen::IdentityForm, false, {16, 420, 408, 36}, {16, 420, 408, 36}},
      {SetupScreen::Failed, true, {16, 420, 408, 36}, {16, 420, 408, 36}},
      {SetupScreen::SavedIdentity, true, {16, 264, 408, 36}, {16, 308, 408, 36}},
  };
  for (const Case& c : cases) {
    const Layout l = compute_layout(input(c.screen, LogoSize{100, 100}, c.saved));
    EXPECT_EQ(l.primary, c.primary) << static_cast<int>(c.screen) << " saved " << c.saved;
    EXPECT_EQ(l.secondary, c.secondary) << static_cast<int>(c.screen) << " saved " << c.saved;
  }
}

TEST(Layout, SavedIdentityBandsAt96Dpi) {
  const Layout l = compute_layout(input(SetupScreen::SavedIdentity, LogoSize{100, 100}, true));
  EXPECT_EQ(l.caption_top, 140);
  EXPECT_EQ(l.name_top, 160);
  EXPECT_EQ(l.question_top, 200);
  EXPECT_EQ(l.question_bottom, 248);
  EXPECT_GE(l.saved_error.y, l.secondary.bottom());
  EXPECT_LE(l.saved_error.bottom(), CLIENT_HEIGHT);
}

TEST(Layout, ProgressCardRowsDotsAndTextsAt96Dpi) {
  const Layout l = compute_layout(input(SetupScreen::Progress));
  EXPECT_EQ(l.card, (Box{16, 132, 408, 176}));  // 132 - 308
  const int tops[] = {148, 184, 220, 256};
  for (int i = 0; i < 4; ++i) {
    const ProgressRowBoxes& row = l.rows[static_cast<std::size_t>(i)];
    EXPECT_EQ(row.top, tops[i]);
    EXPECT_EQ(row.dot, (Box{32, tops[i] + 14, 8, 8}));
    EXPECT_EQ(row.text, (Box{52, tops[i], 356, 36}));  // x 52 to 408
  }
  EXPECT_EQ(l.failure_text, (Box{16, 132, 408, 120}));
}

TEST(Layout, WithoutLogoTheTitleMovesUp) {
  const Layout l = compute_layout(input(SetupScreen::Progress, std::nullopt));
  EXPECT_EQ(l.logo.width, 0);
  EXPECT_EQ(l.logo.height, 0);
  EXPECT_EQ(l.title_top, 32);
  EXPECT_EQ(l.title_bottom, 60);
  EXPECT_EQ(l.card.y, 60);
  EXPECT_EQ(l.field_top[0], 92);
}

TEST(Layout, LogoKeepsItsAspectUpToTheContentWidth) {
  struct Case {
    LogoSize logo;
    Box expected;
  } cases[] = {
      {{200, 100}, {148, 24, 144, 72}},   // 2 * s(72) wide, centred
      {{1000, 100}, {16, 24, 408, 72}},   // squeezed to the content width
      {{1, 1000}, {220, 24, 0, 72}},      // a sliver truncates to nothing wide
      {{500, 0}, {16, 24, 408, 72}},      // height taken as at least 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compute_layout(input(SetupScreen::Progress, c.logo)).logo, c.expected)
        << c.logo.width << "x" << c.logo.height;
  }
}

TEST(Layout, At144DpiEveryTermIsScaledOnItsOwn) {
  const Layout l = compute_layout(input(SetupScreen::IdentityForm, LogoSize{100, 100}, true, 144));
  EXPECT_EQ(l.margin, 24);
  EXPECT_EQ(l.content_width, 612);
  EXPECT_EQ(l.logo, (Box{276, 36, 108, 108}));
  EXPECT_EQ(l.title_top, 36 + 108 + 12);
  EXPECT_EQ(l.title_bottom, 198);
  EXPECT_EQ(l.field_top[0], 198 + 18 + 30);
  EXPECT_EQ(l.field_top[1], 246 + 54 + 18 + 30);
  EXPECT_EQ(l.field_height, 54);
  const int wl = (612 - 12) / 2;
  EXPECT_EQ(l.secondary, (Box{24, l.button_top, wl, 54}));
  EXPECT_EQ(l.primary, (Box{24 + wl + 12, l.button_top, 600 - wl, 54}));
  EXPECT_LE(l.primary.bottom(), 780);
  // s(16) + i * s(36), s(36) = 54.
  const Layout p = compute_layout(input(SetupScreen::Progress, LogoSize{100, 100}, false, 144));
  EXPECT_EQ(p.card, (Box{24, 198, 612, 2 * 24 + 4 * 54}));
  EXPECT_EQ(p.rows[2].top, 198 + 24 + 2 * 54);
  EXPECT_EQ(p.rows[2].dot, (Box{48, p.rows[2].top + (54 - 12) / 2, 12, 12}));
}

TEST(Layout, ControlsShownPerScreen) {
  struct Case {
    SetupScreen screen;
    bool opening;
    bool saved;
    ControlVisibility expected;  // edits, primary, secondary
  } cases[] = {
      {SetupScreen::Progress, false, false, {false, false, false}},
      {SetupScreen::Failed, false, false, {false, true, false}},
      {SetupScreen::SavedIdentity, false, true, {false, true, true}},
      {SetupScreen::IdentityForm, false, false, {true, true, false}},
      {SetupScreen::IdentityForm, false, true, {true, true, true}},
      {SetupScreen::Busy, false, true, {true, true, true}},   // "Kaydediliyor"
      {SetupScreen::Busy, true, true, {false, true, false}},  // "Açılıyor"
  };
  for (const Case& c : cases) {
    EXPECT_EQ(control_visibility(c.screen, c.opening, c.saved), c.expected)
        << static_cast<int>(c.screen) << " opening " << c.opening << " saved " << c.saved;
  }
}

}  // namespace
}  // namespace korvanta::setup
