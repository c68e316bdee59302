#include "platform/windows/default_window_icon.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

namespace velm {
namespace {

// Handles of 0 and of all bits set both mean "none" to these functions.
bool isValid(const void* handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// Releases what loading opened on whichever path it leaves by.
struct IconHandle {
  HICON handle;
  ~IconHandle() { DestroyIcon(handle); }
};
struct BitmapHandle {
  HBITMAP handle;
  ~BitmapHandle() {
    if (isValid(handle)) DeleteObject(handle);
  }
};
struct MemoryDc {
  HDC handle;
  ~MemoryDc() {
    if (handle) DeleteDC(handle);
  }
};

IconError lastError(std::string otherwise) {
  const DWORD code = GetLastError();
  if (code != ERROR_SUCCESS) return IconError{HRESULT_FROM_WIN32(code), {}};
  return IconError{E_FAIL, std::move(otherwise)};
}

std::uint32_t iconDimension(SystemMetricsFunction metrics, int index) {
  const int value = metrics(index);
  return value < 1 ? 32u : static_cast<std::uint32_t>(value);
}

}  // namespace

std::variant<std::vector<std::uint8_t>, IconError> readBitmapPixels(HBITMAP bitmap, std::uint32_t width,
                                                                    std::uint32_t height) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / 4) {
    std::fputs("capacity overflow\n", stderr);
    std::abort();
  }
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(pixels * 4));

  BITMAPINFO description{};
  description.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  description.bmiHeader.biWidth = static_cast<LONG>(width);
  description.bmiHeader.biHeight = -static_cast<LONG>(height);  // negative: rows top-down
  description.bmiHeader.biPlanes = 1;
  description.bmiHeader.biBitCount = 32;
  description.bmiHeader.biCompression = BI_RGB;

  MemoryDc dc{CreateCompatibleDC(nullptr)};
  // Cleared first, so that an error left over from an earlier call is not taken for this one's.
  SetLastError(ERROR_SUCCESS);
  const int lines = GetDIBits(dc.handle, bitmap, 0, height, buffer.data(), &description, DIB_RGB_COLORS);
  if (lines >= 0 && static_cast<std::uint32_t>(lines) == height) return buffer;
  return lastError("GetDIBits copied " + std::to_string(lines) + " of " + std::to_string(height) + " scan lines");
}

std::variant<WindowIcon, IconError> loadIconGroup(HMODULE module, std::uint32_t width, std::uint32_t height) {
  // The system picks the group's image that fits best and scales it to exactly this size.
  SetLastError(ERROR_SUCCESS);
  HANDLE image = LoadImageW(module, MAKEINTRESOURCEW(kDefaultIconGroup), IMAGE_ICON, static_cast<int>(width),
                            static_cast<int>(height), LR_DEFAULTCOLOR);
  if (!isValid(image)) return lastError("the icon group could not be loaded");
  IconHandle icon{static_cast<HICON>(image)};

  ICONINFO info{};
  if (!GetIconInfo(icon.handle, &info)) return lastError("GetIconInfo failed");
  BitmapHandle mask{info.hbmMask};
  BitmapHandle colour{info.hbmColor};
  if (!isValid(colour.handle)) return IconError{E_FAIL, "monochrome icons are not supported"};

  auto colourRead = readBitmapPixels(colour.handle, width, height);
  if (auto* error = std::get_if<IconError>(&colourRead)) return std::move(*error);
  std::vector<std::uint8_t>& pixels = std::get<std::vector<std::uint8_t>>(colourRead);

  // An image whose fourth bytes are all 0 has no transparency of its own: the mask gives it.
  bool ownAlpha = false;
  for (std::size_t i = 3; i < pixels.size(); i += 4) {
    if (pixels[i] != 0) {
      ownAlpha = true;
      break;
    }
  }
  if (!ownAlpha) {
    auto maskRead = readBitmapPixels(mask.handle, width, height);
    if (auto* error = std::get_if<IconError>(&maskRead)) return std::move(*error);
    const std::vector<std::uint8_t>& maskPixels = std::get<std::vector<std::uint8_t>>(maskRead);
    const std::size_t count = std::min(pixels.size(), maskPixels.size()) / 4;
    // Black in the mask is opaque, white transparent.
    for (std::size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = maskPixels[i * 4] == 0 ? 255 : 0;
  }

  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return WindowIcon{std::move(pixels), width, height};
}

std::optional<WindowIcon> loadDefaultWindowIcon(SystemMetricsFunction metrics) {
  const std::uint32_t width = iconDimension(metrics, SM_CXICON);
  const std::uint32_t height = iconDimension(metrics, SM_CYICON);
  HMODULE module = GetModuleHandleW(nullptr);  // the executable; it belongs to the process
  if (!module) return std::nullopt;
  auto loaded = loadIconGroup(module, width, height);
  if (auto* icon = std::get_if<WindowIcon>(&loaded)) return std::move(*icon);
  return std::nullopt;
}

}  // namespace velm
