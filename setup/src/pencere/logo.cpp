#include "pencere/logo.h"

#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "core/com.h"

namespace korvanta::setup {

bool logo_size_allowed(std::uint32_t width, std::uint32_t height) {
  return width >= 1 && width <= LOGO_MAX_SIDE && height >= 1 && height <= LOGO_MAX_SIDE;
}

std::optional<CropBox> key_in_place(std::span<std::uint8_t> bgra, int width, int height) {
  const int w = width;
  const int h = height;
  if (w <= 0 || h <= 0 || bgra.size() < static_cast<std::size_t>(w) * h * 4) return std::nullopt;
  int min_x = w, min_y = h, max_x = 0, max_y = 0;
  for (int y = 0; y < h; ++y) {
    std::uint8_t* row = &bgra[static_cast<std::size_t>(y) * w * 4];
    for (int x = 0; x < w; ++x) {
      std::uint8_t* px = row + static_cast<std::size_t>(x) * 4;
      if (px[0] <= LOGO_DARK_MAX && px[1] <= LOGO_DARK_MAX && px[2] <= LOGO_DARK_MAX) {
        std::memset(px, 0, 4);
      }
      if (px[3] < LOGO_VISIBLE_ALPHA) continue;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      max_y = std::max(max_y, y);
    }
  }
  if (!(min_x < max_x && min_y < max_y)) return std::nullopt;
  return CropBox{min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
}

std::optional<LogoPixels> key_and_crop(LogoPixels image) {
  const auto box = key_in_place(image.bgra, image.width, image.height);
  if (!box) return std::nullopt;
  // Rows move to the front of the same buffer; each row's source lies at or after its place.
  const std::size_t row_bytes = static_cast<std::size_t>(box->width) * 4;
  for (int y = 0; y < box->height; ++y) {
    const std::size_t from = (static_cast<std::size_t>(box->y + y) * image.width + box->x) * 4;
    std::memmove(&image.bgra[row_bytes * y], &image.bgra[from], row_bytes);
  }
  image.width = box->width;
  image.height = box->height;
  image.bgra.resize(row_bytes * box->height);
  return image;
}

namespace {

// The embedded JPEG opened with WIC and converted to premultiplied BGRA; false on any failure
// or when a side is outside 1 ... 4096.
bool open_converter(std::span<const std::byte> jpeg, ComPtr<IWICFormatConverter>& converter,
                    UINT& width, UINT& height) {
  if (jpeg.empty() || jpeg.size() > 0xFFFFFFFFu) return false;
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory, factory.put_void()))) {
    return false;
  }
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.put()))) return false;
  // The stream only reads the embedded bytes.
  BYTE* bytes = reinterpret_cast<BYTE*>(const_cast<std::byte*>(jpeg.data()));
  if (FAILED(stream->InitializeFromMemory(bytes, static_cast<DWORD>(jpeg.size())))) return false;
  // The logo is always a JPEG: its decoder is made directly. Letting the factory pick one from
  // the stream reads every registered decoder's patterns first, and that lookup took longer
  // than the decode itself. Nothing here reads the image's metadata.
  ComPtr<IWICBitmapDecoder> decoder;
  if (FAILED(CoCreateInstance(CLSID_WICJpegDecoder, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICBitmapDecoder, decoder.put_void())) ||
      FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand))) {
    return false;
  }
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.put()))) return false;
  if (FAILED(factory->CreateFormatConverter(converter.put()))) return false;
  if (FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return false;
  }
  // The converter holds its own references to the frame and what it was read from.
  return SUCCEEDED(converter->GetSize(&width, &height)) && logo_size_allowed(width, height);
}

// A top-down 32-bit DIB section; its pixels start zeroed.
GdiBitmap create_dib(HDC dc, int width, int height, std::uint8_t*& bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* section_bits = nullptr;
  GdiBitmap bitmap(CreateDIBSection(dc, &info, DIB_RGB_COLORS, &section_bits, nullptr, 0));
  bits = static_cast<std::uint8_t*>(section_bits);
  if (bits == nullptr) bitmap.reset();
  return bitmap;
}

}  // namespace

// The decoded pixels go straight into a DIB section of the full size and are keyed there; only
// a logo that really crops gets a second, smaller section. Fresh pages are what costs under Wine.
std::optional<LogoBitmap> load_logo(std::span<const std::byte> jpeg) {
  // The imaging objects work in either apartment. A multi-threaded one makes no window; a
  // single-threaded one would, and on a first start that window waits for the window station
  // like the installer's own.
  ComApartment apartment(COINIT_MULTITHREADED);
  ComPtr<IWICFormatConverter> converter;
  UINT width = 0, height = 0;
  if (!open_converter(jpeg, converter, width, height)) return std::nullopt;
  const int w = static_cast<int>(width);
  const int h = static_cast<int>(height);
  std::uint8_t* bits = nullptr;
  GdiBitmap full = create_dib(nullptr, w, h, bits);
  if (!full) return std::nullopt;
  const std::size_t size = static_cast<std::size_t>(w) * h * 4;
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(size), bits))) {
    return std::nullopt;
  }
  const auto box = key_in_place({bits, size}, w, h);
  if (!box) return std::nullopt;
  if (box->width == w && box->height == h) return LogoBitmap{std::move(full), w, h};

  std::uint8_t* cropped_bits = nullptr;
  GdiBitmap cropped = create_dib(nullptr, box->width, box->height, cropped_bits);
  if (!cropped) return std::nullopt;
  const std::size_t row_bytes = static_cast<std::size_t>(box->width) * 4;
  for (int y = 0; y < box->height; ++y) {
    std::memcpy(cropped_bits + row_bytes * y,
                bits + (static_cast<std::size_t>(box->y + y) * w + box->x) * 4, row_bytes);
  }
  return LogoBitmap{std::move(cropped), box->width, box->height};
}

LogoPreparation::LogoPreparation(std::span<const std::byte> jpeg) : jpeg_(jpeg) {
  try {
    thread_ = std::thread([this] { result_ = load_logo(jpeg_); });
  } catch (const std::system_error&) {
    // No thread: take() decodes on the caller's.
  }
}

LogoPreparation::~LogoPreparation() {
  if (thread_.joinable()) thread_.join();
}

std::optional<LogoBitmap> LogoPreparation::take() {
  if (thread_.joinable()) {
    thread_.join();
  } else if (!result_ && !jpeg_.empty()) {
    result_ = load_logo(jpeg_);
  }
  jpeg_ = {};  // once
  return std::exchange(result_, std::nullopt);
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
