/*
 * Draws the framebuffer into an SDL surface at a fitted scale and puts only the altered rectangles
 * on screen. For each frame, Show has Fetch ask the attached PixelTarget for a surface and refresh
 * size, palette and geometry when it differs; Lock then gives access to its memory, DrawFrame
 * fills it and lists the rectangles, and the target shows them. frame_.whole carries a full redraw
 * over to the next call when there was no surface or showing failed. Show does nothing until both
 * Attach and SetFrame have been called.
 */
#include "host/sdl/sdl_present.h"

#include "machine/palette.h"

namespace sdlhost {
namespace {

using machine::Box;

// --- SDL's window surface (X11's, and any driver's but Wayland's)

class WindowSurface final : public PixelTarget {
 public:
  explicit WindowSurface(SDL_Window* window) : window_(window) {}

  SDL_Surface* Begin(bool& intact) override {
    SDL_Surface* s = SDL_GetWindowSurface(window_);
    // SDL's surface is new only when replaced: then all of it is drawn.
    intact = s != nullptr && s == last_;
    // A null is remembered too, so the first surface after a failure does not count as intact.
    last_ = s;
    return s;
  }

  bool Show(bool full, bool exposed, const std::vector<SDL_Rect>& rects) override {
    if (full || exposed) return SDL_UpdateWindowSurface(window_) == 0;
    // Nothing was altered, which counts as shown; false here would force a full redraw next time.
    if (rects.empty()) return true;
    return SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size())) == 0;
  }

  // SDL's window events tell all there is of this surface.
  bool CanBegin() override { return true; }
  int Scale() const override { return 1; }
  bool TakeScaleChanged() override { return false; }
  bool Dispatch() override { return false; }
  void WindowChanged() override {}
  int Fd() const override { return -1; }

 private:
  SDL_Window* window_;
  SDL_Surface* last_ = nullptr;  // the surface Begin last gave
};

}  // namespace

std::unique_ptr<PixelTarget> AttachWindowSurface(SDL_Window* window) { return std::make_unique<WindowSurface>(window); }

std::array<uint32_t, 16> MapPalette(const SDL_PixelFormat* format) {
  std::array<uint32_t, 16> colours{};
  for (size_t i = 0; i < colours.size(); ++i) {
    const machine::Rgb& c = machine::kPalette[i];
    colours[i] = SDL_MapRGB(format, c.r, c.g, c.b);
  }
  return colours;
}

// --- The presenter

void FramePresenter::Attach(PixelTarget* pixels) {
  pixels_ = pixels;
  surface_ = nullptr;
  frame_.whole = true;
  arrow_ = hostcommon::ArrowPlace{};
}

void FramePresenter::SetPointerOver(bool over) {
  if (over == pointerOver_) return;
  pointerOver_ = over;
  if (frame_.pointer.shown) arrowDue_ = true;
}

void FramePresenter::Detach() {
  pixels_ = nullptr;
  surface_ = nullptr;
  // Show returns early on a null framebuffer, so after a new Attach nothing is drawn until
  // SetFrame is called again.
  frame_.framebuffer = nullptr;
  arrow_ = hostcommon::ArrowPlace{};
}

void FramePresenter::SetFrame(const uint8_t* framebuffer, const machine::PointerSprite& pointer) {
  frame_.Set(framebuffer, pointer);
}

bool FramePresenter::Fetch(bool& whole) {
  bool intact = true;
  SDL_Surface* s = pixels_->Begin(intact);
  if (s == nullptr) {
    surface_ = nullptr;
    return false;
  }
  surface_ = s;
  // An 800x600 surface replaced by another of 800x600 still enters here through intact, since its
  // pixels are not the last picture.
  if (!intact || s->w != target_.width || s->h != target_.height || s->format->format != format_) {
    target_.width = s->w;
    target_.height = s->h;
    target_.bytesPerPixel = s->format->BytesPerPixel;
    target_.palette = MapPalette(s->format);
    format_ = s->format->format;
    geometry_ = hostcommon::Fit(s->w, s->h);
    whole = true;
  }
  return true;
}

bool FramePresenter::Lock() {
  if (surface_ == nullptr) return false;
  if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return false;
  // SDL keeps the pixel pointer valid only while a surface that needs locking is locked, so it is
  // read afresh for each frame.
  target_.pixels = static_cast<uint8_t*>(surface_->pixels);
  target_.pitch = surface_->pitch;
  return true;
}

void FramePresenter::Unlock() {
  if (surface_ != nullptr && SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
}

void FramePresenter::Show(std::span<const Box> changed) {
  if (pixels_ == nullptr || frame_.framebuffer == nullptr) return;
  bool full = frame_.whole;
  const bool fetched = Fetch(full);
  // Stored before Lock, so that a full redraw Fetch called for is still due if locking fails.
  frame_.whole = full;
  if (!fetched) {
    frame_.whole = true;
    return;
  }
  if (!Lock()) return;
  const bool arrow = frame_.pointer.shown && pointerOver_;
  rects_.clear();
  hostcommon::DrawFrame(frame_.framebuffer, changed, full, frame_.pointer, arrow, arrow_, target_, geometry_, rects_);
  arrowDue_ = false;
  updates_.clear();
  for (const hostcommon::Rect& r : rects_) updates_.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
  Unlock();
  const bool shown = pixels_->Show(full, exposed_, updates_);
  exposed_ = false;
  // Pixels that could not be shown (a surface replaced under us) are
  // fetched and drawn whole next time.
  frame_.whole = !shown;
}

}  // namespace sdlhost
