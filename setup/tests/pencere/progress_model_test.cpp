// The progress rows for sequences of step reports as the install transaction makes them.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "pencere/progress_model.h"

namespace korvanta::setup {
namespace {

using Report = std::pair<std::uint64_t, bool>;  // step, finished
constexpr StepLook F = StepLook::Finished;
constexpr StepLook A = StepLook::Active;
constexpr StepLook P = StepLook::Pending;

TEST(ProgressRows, FollowTheReportsOfTheInstall) {
  struct Case {
    const char* what;
    std::vector<Report> reports;
    std::array<ProgressRow, 4> rows;
  } cases[] = {
      {"before any report",
       {},
       {{{"Dosyalar kopyalanıyor", A}, {"Hizmet", P}, {"Kısayollar", P}, {"Açılış kaydı", P}}}},
      {"a step finished before the next started",
       {{0, false}, {0, true}},
       {{{"Dosyalar kopyalandı", F}, {"Hizmet", P}, {"Kısayollar", P}, {"Açılış kaydı", P}}}},
      {"second step running",
       {{0, false}, {0, true}, {1, false}},
       {{{"Dosyalar kopyalandı", F}, {"Hizmet kuruluyor", A}, {"Kısayollar", P}, {"Açılış kaydı", P}}}},
      {"last step running",
       {{0, false}, {0, true}, {1, false}, {1, true}, {2, false}, {2, true}, {3, false}},
       {{{"Dosyalar kopyalandı", F},
         {"Hizmet kuruldu", F},
         {"Kısayollar yazıldı", F},
         {"Açılış kaydı yazılıyor", A}}}},
      {"all eight reports",
       {{0, false}, {0, true}, {1, false}, {1, true}, {2, false}, {2, true}, {3, false}, {3, true}},
       {{{"Dosyalar kopyalandı", F},
         {"Hizmet kuruldu", F},
         {"Kısayollar yazıldı", F},
         {"Açılış kaydı yazıldı", F}}}},
      {"a step above 3 counts as step 3",
       {{9, false}},
       {{{"Dosyalar", P}, {"Hizmet", P}, {"Kısayollar", P}, {"Açılış kaydı yazılıyor", A}}}},
      {"a finished report above 3 finishes step 3",
       {{200, true}},
       {{{"Dosyalar kopyalanıyor", A}, {"Hizmet", P}, {"Kısayollar", P}, {"Açılış kaydı yazıldı", F}}}},
  };
  for (const Case& c : cases) {
    ProgressState state;
    for (const auto& [step, finished] : c.reports) state.apply_report(step, finished);
    const auto rows = state.rows();
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(rows[i].text, c.rows[i].text) << c.what << ", row " << i;
      EXPECT_EQ(rows[i].look, c.rows[i].look) << c.what << ", row " << i;
    }
  }
}

TEST(ProgressRows, StepTextPrefersFinishedOverActive) {
  EXPECT_EQ(step_text(0, true, true), "Dosyalar kopyalandı");
  EXPECT_EQ(step_text(1, false, true), "Hizmet kuruluyor");
  EXPECT_EQ(step_text(2, false, false), "Kısayollar");
}

}  // namespace
}  // namespace korvanta::setup
