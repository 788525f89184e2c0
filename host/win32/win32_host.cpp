#include "host/win32/win32_host.h"

#include <windows.h>

#include <chrono>

#include "host/win32/win32_bell.h"
#include "host/win32/win32_events.h"
#include "host/win32/win32_present.h"
#include "host/win32/win32_wait.h"
#include "host/win32/win32_window.h"
#include "machine/presenter.h"
#include "machine/run.h"

namespace win32host {
namespace {

using machine::Box;
using machine::InputEvent;
using Kind = machine::InputEvent::Kind;

// What a session that ends takes away, for the line that says so.
constexpr char kSessionEnding[] = "(the Windows session is ending)";
// During long work without polls the window's messages are still taken in
// this often, so that Windows never finds it unresponsive.
constexpr auto kPumpInterval = std::chrono::milliseconds(100);

}  // namespace

struct Win32Host::Impl {
  bool classTried = false;
  bool classReady = false;
  HWND window = nullptr;

  FramePresenter frames;
  EventTranslator events;
  std::vector<InputEvent> pending;  // what the window procedure took in
  MessageWait wait;
  Bell bell;

  ~Impl() {
    Close();
    if (classReady) UnregisterWindowClass();
  }

  bool EnsureClass() {
    if (classTried) return classReady;
    classTried = true;
    classReady = RegisterWindowClass(&Impl::Procedure);
    return classReady;
  }

  bool Open() {
    if (window != nullptr) return true;
    if (!EnsureClass()) return false;
    window = CreateMainWindow(this);
    if (window == nullptr) return false;
    RECT client{};
    GetClientRect(window, &client);
    events.Reset(window, client.right, client.bottom);
    frames.Attach(window);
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
      case WM_CLOSE: pending.push_back(InputEvent{Kind::kClose}); return 0;
      case WM_ENDSESSION:
        if (w != FALSE) SessionEnding();
        return 0;
      case WM_SIZE:
        events.Resized(LOWORD(l), HIWORD(l));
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
      case WM_ERASEBKGND: return 1;  // the bitmap covers the whole client area
      case WM_GETMINMAXINFO: LimitWindowSize(*reinterpret_cast<MINMAXINFO*>(l)); return 0;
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
      default: {
        LRESULT result = 0;
        const bool taken = events.Translate(message, w, l, pending, result);
        // The arrow is drawn only while the desktop pointer is over the
        // window: it is put on or taken off as the pointer comes and goes.
        if (frames.SetPointerOver(events.PointerOver())) frames.Show({});
        if (taken) return result;
        break;
      }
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

  void Poll(std::vector<InputEvent>& out, int timeoutMs, const machine::WakeOn& wake) {
    wait.Wait(pending, timeoutMs, wake, bell);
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
  if (MessageWait::Clock::now() - host.wait.LastPump() >= kPumpInterval) host.wait.Pump();
  host.frames.Show(changed);
}

void Win32Host::PollInput(std::vector<InputEvent>& out, int timeoutMs, const machine::WakeOn& wake) {
  impl_->Poll(out, timeoutMs, wake);
}

void Win32Host::Beep() { impl_->bell.Ring(); }

std::string Win32Host::DisplayName() const { return kSessionEnding; }

}  // namespace win32host
