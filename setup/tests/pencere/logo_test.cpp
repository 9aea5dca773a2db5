// Preparing the logo on a pixel buffer: dark background keyed out, cropped to what is visible,
// and the cases that leave no logo at all.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include "pencere/logo.h"

namespace korvanta::setup {
namespace {

struct Bgra {
  std::uint8_t b, g, r, a;
};

// A w x h image filled with `fill`, with the given pixels set.
LogoPixels image(int w, int h, Bgra fill, std::initializer_list<std::tuple<int, int, Bgra>> set = {}) {
  LogoPixels img{w, h, {}};
  for (int i = 0; i < w * h; ++i) img.bgra.insert(img.bgra.end(), {fill.b, fill.g, fill.r, fill.a});
  for (const auto& [x, y, px] : set) {
    std::uint8_t* p = &img.bgra[(static_cast<std::size_t>(y) * w + x) * 4];
    p[0] = px.b, p[1] = px.g, p[2] = px.r, p[3] = px.a;
  }
  return img;
}

Bgra pixel(const LogoPixels& img, int x, int y) {
  const std::uint8_t* p = &img.bgra[(static_cast<std::size_t>(y) * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

constexpr Bgra DARK{27, 27, 27, 255};
constexpr Bgra RED_28{0, 0, 28, 255};

TEST(LogoKeying, DarkUpTo27IsKeyedOutAnd28Stays) {
  // Visible pixels at (1,1) and (3,2): the crop is columns 1..3, rows 1..2.
  const auto out = key_and_crop(image(5, 4, DARK, {{1, 1, RED_28}, {3, 2, {28, 0, 0, 255}}}));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width, 3);
  EXPECT_EQ(out->height, 2);
  ASSERT_EQ(out->bgra.size(), 3u * 2u * 4u);
  const Bgra kept = pixel(*out, 0, 0);
  EXPECT_EQ(kept.r, 28);
  EXPECT_EQ(kept.a, 255);
  const Bgra keyed = pixel(*out, 1, 0);  // was (27, 27, 27): all four bytes zero now
  EXPECT_EQ(keyed.b + keyed.g + keyed.r + keyed.a, 0);
  EXPECT_EQ(pixel(*out, 2, 1).b, 28);
}

TEST(LogoKeying, NothingVisibleOrASingleRowOrColumnLeavesNoLogo) {
  struct Case {
    const char* what;
    LogoPixels img;
  } cases[] = {
      {"all dark", image(8, 8, DARK)},
      {"one visible pixel", image(8, 8, DARK, {{4, 4, RED_28}})},
      {"a single row", image(8, 8, DARK, {{1, 3, RED_28}, {6, 3, RED_28}})},
      {"a single column", image(8, 8, DARK, {{2, 0, RED_28}, {2, 7, RED_28}})},
      {"bright but alpha below 21", image(8, 8, {200, 200, 200, 20})},
      {"a one-row image", image(16, 1, {255, 255, 255, 255})},
  };
  for (const Case& c : cases) EXPECT_FALSE(key_and_crop(c.img)) << c.what;
}

TEST(LogoKeying, AlphaFrom21CountsAsVisible) {
  const auto out = key_and_crop(image(6, 6, {0, 0, 0, 0}, {{1, 1, {200, 0, 0, 21}}, {4, 3, {200, 0, 0, 21}}}));
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width, 4);
  EXPECT_EQ(out->height, 3);
}

TEST(LogoKeying, NothingDarkKeepsTheWholeImage) {
  const LogoPixels bright = image(4, 3, {40, 90, 200, 255}, {{3, 2, {28, 28, 28, 255}}});
  const auto out = key_and_crop(bright);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width, 4);
  EXPECT_EQ(out->height, 3);
  EXPECT_EQ(out->bgra, bright.bgra);
}

TEST(LogoKeying, DecodedSizeLimits) {
  EXPECT_FALSE(logo_size_allowed(0, 10));
  EXPECT_FALSE(logo_size_allowed(10, 0));
  EXPECT_TRUE(logo_size_allowed(1, 1));
  EXPECT_TRUE(logo_size_allowed(4096, 4096));
  EXPECT_FALSE(logo_size_allowed(4097, 1));
  EXPECT_FALSE(logo_size_allowed(1, 4097));
}

// The product's logo file, read through Wine's drive for the Unix root.
std::vector<std::byte> product_logo() {
  std::string path = "Z:" KORVANTA_TEST_LOGO;
  for (char& c : path) if (c == '/') c = '\\';
  std::ifstream in(path, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) bytes[i] = static_cast<std::byte>(raw[i]);
  return bytes;
}

TEST(LogoLoad, PreparesTheProductLogoAndNothingFromBrokenImages) {
  const std::vector<std::byte> jpeg = product_logo();
  ASSERT_GT(jpeg.size(), 1000u);
  const auto logo = load_logo(jpeg);
  ASSERT_TRUE(logo);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(logo->bitmap.get(), sizeof(info), &info), static_cast<int>(sizeof(info)));
  EXPECT_EQ(info.bmBitsPixel, 32);
  EXPECT_EQ(info.bmWidth, logo->width);
  EXPECT_EQ(info.bmHeight, logo->height);
  EXPECT_GT(logo->width, 100);
  EXPECT_LE(logo->width, 1024);  // cropped to what is visible

  const std::vector<std::byte> truncated(jpeg.begin(), jpeg.begin() + 200);
  for (const std::vector<std::byte>& broken : {std::vector<std::byte>{}, truncated}) {
    EXPECT_FALSE(load_logo(broken)) << broken.size();
  }
}

TEST(LogoLoad, APreparationHandsOverTheLogoOnceAndMayBeLeftUntaken) {
  const std::vector<std::byte> jpeg = product_logo();
  const auto direct = load_logo(jpeg);
  ASSERT_TRUE(direct);
  LogoPreparation preparation(jpeg);
  const auto prepared = preparation.take();
  ASSERT_TRUE(prepared);
  EXPECT_EQ(prepared->width, direct->width);
  EXPECT_EQ(prepared->height, direct->height);
  EXPECT_FALSE(preparation.take());
  // A window that fails before it needs the logo leaves its preparation untaken.
  { LogoPreparation untaken(jpeg); }
  LogoPreparation broken(std::span<const std::byte>(jpeg).first(200));
  EXPECT_FALSE(broken.take());
}

}  // namespace
}  // namespace korvanta::setup
