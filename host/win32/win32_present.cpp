#include "host/win32/win32_present.h"

#include <algorithm>

#include "machine/arrow.h"
#include "machine/display.h"
#include "machine/palette.h"

namespace win32host {
namespace {

using machine::Box;

constexpr Box kWholeScreen{0, 0, machine::kScreenWidth - 1, machine::kScreenHeight - 1};

}  // namespace

void FramePresenter::Attach(HWND window) {
  window_ = window;
  fullPending_ = true;
  arrowDrawn_ = false;
  over_ = false;
}

void FramePresenter::Detach() {
  FreeBitmap();
  window_ = nullptr;
  framebuffer_ = nullptr;
  arrowDrawn_ = false;
}

void FramePresenter::SetFrame(const uint8_t* framebuffer, const machine::PointerSprite& pointer) {
  if (framebuffer_ != framebuffer) {
    framebuffer_ = framebuffer;
    fullPending_ = true;
  }
  pointer_ = pointer;
}

bool FramePresenter::SetPointerOver(bool over) {
  if (over == over_) return false;
  over_ = over;
  return over ? pointer_.shown : arrowDrawn_;
}

void FramePresenter::FreeBitmap() {
  if (memory_ != nullptr) {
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
  fullPending_ = true;
  return true;
}

void FramePresenter::AddUpdate(const Box& box) {
  hostcommon::Rect r;
  if (hostcommon::TargetRect(target_, geometry_, box, r)) updates_.push_back(r);
}

void FramePresenter::Show(std::span<const Box> changed) {
  if (window_ == nullptr || framebuffer_ == nullptr || !EnsureBitmap()) return;
  GdiFlush();
  updates_.clear();
  const bool full = fullPending_;
  // The arrow is the pointer only while the desktop's is over the window.
  const bool arrowWanted = pointer_.shown && over_;
  if (full) {
    hostcommon::FillBorder(target_, geometry_);
    hostcommon::Scale(framebuffer_, {&kWholeScreen, 1}, target_, geometry_);
  } else {
    hostcommon::Scale(framebuffer_, changed, target_, geometry_);
    for (const Box& b : changed) AddUpdate(b);
    if (arrowDrawn_ && (!arrowWanted || pointer_.x != arrowX_ || pointer_.y != arrowY_)) {
      // Where the arrow was, the frame shows again.
      const Box old = machine::arrow::Bounds(arrowX_, arrowY_);
      hostcommon::Scale(framebuffer_, {&old, 1}, target_, geometry_);
      AddUpdate(old);
    }
  }
  arrowDrawn_ = arrowWanted;
  if (arrowWanted) {
    arrowX_ = pointer_.x;
    arrowY_ = pointer_.y;
    hostcommon::DrawArrow(target_, geometry_, arrowX_, arrowY_);
    AddUpdate(machine::arrow::Bounds(arrowX_, arrowY_));
  }
  fullPending_ = false;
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
