#include "host/sdl/sdl_host.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <string_view>
#include <thread>

#include "host/sdl/arrow.h"
#include "host/sdl/sdl_keymap.h"
#include "host/sdl/sdl_quiet.h"
#include "host/sdl/wayland_surface.h"
#include "host/sdl/window_icon.h"
#include "machine/display.h"
#include "machine/host.h"
#include "machine/palette.h"

namespace sdlhost {
namespace {

using machine::Box;
using machine::InputEvent;
using machine::kWaitForever;
using machine::kScreenHeight;
using machine::kScreenWidth;
using Kind = machine::InputEvent::Kind;
using Clock = std::chrono::steady_clock;

// Room left on the desktop for the window's frame and title bar.
constexpr int kFrameMarginX = 16;
constexpr int kFrameMarginY = 64;

// The bell: a square wave, queued whole.
constexpr int kBellRate = 22050;
constexpr int kBellHz = 900;
constexpr int kBellMs = 150;
constexpr int16_t kBellLevel = 6000;
// An audio device left open keeps a thread waking; it is closed this long
// after the last tone and opened again by the next.
constexpr auto kAudioIdle = std::chrono::seconds(2);
// During long work without polls, the window's events are still taken in
// this often, so that the desktop never finds it unresponsive.
constexpr auto kPumpInterval = std::chrono::milliseconds(100);

// SDL's own wait pumps every event source several times on each wake-up; on
// X11 the host waits on the display connection itself and pumps only when
// something came, or when a poll finds this long since the last pump.
constexpr auto kQuietPumpInterval = std::chrono::milliseconds(250);
// Without a window nothing can arrive; a wait for ever is cut to this.
constexpr int kNoWindowWaitMs = 16;

// The X11 connection of a window, when it has one (defined at the end of the
// file, where the X11 headers come in).
struct X11Link {
  void* display = nullptr;
  int fd = -1;
};
X11Link FindX11(SDL_Window* window);
// Events that Xlib has read in but SDL has not taken yet.
int X11Queued(void* display);

// Division that rounds towards minus infinity.
int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The whole-number scale and letterbox offset of the screen in a window area.
struct Geometry {
  int scale = 1;
  int offsetX = 0;
  int offsetY = 0;
};

Geometry Fit(int width, int height) {
  Geometry g;
  g.scale = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
  g.offsetX = (width - kScreenWidth * g.scale) / 2;
  g.offsetY = (height - kScreenHeight * g.scale) / 2;
  return g;
}

bool ClipToScreen(Box& b) {
  b.x0 = std::max(b.x0, 0);
  b.y0 = std::max(b.y0, 0);
  b.x1 = std::min(b.x1, kScreenWidth - 1);
  b.y1 = std::min(b.y1, kScreenHeight - 1);
  return b.x0 <= b.x1 && b.y0 <= b.y1;
}

Box ArrowBox(int x, int y) { return Box{x, y, x + kArrowWidth - 1, y + kArrowHeight - 1}; }

// Video drivers that SDL falls back to when no display can be reached.
bool StandInDriver(std::string_view name) {
  for (std::string_view standIn : {"offscreen", "dummy", "evdev"}) {
    if (name.size() == standIn.size() &&
        std::equal(name.begin(), name.end(), standIn.begin(),
                   [](char a, char b) { return SDL_tolower(a) == SDL_tolower(b); }))
      return true;
  }
  return false;
}

}  // namespace

struct SdlHost::Impl {
  bool videoTried = false;
  bool videoReady = false;

  SDL_Window* window = nullptr;
  // On Wayland the frames go through our own shared-memory buffers.
  std::unique_ptr<WaylandSurface> wayland;
  SDL_Surface* surface = nullptr;
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  uint32_t surfaceFormat = 0;
  std::array<uint32_t, 16> colours{};
  uint32_t black = 0;
  uint32_t white = 0;
  Geometry geometry;       // of the surface, for drawing
  Geometry inputGeometry;  // of the window as the events last told it
  bool fullPending = true;  // the whole window needs drawing again
  bool exposed = false;     // the window needs showing again as it is

  const uint8_t* framebuffer = nullptr;  // the display's, once presented
  machine::PointerSprite pointer;        // as last asked for
  bool arrowDrawn = false;
  int arrowX = 0;
  int arrowY = 0;
  std::vector<SDL_Rect> updates;
  std::vector<uint8_t> rowBytes;
  std::vector<uint32_t> rowPixels;

  int lastX = INT_MIN;  // the pointer position last reported
  int lastY = INT_MIN;
  KeyTranslator keys;
  Clock::time_point lastPoll{};
  X11Link x11;
  int waylandFd = -1;
  bool pumpPending = true;  // SDL calls since the last pump may have read events in
  Clock::time_point lastPump{};

  bool audioFailed = false;
  SDL_AudioDeviceID audio = 0;
  std::vector<int16_t> tone;
  Clock::time_point lastBeep{};

  ~Impl() {
    if (audio != 0) SDL_CloseAudioDevice(audio);
    wayland.reset();
    if (window != nullptr) SDL_DestroyWindow(window);
    if (videoTried) SDL_Quit();
  }

  bool EnsureVideo() {
    if (videoTried) return videoReady;
    videoTried = true;
    // Hints the environment can still override.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");          // Ctrl+C stays the terminal's
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");    // the plain window surface
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    QuietVideoLibraries();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      ReportNoDisplay(nullptr);
      return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || StandInDriver(driver)) {
      ReportNoDisplay(driver);
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    videoReady = true;
    return true;
  }

  bool Open() {
    if (window != nullptr) return true;
    if (!EnsureVideo()) return false;
    SDL_Rect usable{0, 0, kScreenWidth, kScreenHeight};
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
    const int scale = std::max(1, std::min((usable.w - kFrameMarginX) / kScreenWidth,
                                           (usable.h - kFrameMarginY) / kScreenHeight));
    window = SDL_CreateWindow("Pixloom", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                              kScreenWidth * scale, kScreenHeight * scale, SDL_WINDOW_RESIZABLE);
    if (window == nullptr) return false;
    SDL_SetWindowMinimumSize(window, kScreenWidth, kScreenHeight);
    SetWindowIcon(window);
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StartTextInput();
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    inputGeometry = Fit(w, h);
    surface = nullptr;
    fullPending = true;
    arrowDrawn = false;
    lastX = lastY = INT_MIN;
    keys.Reset();
    lastPoll = Clock::now();
    x11 = FindX11(window);
    wayland = WaylandSurface::Attach(window);
    waylandFd = wayland ? wayland->Fd() : -1;
    pumpPending = true;
    return true;
  }

  void Close() {
    if (window == nullptr) return;
    SDL_StopTextInput();
    wayland.reset();
    SDL_DestroyWindow(window);
    window = nullptr;
    x11 = X11Link{};
    waylandFd = -1;
    surface = nullptr;
    framebuffer = nullptr;
    arrowDrawn = false;
  }

  // The window surface, fetched again when SDL has replaced it (a resize);
  // on Wayland, a buffer of ours that holds the last frame unless it says not.
  bool FetchSurface() {
    bool intact = true;
    SDL_Surface* s = nullptr;
    if (wayland) {
      int w = 0, h = 0;
      SDL_GetWindowSize(window, &w, &h);
      s = wayland->Begin(w, h, intact);
    } else {
      s = SDL_GetWindowSurface(window);
    }
    if (s == nullptr) {
      surface = nullptr;
      return false;
    }
    if (!intact) fullPending = true;
    // Our Wayland buffers take turns; SDL's surface is new only when replaced.
    const bool replaced = s != surface && !wayland;
    surface = s;
    if (replaced || s->w != surfaceWidth || s->h != surfaceHeight || s->format->format != surfaceFormat) {
      surface = s;
      surfaceWidth = s->w;
      surfaceHeight = s->h;
      surfaceFormat = s->format->format;
      for (size_t i = 0; i < colours.size(); ++i) {
        const machine::Rgb& c = machine::kPalette[i];
        colours[i] = SDL_MapRGB(s->format, c.r, c.g, c.b);
      }
      black = SDL_MapRGB(s->format, 0, 0, 0);
      white = SDL_MapRGB(s->format, 255, 255, 255);
      geometry = Fit(surfaceWidth, surfaceHeight);
      fullPending = true;
    }
    return true;
  }

  // Stores one pixel value n times from dst on, in the surface's pixel size.
  void StoreRun(uint8_t* dst, uint32_t value, int n) const {
    switch (surface->format->BytesPerPixel) {
      case 4: {
        auto* p = reinterpret_cast<uint32_t*>(dst);
        std::fill(p, p + n, value);
        break;
      }
      case 2: {
        auto* p = reinterpret_cast<uint16_t*>(dst);
        std::fill(p, p + n, static_cast<uint16_t>(value));
        break;
      }
      case 1:
        std::memset(dst, static_cast<int>(value & 0xFFu), static_cast<size_t>(n));
        break;
      default: {
        uint8_t bytes[4];
        std::memcpy(bytes, &value, sizeof bytes);
        const int size = surface->format->BytesPerPixel;
        for (int i = 0; i < n; ++i) std::memcpy(dst + i * size, bytes, static_cast<size_t>(size));
        break;
      }
    }
  }

  // The window rectangle of a screen box, clipped to the surface.
  bool WindowRect(const Box& b, SDL_Rect& r) const {
    const int s = geometry.scale;
    const int x0 = std::max(geometry.offsetX + b.x0 * s, 0);
    const int y0 = std::max(geometry.offsetY + b.y0 * s, 0);
    const int x1 = std::min(geometry.offsetX + (b.x1 + 1) * s, surfaceWidth);
    const int y1 = std::min(geometry.offsetY + (b.y1 + 1) * s, surfaceHeight);
    if (x0 >= x1 || y0 >= y1) return false;
    r = SDL_Rect{x0, y0, x1 - x0, y1 - y0};
    return true;
  }

  // Scales a box of the framebuffer into the surface, nearest neighbour.
  void Blit(Box b) {
    if (!ClipToScreen(b)) return;
    SDL_Rect r;
    if (!WindowRect(b, r)) return;
    const int s = geometry.scale;
    const int bpp = surface->format->BytesPerPixel;
    const int pitch = surface->pitch;
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    const bool whole = geometry.offsetX + b.x0 * s == r.x && geometry.offsetX + (b.x1 + 1) * s == r.x + r.w;
    if (bpp == 4 && whole) {
      BlitWhole32(b, r);
      return;
    }
    rowBytes.resize(static_cast<size_t>(r.w * bpp));
    for (int y = b.y0; y <= b.y1; ++y) {
      const int top = std::max(geometry.offsetY + y * s, r.y);
      const int bottom = std::min(geometry.offsetY + (y + 1) * s, r.y + r.h);
      if (top >= bottom) continue;
      // One scaled row, then copied to the rows below it.
      const uint8_t* source = framebuffer + y * kScreenWidth;
      for (int x = b.x0; x <= b.x1; ++x) {
        const int left = std::max(geometry.offsetX + x * s, r.x);
        const int right = std::min(geometry.offsetX + (x + 1) * s, r.x + r.w);
        if (left < right)
          StoreRun(rowBytes.data() + (left - r.x) * bpp, colours[source[x] & 15u], right - left);
      }
      for (int row = top; row < bottom; ++row)
        std::memcpy(pixels + row * pitch + r.x * bpp, rowBytes.data(), rowBytes.size());
    }
  }

  // Blit's common case: 32-bit pixels and every column of the box on the
  // surface, so each source pixel becomes exactly scale pixels of the row.
  void BlitWhole32(const Box& b, const SDL_Rect& r) {
    const int s = geometry.scale;
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    rowPixels.resize(static_cast<size_t>(r.w));
    for (int y = b.y0; y <= b.y1; ++y) {
      const int top = std::max(geometry.offsetY + y * s, r.y);
      const int bottom = std::min(geometry.offsetY + (y + 1) * s, r.y + r.h);
      if (top >= bottom) continue;
      const uint8_t* source = framebuffer + y * kScreenWidth;
      uint32_t* out = rowPixels.data();
      for (int x = b.x0; x <= b.x1; ++x) {
        const uint32_t value = colours[source[x] & 15u];
        for (int k = 0; k < s; ++k) out[k] = value;
        out += s;
      }
      for (int row = top; row < bottom; ++row)
        std::memcpy(pixels + row * surface->pitch + r.x * 4, rowPixels.data(), rowPixels.size() * 4);
    }
  }

  // Draws the arrow with its tip at (x, y), over what was blitted there.
  void DrawArrow(int x, int y) {
    const int bpp = surface->format->BytesPerPixel;
    auto* pixels = static_cast<uint8_t*>(surface->pixels);
    for (int ay = 0; ay < kArrowHeight; ++ay) {
      const int sy = y + ay;
      if (sy < 0 || sy >= kScreenHeight) continue;
      for (int ax = 0; ax < kArrowWidth; ++ax) {
        const char cell = kArrow[static_cast<size_t>(ay)][static_cast<size_t>(ax)];
        const int sx = x + ax;
        if (cell == ' ' || sx < 0 || sx >= kScreenWidth) continue;
        SDL_Rect r;
        if (!WindowRect(Box{sx, sy, sx, sy}, r)) continue;
        for (int row = r.y; row < r.y + r.h; ++row)
          StoreRun(pixels + row * surface->pitch + r.x * bpp, cell == 'X' ? black : white, r.w);
      }
    }
  }

  void AddUpdate(Box b) {
    SDL_Rect r;
    if (ClipToScreen(b) && WindowRect(b, r)) updates.push_back(r);
  }

  // Draws what changed, and the arrow where it moved from and to.
  void Show(std::span<const Box> changed) {
    if (window == nullptr || framebuffer == nullptr) return;
    if (!FetchSurface()) {
      fullPending = true;
      return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    updates.clear();
    const bool full = fullPending;
    if (full) {
      SDL_FillRect(surface, nullptr, black);
      Blit(Box{0, 0, kScreenWidth - 1, kScreenHeight - 1});
    } else {
      for (const Box& b : changed) {
        Blit(b);
        AddUpdate(b);
      }
      if (arrowDrawn && (!pointer.shown || pointer.x != arrowX || pointer.y != arrowY)) {
        const Box old = ArrowBox(arrowX, arrowY);
        Blit(old);
        AddUpdate(old);
      }
    }
    arrowDrawn = pointer.shown;
    if (pointer.shown) {
      arrowX = pointer.x;
      arrowY = pointer.y;
      DrawArrow(arrowX, arrowY);
      AddUpdate(ArrowBox(arrowX, arrowY));
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    int result = 0;
    if (wayland) {
      // The compositor keeps what it was given: an expose needs nothing new.
      if (full) {
        result = wayland->Commit(nullptr, 0) ? 0 : -1;
      } else if (!updates.empty()) {
        result = wayland->Commit(updates.data(), static_cast<int>(updates.size())) ? 0 : -1;
      }
    } else if (full || exposed) {
      result = SDL_UpdateWindowSurface(window);
    } else if (!updates.empty()) {
      result = SDL_UpdateWindowSurfaceRects(window, updates.data(), static_cast<int>(updates.size()));
    }
    exposed = false;
    // Updating the window may wait for the display, reading events in.
    pumpPending = true;
    // A surface replaced under us is fetched and drawn whole next time.
    fullPending = result != 0;
  }

  void ReportPosition(int windowX, int windowY, std::vector<InputEvent>& out) {
    const Geometry& g = inputGeometry;
    InputEvent motion;
    motion.kind = Kind::kMotion;
    motion.x = FloorDiv(windowX - g.offsetX, g.scale);
    motion.y = FloorDiv(windowY - g.offsetY, g.scale);
    lastX = motion.x;
    lastY = motion.y;
    out.push_back(motion);
  }

  void Handle(const SDL_Event& event, std::vector<InputEvent>& out) {
    switch (event.type) {
      case SDL_QUIT:
        out.push_back(InputEvent{Kind::kClose});
        break;
      case SDL_WINDOWEVENT:
        if (wayland) wayland->WindowChanged();
        switch (event.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            out.push_back(InputEvent{Kind::kClose});
            break;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            inputGeometry = Fit(event.window.data1, event.window.data2);
            fullPending = true;
            break;
          case SDL_WINDOWEVENT_EXPOSED:
          case SDL_WINDOWEVENT_SHOWN:
          case SDL_WINDOWEVENT_RESTORED:
            exposed = true;
            break;
          default:
            break;
        }
        break;
      case SDL_MOUSEMOTION:
        ReportPosition(event.motion.x, event.motion.y, out);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int button = 0;
        switch (event.button.button) {
          case SDL_BUTTON_LEFT: button = 1; break;
          case SDL_BUTTON_RIGHT: button = 2; break;
          case SDL_BUTTON_MIDDLE: button = 4; break;
          default: return;
        }
        const Geometry& g = inputGeometry;
        if (FloorDiv(event.button.x - g.offsetX, g.scale) != lastX ||
            FloorDiv(event.button.y - g.offsetY, g.scale) != lastY)
          ReportPosition(event.button.x, event.button.y, out);
        InputEvent press;
        press.kind = event.type == SDL_MOUSEBUTTONDOWN ? Kind::kButtonDown : Kind::kButtonUp;
        press.button = button;
        out.push_back(press);
        break;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP:
      case SDL_TEXTINPUT:
        keys.Translate(event, out);
        break;
      default:
        break;
    }
  }

  void Pump() {
    SDL_PumpEvents();
    pumpPending = false;
    lastPump = Clock::now();
  }

  void Drain(std::vector<InputEvent>& out) {
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Handle(event, out);
  }

  // Milliseconds until the open audio device may be closed (at least 1), or
  // -1 when none is open.
  int AudioDeadlineMs() const {
    if (audio == 0) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(kAudioIdle - (Clock::now() - lastBeep));
    // A tone still playing past the idle time is looked at again shortly.
    return left.count() > 0 ? static_cast<int>(left.count()) : 100;
  }

  // Whether fd has something to read now.
  static bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return fd >= 0 && poll(&p, 1, 0) > 0;
  }

  // One wait for input of up to waitMs (kWaitForever: no limit); true when
  // input or wakeFd ended it.
  bool WaitOnce(std::vector<InputEvent>& out, int waitMs, int wakeFd) {
    if (!videoReady || window == nullptr) {
      // Nothing can arrive without a window; SDL would wait by polling.
      if (videoReady) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) Handle(event, out);
      }
      if (!out.empty()) return true;
      if (waitMs == 0) return Readable(wakeFd);
      pollfd p{wakeFd, POLLIN, 0};
      return poll(&p, wakeFd >= 0 ? 1 : 0, waitMs < 0 ? kNoWindowWaitMs : waitMs) > 0;
    }
    if (x11.fd >= 0) {
      if (pumpPending || X11Queued(x11.display) > 0 || Clock::now() - lastPump >= kQuietPumpInterval) Pump();
      Drain(out);
      if (!out.empty()) return true;
      if (waitMs == 0) return Readable(wakeFd);
      // The display connection and the caller's descriptor, together.
      pollfd fds[2] = {{x11.fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (poll(fds, wakeFd >= 0 ? 2 : 1, waitMs) <= 0) return false;
      if (fds[0].revents != 0) {
        Pump();
        Drain(out);
      }
      return true;
    }
    if (waylandFd >= 0 && wakeFd >= 0) {
      // A descriptor to watch as well: a pump dispatches what the connection
      // holds, then both are waited on together. (Key repeat, which SDL's
      // own wait times, does not count while input comes from elsewhere.)
      Pump();
      Drain(out);
      if (!out.empty()) return true;
      if (waitMs == 0) return Readable(wakeFd);
      pollfd fds[2] = {{waylandFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
      if (poll(fds, 2, waitMs) <= 0) return false;
      if (fds[0].revents != 0) {
        Pump();
        Drain(out);
      }
      return true;
    }
    // SDL's wait blocks on the display by itself; what is queued after it is
    // taken without pumping again. A descriptor to watch as well, where the
    // display has none to wait on with it, is looked at once a frame.
    const bool watch = wakeFd >= 0;
    for (;;) {
      if (watch && Readable(wakeFd)) return true;
      int slice = waitMs;
      if (watch && (slice < 0 || slice > machine::presenter::kFrameMs)) slice = machine::presenter::kFrameMs;
      SDL_Event event;
      bool got = SDL_WaitEventTimeout(&event, slice) != 0;
      if (!got && slice == 0) return false;
      if (got) {
        while (got) {
          Handle(event, out);
          got = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
        }
        return true;
      }
      if (slice == waitMs) return false;
      if (waitMs > 0) waitMs -= slice;
    }
  }

  void Poll(std::vector<InputEvent>& out, int timeoutMs, int wakeFd) {
    lastPoll = Clock::now();
    const Clock::time_point start = lastPoll;
    for (;;) {
      SettleAudio();
      int wait = timeoutMs;
      if (timeoutMs > 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        wait = std::max(0, timeoutMs - static_cast<int>(spent.count()));
      }
      // An open audio device is the one thing the host itself waits for:
      // the wait wakes to close it, and then goes on.
      const int audioMs = AudioDeadlineMs();
      const bool forAudio = audioMs >= 0 && wait != 0 && (wait == kWaitForever || audioMs < wait);
      if (forAudio) wait = audioMs;
      const bool woken = WaitOnce(out, wait, wakeFd);
      if (woken || !forAudio || fullPending || exposed) break;
    }
    // A resize or an expose is shown at once, from the last presented frame.
    if (fullPending || exposed) Show({});
    lastPoll = Clock::now();
  }

  void MakeTone() {
    const int samples = kBellRate * kBellMs / 1000;
    tone.resize(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
      // Two half periods for each cycle: the sign follows which half i is in.
      const int half = (i * kBellHz * 2) / kBellRate;
      tone[static_cast<size_t>(i)] = (half % 2 == 0) ? kBellLevel : static_cast<int16_t>(-kBellLevel);
    }
  }

  void Bell() {
    if (audioFailed) return;
    if (audio == 0) {
      if (SDL_WasInit(SDL_INIT_AUDIO) == 0) QuietAudioLibraries();
      if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        audioFailed = true;
        return;
      }
      SDL_AudioSpec want{};
      want.freq = kBellRate;
      want.format = AUDIO_S16SYS;
      want.channels = 1;
      want.samples = 512;
      audio = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
      if (audio == 0) {
        audioFailed = true;
        return;
      }
      if (tone.empty()) MakeTone();
    }
    const auto bytes = static_cast<Uint32>(tone.size() * sizeof(int16_t));
    // A tone still waiting to be played stands for this one too.
    if (SDL_GetQueuedAudioSize(audio) < bytes) SDL_QueueAudio(audio, tone.data(), bytes);
    SDL_PauseAudioDevice(audio, 0);
    lastBeep = Clock::now();
  }

  void SettleAudio() {
    if (audio == 0 || SDL_GetQueuedAudioSize(audio) != 0) return;
    if (Clock::now() - lastBeep < kAudioIdle) return;
    SDL_CloseAudioDevice(audio);
    audio = 0;
  }
};

SdlHost::SdlHost() : impl_(std::make_unique<Impl>()) {}
SdlHost::~SdlHost() = default;

bool SdlHost::PointerAvailable() { return impl_->EnsureVideo(); }

bool SdlHost::OpenWindow() { return impl_->Open(); }

void SdlHost::CloseWindow() { impl_->Close(); }

void SdlHost::Present(const uint8_t* framebuffer, std::span<const Box> changed,
                      const machine::PointerSprite& pointer) {
  Impl& host = *impl_;
  if (host.window == nullptr) return;
  if (host.framebuffer != framebuffer) {
    host.framebuffer = framebuffer;
    host.fullPending = true;
  }
  host.pointer = pointer;
  // Long work without polls still takes the window's events in (they wait in
  // SDL's queue for the next poll), so a resize is seen and drawn here.
  if (Clock::now() - host.lastPoll >= kPumpInterval) {
    host.Pump();
    host.lastPoll = Clock::now();
  }
  host.Show(changed);
}

void SdlHost::PollInput(std::vector<machine::InputEvent>& out, int timeoutMs, int wakeFd) {
  impl_->Poll(out, timeoutMs, wakeFd);
}

void SdlHost::Beep() { impl_->Bell(); }

}  // namespace sdlhost

// The X11 headers define names such as None and Bool, so they come in last.
#include <SDL_syswm.h>

namespace sdlhost {
namespace {

X11Link FindX11(SDL_Window* window) {
  X11Link link;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
      info.info.x11.display != nullptr) {
    link.display = info.info.x11.display;
    link.fd = ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return link;
}

int X11Queued(void* display) {
#if defined(SDL_VIDEO_DRIVER_X11)
  return display != nullptr ? QLength(static_cast<Display*>(display)) : 0;
#else
  (void)display;
  return 0;
#endif
}

}  // namespace
}  // namespace sdlhost
