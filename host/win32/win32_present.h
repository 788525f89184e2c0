// Presenting on Windows: the client area's pixels in a 32-bit DIB section,
// the frame scaled into it by whole numbers (host/common's scaler), the
// arrow drawn over it, and the changed rectangles copied to the window with
// BitBlt.
#pragma once

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

#include "host/common/draw_frame.h"
#include "host/common/scale.h"
#include "machine/host.h"

namespace win32host {

class FramePresenter {
 public:
  ~FramePresenter() { Detach(); }

  void Attach(HWND window);
  void Detach();
  // The frame to show from now on, and the pointer as the driver has it.
  void SetFrame(const uint8_t* framebuffer, const machine::PointerSprite& pointer);
  // Whether the desktop pointer is over the window: the arrow is drawn only
  // then. True when the arrow is to be drawn or taken away.
  bool SetPointerOver(bool over);
  // The window's size changed: everything is drawn again.
  void Resized() { frame_.whole = true; }
  bool FullPending() const { return frame_.whole && frame_.framebuffer != nullptr; }
  // Draws what changed, and the arrow where it moved from and to.
  void Show(std::span<const machine::Box> changed);
  // WM_PAINT: the bitmap as it is.
  void Paint(HDC dc, const RECT& area) const;

 private:
  bool EnsureBitmap();
  void FreeBitmap();

  HWND window_ = nullptr;
  HDC memory_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  hostcommon::Target target_;
  hostcommon::Geometry geometry_;
  hostcommon::FrameToShow frame_;
  bool over_ = false;
  hostcommon::ArrowPlace arrow_;
  std::vector<hostcommon::Rect> updates_;
};

}  // namespace win32host
