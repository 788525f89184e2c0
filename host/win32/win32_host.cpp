#include "host/win32/win32_host.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>

#include "host/common/scale.h"
#include "host/win32/win32_bell.h"
#include "host/win32/win32_keys.h"
#include "host/win32/win32_present.h"
#include "machine/console.h"
#include "machine/display.h"
#include "machine/presenter.h"
#include "machine/run.h"

namespace win32host {
namespace {

using machine::Box;
using machine::InputEvent;
using machine::kScreenHeight;
using machine::kScreenWidth;
using machine::kWaitForever;
using Kind = machine::InputEvent::Kind;
using Clock = std::chrono::steady_clock;

constexpr wchar_t kClassName[] = L"PixloomWindow";
constexpr int kIconResource = 1;
// What a session that ends takes away, for the line that says so.
constexpr char kSessionEnding[] = "(the Windows session is ending)";
// During long work without polls the window's messages are still taken in
// this often, so that Windows never finds it unresponsive.
constexpr auto kPumpInterval = std::chrono::milliseconds(100);

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

using hostcommon::Fit;
using hostcommon::Geometry;

// The program's windows follow each monitor's scale themselves: one frame
// pixel is one device pixel, so whole-number scaling stays sharp at 150 %.
void BecomeDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set = user32 != nullptr
                 ? reinterpret_cast<SetContext>(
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

struct Win32Host::Impl {
  bool classTried = false;
  bool classReady = false;
  HWND window = nullptr;

  FramePresenter frames;
  Geometry input;  // of the client area as WM_SIZE last told it

  std::vector<InputEvent> pending;  // what the window procedure took in
  bool tracking = false;            // Windows tells when the pointer leaves
  MOUSEMOVEPOINT lastMove{};        // the pointer position last reported, as Windows keeps it
  int lastX = -1 << 30;
  int lastY = -1 << 30;
  int buttons = 0;
  KeyTranslator keys;
  Bell bell;
  Clock::time_point lastPump{};

  ~Impl() {
    Close();
    if (classReady) UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
  }

  bool EnsureClass() {
    if (classTried) return classReady;
    classTried = true;
    BecomeDpiAware();
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.lpfnWndProc = &Impl::Procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hIcon = LoadIconW(type.hInstance, MAKEINTRESOURCEW(kIconResource));
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    type.lpszClassName = kClassName;
    classReady = RegisterClassExW(&type) != 0;
    // A desktop that takes a window: under Wine with no X display to use,
    // none can be made, and there is no pointer driver.
    HWND probe = classReady ? CreateWindowExW(0, kClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                              type.hInstance, nullptr)
                            : nullptr;
    if (probe != nullptr) DestroyWindow(probe);
    classReady = probe != nullptr && GetSystemMetrics(SM_MOUSEPRESENT) != 0;
    if (!classReady) machine::console::WriteError("pixloom: no display to open a window on (no desktop takes a window)\n");
    return classReady;
  }

  bool Open() {
    if (window != nullptr) return true;
    if (!EnsureClass()) return false;
    // The largest whole scale whose window fits the desktop's usable area.
    RECT work{0, 0, kScreenWidth, kScreenHeight};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    int scale = 1;
    for (int s = 2;; ++s) {
      const SIZE outer = OuterSize(kScreenWidth * s, kScreenHeight * s);
      if (outer.cx > work.right - work.left || outer.cy > work.bottom - work.top) break;
      scale = s;
    }
    const SIZE outer = OuterSize(kScreenWidth * scale, kScreenHeight * scale);
    const int x = work.left + std::max(0L, (work.right - work.left - outer.cx) / 2);
    const int y = work.top + std::max(0L, (work.bottom - work.top - outer.cy) / 2);
    window = CreateWindowExW(0, kClassName, L"Pixloom", WS_OVERLAPPEDWINDOW, x, y, outer.cx, outer.cy, nullptr,
                             nullptr, GetModuleHandleW(nullptr), this);
    if (window == nullptr) return false;
    RECT client{};
    GetClientRect(window, &client);
    input = Fit(client.right, client.bottom);
    frames.Attach(window);
    lastX = lastY = -1 << 30;
    tracking = false;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    return true;
  }

  void Close() {
    if (window == nullptr) return;
    HWND closing = window;
    window = nullptr;
    DestroyWindow(closing);
    frames.Detach();
  }

  void ReportPosition(int windowX, int windowY) {
    InputEvent motion;
    motion.kind = Kind::kMotion;
    const Geometry& g = input;
    motion.x = FloorDiv(windowX - g.offsetX, g.scale);
    motion.y = FloorDiv(windowY - g.offsetY, g.scale);
    lastX = motion.x;
    lastY = motion.y;
    pending.push_back(motion);
  }

  // Windows keeps only the newest pointer position in the queue; the ones
  // before it since the last report are in its history, and a drag paints
  // every one of them.
  void Moved(LPARAM at) {
    POINT point{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    POINT screen = point;
    ClientToScreen(window, &screen);
    MOUSEMOVEPOINT now{screen.x & 0xFFFF, screen.y & 0xFFFF, static_cast<DWORD>(GetMessageTime()), 0};
    std::array<MOUSEMOVEPOINT, 64> history{};
    const int count = GetMouseMovePointsEx(sizeof now, &now, history.data(), static_cast<int>(history.size()),
                                           GMMP_USE_DISPLAY_POINTS);
    // history[0] is now; the points after the last one reported, oldest first.
    int newer = 0;
    while (newer < count && lastMove.time != 0 && !(history[newer].x == lastMove.x &&
                                                   history[newer].y == lastMove.y && history[newer].time == lastMove.time))
      ++newer;
    // The first motion has no history to take; one too far back, all of it.
    if (lastMove.time == 0) newer = std::min(count, 1);
    for (int i = newer - 1; i > 0; --i) {
      POINT earlier{history[i].x > 32767 ? history[i].x - 65536 : history[i].x,
                    history[i].y > 32767 ? history[i].y - 65536 : history[i].y};
      ScreenToClient(window, &earlier);
      ReportPosition(earlier.x, earlier.y);
    }
    ReportPosition(point.x, point.y);
    lastMove = now;
  }

  void Button(int button, bool down, LPARAM at) {
    // A release of a button already released (at a focus loss) is not news.
    if (!down && (buttons & button) == 0) {
      if (buttons == 0 && GetCapture() == window) ReleaseCapture();
      return;
    }
    const int x = static_cast<short>(LOWORD(at));
    const int y = static_cast<short>(HIWORD(at));
    const Geometry& g = input;
    if (FloorDiv(x - g.offsetX, g.scale) != lastX || FloorDiv(y - g.offsetY, g.scale) != lastY) ReportPosition(x, y);
    InputEvent press;
    press.kind = down ? Kind::kButtonDown : Kind::kButtonUp;
    press.button = button;
    pending.push_back(press);
    buttons = down ? buttons | button : buttons & ~button;
    // Held buttons keep the pointer's messages coming from outside the window.
    if (down) SetCapture(window);
    if (buttons == 0 && GetCapture() == window) ReleaseCapture();
  }

  // The buttons follow the real pointer: at a focus loss every held one is
  // released; when the capture ends or the pointer leaves, those that are up
  // by now.
  void ReleaseLostButtons(bool all) {
    static constexpr std::array<std::pair<int, int>, 3> kButtons = {
        {{1, VK_LBUTTON}, {2, VK_RBUTTON}, {4, VK_MBUTTON}}};
    for (const auto& [button, key] : kButtons) {
      if ((buttons & button) == 0 || (!all && (GetAsyncKeyState(key) & 0x8000) != 0)) continue;
      InputEvent release;
      release.kind = Kind::kButtonUp;
      release.button = button;
      pending.push_back(release);
      buttons &= ~button;
    }
  }

  // The session is ending (a log-off, a shut-down): the desktop the window
  // is on goes with it, and Windows ends the process once this message is
  // answered. So the run ends here, inside the window procedure: its
  // end-of-run steps and its line, then the process with the run's status,
  // never going back through the message loop (nor letting an exception
  // through Windows' frames).
  [[noreturn]] static void SessionEnding() {
    try {
      machine::DisplayLost(kSessionEnding);
    } catch (const machine::RunEnded& ended) {
      ExitProcess(static_cast<UINT>(ended.status));
    }
  }

  LRESULT Handle(UINT message, WPARAM w, LPARAM l) {
    switch (message) {
      case WM_CLOSE:
        pending.push_back(InputEvent{Kind::kClose});
        return 0;
      case WM_ENDSESSION:
        if (w != FALSE) SessionEnding();
        return 0;
      case WM_SIZE:
        input = Fit(LOWORD(l), HIWORD(l));
        frames.Resized();
        frames.Show({});
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        frames.Paint(dc, paint.rcPaint);
        EndPaint(window, &paint);
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;  // the bitmap covers the whole client area
      case WM_GETMINMAXINFO: {
        const SIZE least = OuterSize(kScreenWidth, kScreenHeight);
        reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = POINT{least.cx, least.cy};
        return 0;
      }
      case WM_DPICHANGED: {
        const RECT* suggested = reinterpret_cast<const RECT*>(l);
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_SETCURSOR:
        // Over the client area Pixloom's own arrow is the pointer.
        if (LOWORD(l) == HTCLIENT) {
          SetCursor(nullptr);
          return TRUE;
        }
        break;
      case WM_MOUSEMOVE:
        Moved(l);
        if (frames.SetPointerOver(true)) frames.Show({});
        // Back over the window: Windows says when it leaves.
        if (!tracking) {
          TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
          tracking = TrackMouseEvent(&track) != 0;
        }
        return 0;
      case WM_MOUSELEAVE:
        tracking = false;
        ReleaseLostButtons(false);
        if (frames.SetPointerOver(false)) frames.Show({});
        return 0;
      case WM_LBUTTONDOWN: case WM_LBUTTONUP: Button(1, message == WM_LBUTTONDOWN, l); return 0;
      case WM_RBUTTONDOWN: case WM_RBUTTONUP: Button(2, message == WM_RBUTTONDOWN, l); return 0;
      case WM_MBUTTONDOWN: case WM_MBUTTONUP: Button(4, message == WM_MBUTTONDOWN, l); return 0;
      case WM_CAPTURECHANGED:
        ReleaseLostButtons(false);
        break;
      case WM_KILLFOCUS:
        ReleaseLostButtons(true);
        break;
      case WM_KEYDOWN:
        if (keys.KeyDown(w, l, pending)) return 0;
        break;
      case WM_SYSKEYDOWN:
        // Alt+F4 stays the window's close; other Alt keys are the program's.
        if (w == VK_F4) break;
        keys.KeyDown(w, l, pending);
        return 0;
      case WM_SYSKEYUP:
      case WM_SYSCHAR:
        return 0;  // no menu to open, no beep for a key without one
      case WM_CHAR:
        keys.Character(w, pending);
        return 0;
      default:
        break;
    }
    return DefWindowProcW(window, message, w, l);
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<Impl*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      if (self != nullptr) self->window = hwnd;  // none for the probe of the desktop
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr || self->window != hwnd) return DefWindowProcW(hwnd, message, w, l);
    return self->Handle(message, w, l);
  }

  void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    lastPump = Clock::now();
  }

  // What the machine's wake names: Windows waits on handles, so only its
  // handle counts (the machine names no descriptor here).
  struct Watch {
    HANDLE waitable = nullptr;
    bool ready = false;
  };
  static Watch WatchOf(const machine::WakeOn& wake) {
    Watch watch;
    watch.waitable = static_cast<HANDLE>(wake.handle);
    watch.ready = watch.waitable != nullptr && WaitForSingleObject(watch.waitable, 0) == WAIT_OBJECT_0;
    return watch;
  }

  void Poll(std::vector<InputEvent>& out, int timeoutMs, const machine::WakeOn& wake) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      Pump();
      if (!pending.empty()) break;
      const Watch watch = WatchOf(wake);
      if (watch.ready || timeoutMs == 0) break;
      DWORD wait = INFINITE;
      if (timeoutMs > 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (spent >= timeoutMs) break;
        wait = static_cast<DWORD>(timeoutMs - spent);
      }
      std::array<HANDLE, 2> handles{};
      DWORD count = 0;
      const HANDLE tone = bell.Event();
      if (tone != nullptr) handles[count++] = tone;
      if (watch.waitable != nullptr) handles[count++] = watch.waitable;
      const DWORD woke = MsgWaitForMultipleObjectsEx(count, handles.data(), wait, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
      if (tone != nullptr && woke == WAIT_OBJECT_0) bell.Finished();
    }
    out.insert(out.end(), pending.begin(), pending.end());
    pending.clear();
    if (frames.FullPending()) frames.Show({});
  }
};

Win32Host::Win32Host() : impl_(std::make_unique<Impl>()) {}
Win32Host::~Win32Host() = default;

bool Win32Host::PointerAvailable() { return impl_->EnsureClass(); }
bool Win32Host::OpenWindow() { return impl_->Open(); }
void Win32Host::CloseWindow() { impl_->Close(); }

void Win32Host::Present(const uint8_t* framebuffer, std::span<const Box> changed,
                        const machine::PointerSprite& pointer) {
  Impl& host = *impl_;
  if (host.window == nullptr) return;
  host.frames.SetFrame(framebuffer, pointer);
  // Long work without polls still takes the window's messages in; what they
  // bring waits for the next poll.
  if (Clock::now() - host.lastPump >= kPumpInterval) host.Pump();
  host.frames.Show(changed);
}

void Win32Host::PollInput(std::vector<InputEvent>& out, int timeoutMs, const machine::WakeOn& wake) {
  impl_->Poll(out, timeoutMs, wake);
}

void Win32Host::Beep() { impl_->bell.Ring(); }

std::string Win32Host::DisplayName() const { return kSessionEnding; }

}  // namespace win32host
