/*
 * Keeps a 32-bit bitmap the size of the client area, has the scaled frame and the arrow drawn into
 * it, and copies the result to the window. Show draws nothing until Attach has given a window and
 * SetFrame a framebuffer. It makes the bitmap when there is none of the right size, while Paint
 * only copies what the bitmap already holds. frame_.whole makes the next Show draw and copy
 * everything instead of the changed parts.
 */
#include "host/win32/win32_present.h"

#include <algorithm>

#include "machine/palette.h"

namespace win32host {

using machine::Box;

void FramePresenter::Attach(HWND window) {
  window_ = window;
  frame_.whole = true;
  arrow_ = hostcommon::ArrowPlace{};
  over_ = false;
}

void FramePresenter::Detach() {
  FreeBitmap();
  window_ = nullptr;
  frame_.framebuffer = nullptr;
  arrow_ = hostcommon::ArrowPlace{};
}

void FramePresenter::SetFrame(const uint8_t* framebuffer, const machine::PointerSprite& pointer) {
  frame_.Set(framebuffer, pointer);
}

// Entering asks for a redraw only if the driver shows its pointer, leaving only if arrow_ says one
// is still drawn.
bool FramePresenter::SetPointerOver(bool over) {
  if (over == over_) return false;
  over_ = over;
  return over ? frame_.pointer.shown : arrow_.drawn;
}

void FramePresenter::FreeBitmap() {
  if (memory_ != nullptr) {
    // GDI does not delete a bitmap that is selected into a device context, so the context's first
    // one goes back in before the deletions.
    SelectObject(memory_, oldBitmap_);
    DeleteDC(memory_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  memory_ = nullptr;
  bitmap_ = nullptr;
  target_ = hostcommon::Target{};
}

// A bitmap the size of the client area, made again when that changes.
bool FramePresenter::EnsureBitmap() {
  RECT client{};
  GetClientRect(window_, &client);
  // A minimised window has an empty client area, and a DIB section cannot be 0 pixels wide or
  // high.
  const int w = std::max(1L, client.right);
  const int h = std::max(1L, client.bottom);
  if (bitmap_ != nullptr && w == target_.width && h == target_.height) return true;
  FreeBitmap();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(window_);
  bitmap_ = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  memory_ = CreateCompatibleDC(screen);
  ReleaseDC(window_, screen);
  if (bitmap_ == nullptr || memory_ == nullptr) {
    FreeBitmap();
    return false;
  }
  oldBitmap_ = SelectObject(memory_, bitmap_);
  target_.pixels = static_cast<uint8_t*>(bits);
  target_.width = w;
  target_.height = h;
  target_.pitch = w * 4;
  target_.bytesPerPixel = 4;
  // Blue, green, red in memory: 0x00RRGGBB as a 32-bit value.
  for (size_t i = 0; i < target_.palette.size(); ++i) {
    const machine::Rgb& c = machine::kPalette[i];
    target_.palette[i] = uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b;
  }
  geometry_ = hostcommon::Fit(w, h);
  // The new bitmap holds nothing of the frame yet, so drawing only the changed boxes would leave
  // the rest empty.
  frame_.whole = true;
  return true;
}

void FramePresenter::Show(std::span<const Box> changed) {
  if (window_ == nullptr || frame_.framebuffer == nullptr || !EnsureBitmap()) return;
  // GDI may still have batched calls that use the bitmap; they must finish before its pixels are
  // written directly.
  GdiFlush();
  updates_.clear();
  // Read after EnsureBitmap, which may just have set it, and kept because the flag is cleared
  // before the copy below.
  const bool full = frame_.whole;
  // The arrow is the pointer only while the desktop's is over the window.
  hostcommon::DrawFrame(frame_.framebuffer, changed, full, frame_.pointer, frame_.pointer.shown && over_, arrow_,
                        target_, geometry_, updates_);
  frame_.whole = false;
  HDC screen = GetDC(window_);
  if (full) {
    BitBlt(screen, 0, 0, target_.width, target_.height, memory_, 0, 0, SRCCOPY);
  } else {
    for (const hostcommon::Rect& r : updates_) BitBlt(screen, r.x, r.y, r.w, r.h, memory_, r.x, r.y, SRCCOPY);
  }
  ReleaseDC(window_, screen);
}

void FramePresenter::Paint(HDC dc, const RECT& area) const {
  if (memory_ == nullptr) return;
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, memory_, area.left, area.top,
         SRCCOPY);
}

}  // namespace win32host
