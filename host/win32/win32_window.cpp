#include "host/win32/win32_window.h"

#include <algorithm>

#include "host/common/scale.h"
#include "machine/console.h"
#include "machine/display.h"

namespace win32host {
namespace {

using machine::kScreenHeight;
using machine::kScreenWidth;

constexpr wchar_t kClassName[] = L"PixloomWindow";
constexpr int kIconResource = 1;

// The program's windows follow each monitor's scale themselves: one frame
// pixel is one device pixel, so whole-number scaling stays sharp at 150 %.
void BecomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set = user32 != nullptr ? reinterpret_cast<SetContext>(
                                     reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")))
                               : nullptr;
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (set == nullptr || !set(reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4)))) SetProcessDPIAware();
}

// The window size that gives a client area of width x height.
SIZE OuterSize(int width, int height) {
  RECT r{0, 0, width, height};
  AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, 0);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace

bool RegisterWindowClass(WNDPROC procedure) {
  BecomeDpiAware();
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = GetModuleHandleW(nullptr);
  type.hIcon = LoadIconW(type.hInstance, MAKEINTRESOURCEW(kIconResource));
  type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  type.lpszClassName = kClassName;
  bool ready = RegisterClassExW(&type) != 0;
  // A desktop that takes a window: under Wine with no X display to use,
  // none can be made, and there is no pointer driver.
  HWND probe =
      ready ? CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, type.hInstance, nullptr)
            : nullptr;
  if (probe != nullptr) DestroyWindow(probe);
  ready = probe != nullptr && GetSystemMetrics(SM_MOUSEPRESENT) != 0;
  if (!ready) machine::console::WriteError("pixloom: no display to open a window on (no desktop takes a window)\n");
  return ready;
}

void UnregisterWindowClass() { UnregisterClassW(kClassName, GetModuleHandleW(nullptr)); }

HWND CreateMainWindow(void* owner) {
  // The largest whole scale whose window fits the desktop's usable area.
  RECT work{0, 0, kScreenWidth, kScreenHeight};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The frame adds the same to every client area.
  const SIZE frame = OuterSize(kScreenWidth, kScreenHeight);
  const int scale = hostcommon::OpeningScale(work.right - work.left, work.bottom - work.top, frame.cx - kScreenWidth,
                                             frame.cy - kScreenHeight);
  const SIZE outer = OuterSize(kScreenWidth * scale, kScreenHeight * scale);
  const int x = work.left + std::max(0L, (work.right - work.left - outer.cx) / 2);
  const int y = work.top + std::max(0L, (work.bottom - work.top - outer.cy) / 2);
  return CreateWindowExW(0, kClassName, L"Pixloom", WS_OVERLAPPEDWINDOW, x, y, outer.cx, outer.cy, nullptr, nullptr,
                         GetModuleHandleW(nullptr), owner);
}

void LimitWindowSize(MINMAXINFO& limits) {
  const SIZE least = OuterSize(kScreenWidth, kScreenHeight);
  limits.ptMinTrackSize = POINT{least.cx, least.cy};
}

}  // namespace win32host
