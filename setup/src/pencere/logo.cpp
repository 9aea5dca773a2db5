#include "pencere/logo.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>

#include "core/com.h"

namespace korvanta::setup {

bool logo_size_allowed(std::uint32_t width, std::uint32_t height) {
  return width >= 1 && width <= LOGO_MAX_SIDE && height >= 1 && height <= LOGO_MAX_SIDE;
}

std::optional<LogoPixels> key_and_crop(LogoPixels image) {
  const int w = image.width;
  const int h = image.height;
  if (w <= 0 || h <= 0 || image.bgra.size() < static_cast<std::size_t>(w) * h * 4) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i + 3 < image.bgra.size(); i += 4) {
    std::uint8_t* px = &image.bgra[i];
    if (px[0] <= LOGO_DARK_MAX && px[1] <= LOGO_DARK_MAX && px[2] <= LOGO_DARK_MAX) {
      std::memset(px, 0, 4);
    }
  }
  int min_x = w, min_y = h, max_x = 0, max_y = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (image.bgra[(static_cast<std::size_t>(y) * w + x) * 4 + 3] < LOGO_VISIBLE_ALPHA) continue;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  if (!(min_x < max_x && min_y < max_y)) return std::nullopt;
  LogoPixels cropped;
  cropped.width = max_x - min_x + 1;
  cropped.height = max_y - min_y + 1;
  const std::size_t row_bytes = static_cast<std::size_t>(cropped.width) * 4;
  cropped.bgra.resize(row_bytes * cropped.height);
  for (int y = 0; y < cropped.height; ++y) {
    const std::uint8_t* from = &image.bgra[(static_cast<std::size_t>(min_y + y) * w + min_x) * 4];
    std::memcpy(&cropped.bgra[row_bytes * y], from, row_bytes);
  }
  return cropped;
}

namespace {

// Decodes the JPEG to premultiplied BGRA (rows top-down); none on any failure.
std::optional<LogoPixels> decode_jpeg(std::span<const std::byte> jpeg) {
  if (jpeg.empty() || jpeg.size() > 0xFFFFFFFFu) return std::nullopt;
  ComApartment apartment;
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, factory.put_void()))) {
    return std::nullopt;
  }
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.put()))) return std::nullopt;
  // The stream only reads the embedded bytes.
  BYTE* bytes = reinterpret_cast<BYTE*>(const_cast<std::byte*>(jpeg.data()));
  if (FAILED(stream->InitializeFromMemory(bytes, static_cast<DWORD>(jpeg.size())))) return std::nullopt;
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnLoad,
                                              decoder.put()))) {
    return std::nullopt;
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.put()))) return std::nullopt;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.put()))) return std::nullopt;
  if (FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return std::nullopt;
  }
  UINT width = 0, height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || !logo_size_allowed(width, height)) {
    return std::nullopt;
  }
  LogoPixels image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.bgra.assign(static_cast<std::size_t>(width) * height * 4, 0);
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(image.bgra.size()),
                                   image.bgra.data()))) {
    return std::nullopt;
  }
  return image;
}

}  // namespace

std::optional<LogoBitmap> load_logo(HWND window, std::span<const std::byte> jpeg) {
  std::optional<LogoPixels> decoded = decode_jpeg(jpeg);
  if (!decoded) return std::nullopt;
  std::optional<LogoPixels> pixels = key_and_crop(std::move(*decoded));
  if (!pixels) return std::nullopt;

  WindowDc dc(window);
  if (!dc) return std::nullopt;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = pixels->width;
  info.bmiHeader.biHeight = -pixels->height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  LogoBitmap logo;
  logo.bitmap.reset(CreateDIBSection(dc.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!logo.bitmap || bits == nullptr) return std::nullopt;
  std::memcpy(bits, pixels->bgra.data(), pixels->bgra.size());
  logo.width = pixels->width;
  logo.height = pixels->height;
  return logo;
}

void draw_logo(HDC dc, const Box& target, const LogoBitmap& logo) {
  MemoryDc source(CreateCompatibleDC(dc));
  if (!source) return;
  Selection selected(source.get(), logo.bitmap.get());
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, target.x, target.y, target.width, target.height, source.get(), 0, 0, logo.width,
             logo.height, blend);
}

}  // namespace korvanta::setup
