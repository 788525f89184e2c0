#include "host/sdl/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>

#include "host/sdl/sdl_bell.h"
#include "host/sdl/sdl_events.h"
#include "host/sdl/sdl_present.h"
#include "host/sdl/sdl_video.h"
#include "host/sdl/sdl_wait.h"
#include "host/sdl/sdl_window.h"
#include "host/sdl/wayland_link.h"
#include "host/sdl/wayland_surface.h"
#include "host/sdl/x11_link.h"

namespace sdlhost {
namespace {

using machine::InputEvent;
using machine::kWaitForever;
using Clock = std::chrono::steady_clock;

// During long work without polls, the window's events are still taken in
// this often, so that the desktop never finds it unresponsive.
constexpr auto kPumpInterval = std::chrono::milliseconds(100);

}  // namespace

struct SdlHost::Impl {
  bool videoTried = false;
  bool videoReady = false;
  SDL_Window* window = nullptr;
  // On Wayland the frames go through our own shared-memory buffers.
  std::unique_ptr<WaylandSurface> wayland;
  FramePresenter frames;
  EventTranslator events;
  EventWait wait{[this](const SDL_Event& event, std::vector<InputEvent>& out) { Handle(event, out); },
                 [this] { return DisplayNews(); }};
  Bell bell;
  Clock::time_point lastPoll{};
  // The display connection, for telling when it has gone.
  X11Link x11;
  bool x11Lost = false;  // set by Xlib when the connection broke
  WaylandLink waylandLink;

  ~Impl() {
    bell.Close();
    // SDL's window first: its frame's surfaces hear of our outputs until
    // they are gone (see Close).
    if (window != nullptr) {
      if (x11Lost) X11StandInForUnmap(x11);
      SDL_DestroyWindow(window);
    }
    wayland.reset();
    // Closing the connections to an X server that has gone would only meet
    // the loss again, in a second connection SDL keeps to itself, which
    // Xlib would answer with exit(1): they are left to the process's end.
    if (x11Lost) return;
    if (videoTried) SDL_Quit();
  }

  bool EnsureVideo() {
    if (!videoTried) {
      videoTried = true;
      videoReady = StartVideo();
    }
    return videoReady;
  }

  bool Open() {
    if (window != nullptr) return true;
    if (!EnsureVideo()) return false;
    window = CreateWindow();
    if (window == nullptr) return false;
    x11 = FindX11(window);
    X11CatchLoss(x11, &x11Lost);
    waylandLink = FindWayland(window);
    events.Reset(window, x11);
    lastPoll = Clock::now();
    wayland = WaylandSurface::Attach(window);
    if (wayland) events.SetScale(wayland->Scale());
    frames.Attach(window, wayland.get());
    wait.Attach(x11, wayland ? wayland->Fd() : -1);
    return true;
  }

  // Whether the connection to the display has gone.
  bool Lost() const { return x11Lost || !WaylandFailure(waylandLink).empty(); }

  std::string DisplayName() const {
    if (x11.display != nullptr) return X11Name(x11) + " (X11)";
    if (waylandLink.display == nullptr) return "(none open)";
    const std::string failure = WaylandFailure(waylandLink);
    return waylandLink.name + " (Wayland" + (failure.empty() ? "" : ": " + failure) + ")";
  }

  void Close() {
    if (window == nullptr) return;
    frames.Detach();
    wait.Detach();
    // SDL's window before our surface: the compositor tells every surface
    // of the window which outputs it leaves, naming ours too, and the
    // frame's plugin cannot take an output already destroyed.
    if (x11Lost) X11StandInForUnmap(x11);
    DestroyWindow(window);
    window = nullptr;
    wayland.reset();
  }

  void Handle(const SDL_Event& event, std::vector<InputEvent>& out) {
    WindowNews news;
    events.Translate(event, out, news);
    if (event.type == SDL_WINDOWEVENT && wayland) wayland->WindowChanged();
    if (news.resized) frames.Resized();
    if (news.exposed) frames.Exposed();
    frames.SetPointerOver(events.PointerOver());
  }

  // On Wayland: the output's scale changed (the window went to another
  // output, or the output was set anew), so the window is drawn whole at
  // the new one and the pointer is placed by it.
  void FollowScale() {
    if (!wayland || !wayland->TakeScaleChanged()) return;
    events.SetScale(wayland->Scale());
    frames.Resized();
  }

  // What the compositor sent the presenter while the host waits: true when
  // something is to be shown now (a new scale; a frame owed whole that a
  // buffer given back can now take).
  bool DisplayNews() {
    if (!wayland || !wayland->Dispatch()) return false;
    FollowScale();
    if (!frames.WholeDue()) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return wayland->CanBegin(w, h);
  }

  void Show(std::span<const machine::Box> changed) {
    FollowScale();
    frames.Show(changed);
    // Updating the window may wait for the display, reading events in.
    wait.PumpDue();
  }

  // A lost display is all the input there is: on Wayland SDL sends a quit
  // with it, which is no press of the close button.
  bool ReportedLost(std::vector<InputEvent>& out) {
    if (window == nullptr || !Lost()) return false;
    out.clear();
    out.push_back(InputEvent{InputEvent::Kind::kDisplayLost});
    return true;
  }

  void Poll(std::vector<InputEvent>& out, int timeoutMs, int wakeFd) {
    if (ReportedLost(out)) return;
    // The arrow put on or taken off at the last poll, where no present came
    // of it since.
    if (frames.ArrowDue()) Show({});
    lastPoll = Clock::now();
    const Clock::time_point start = lastPoll;
    for (;;) {
      bell.Settle();
      int waitMs = timeoutMs;
      if (timeoutMs > 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        waitMs = std::max(0, timeoutMs - static_cast<int>(spent.count()));
      }
      // An open audio device is the one thing the host itself waits for:
      // the wait wakes to close it, and then goes on.
      const int audioMs = bell.IdleDeadlineMs();
      const bool forAudio = audioMs >= 0 && waitMs != 0 && (waitMs == kWaitForever || audioMs < waitMs);
      if (forAudio) waitMs = audioMs;
      const bool woken = wait.WaitOnce(videoReady, window != nullptr, out, waitMs, wakeFd);
      if (woken || !forAudio || frames.Due()) break;
    }
    if (ReportedLost(out)) return;
    // A resize or an expose is shown at once, from the last presented frame;
    // so is the arrow put on or taken off, unless input came that the
    // machine presents anyway (the pointer's new place).
    if (frames.WholeDue() || (frames.ArrowDue() && out.empty())) Show({});
    lastPoll = Clock::now();
  }
};

SdlHost::SdlHost() : impl_(std::make_unique<Impl>()) {}
SdlHost::~SdlHost() = default;

bool SdlHost::PointerAvailable() { return impl_->EnsureVideo(); }

bool SdlHost::OpenWindow() { return impl_->Open(); }

void SdlHost::CloseWindow() { impl_->Close(); }

void SdlHost::Present(const uint8_t* framebuffer, std::span<const machine::Box> changed,
                      const machine::PointerSprite& pointer) {
  Impl& host = *impl_;
  if (host.window == nullptr || host.Lost()) return;
  host.frames.SetFrame(framebuffer, pointer);
  // Long work without polls still takes the window's events in (they wait in
  // SDL's queue for the next poll), so a resize is seen and drawn here.
  if (Clock::now() - host.lastPoll >= kPumpInterval) {
    host.wait.Pump();
    host.lastPoll = Clock::now();
  }
  host.Show(changed);
}

void SdlHost::PollInput(std::vector<InputEvent>& out, int timeoutMs, const machine::WakeOn& wake) {
  // The desktop waits on descriptors only.
  impl_->Poll(out, timeoutMs, wake.fd);
}

void SdlHost::Beep() { impl_->bell.Ring(); }

std::string SdlHost::DisplayName() const { return impl_->DisplayName(); }

}  // namespace sdlhost
