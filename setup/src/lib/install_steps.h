// The four steps of an install as the user sees them: the install transaction reports progress
// by these indexes, the installer window names them with these words.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace korvanta::setup {

struct InstallStep {
  std::string_view label;
  std::string_view running_verb;
  std::string_view finished_verb;
};

inline constexpr std::size_t INSTALL_STEP_COUNT = 4;

inline constexpr std::array<InstallStep, INSTALL_STEP_COUNT> INSTALL_STEPS = {{
    {"Dosyalar", "kopyalanıyor", "kopyalandı"},
    {"Hizmet", "kuruluyor", "kuruldu"},
    {"Kısayollar", "yazılıyor", "yazıldı"},
    {"Açılış kaydı", "yazılıyor", "yazıldı"},
}};

}  // namespace korvanta::setup
