/*
 * Draws what changed into the window's surface, then has SDL or the Wayland buffers show those
 * rectangles. Window events only set flags for what is owed (a whole redraw, an expose, the
 * arrow), and Show settles them. As the last frame is kept, Show can be called with no changed
 * boxes to do just that.
 */
#include "host/sdl/sdl_present.h"

#include "host/sdl/wayland_surface.h"

namespace sdlhost {

using machine::Box;

void FramePresenter::Attach(SDL_Window* window, WaylandSurface* wayland) {
  window_ = window;
  wayland_ = wayland;
  surface_.Forget();
  frame_.whole = true;
  arrow_ = hostcommon::ArrowPlace{};
}

void FramePresenter::SetPointerOver(bool over) {
  if (over == pointerOver_) return;
  pointerOver_ = over;
  // A hidden driver pointer has no arrow to put on or take off, so nothing is owed.
  if (frame_.pointer.shown) arrowDue_ = true;
}

void FramePresenter::Detach() {
  window_ = nullptr;
  wayland_ = nullptr;
  surface_.Forget();
  // Makes Show do nothing after a new Attach until SetFrame gives it a frame again.
  frame_.framebuffer = nullptr;
  arrow_ = hostcommon::ArrowPlace{};
}

void FramePresenter::SetFrame(const uint8_t* framebuffer, const machine::PointerSprite& pointer) {
  frame_.Set(framebuffer, pointer);
}

void FramePresenter::Show(std::span<const Box> changed) {
  if (window_ == nullptr || frame_.framebuffer == nullptr) return;
  bool full = frame_.whole;
  const bool fetched = surface_.Fetch(window_, wayland_, full);
  // Written back before Lock, so a whole redraw still owed survives the early return below.
  frame_.whole = full;
  if (!fetched) {
    frame_.whole = true;
    return;
  }
  if (!surface_.Lock()) return;
  const hostcommon::Target& target = surface_.target();
  const hostcommon::Geometry& geometry = surface_.geometry();
  const bool arrow = frame_.pointer.shown && pointerOver_;
  rects_.clear();
  hostcommon::DrawFrame(frame_.framebuffer, changed, full, frame_.pointer, arrow, arrow_, target, geometry, rects_);
  arrowDue_ = false;
  updates_.clear();
  for (const hostcommon::Rect& r : rects_) updates_.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
  surface_.Unlock();
  int result = 0;
  if (wayland_ != nullptr) {
    // The compositor keeps what it was given: an expose needs nothing new.
    if (full) {
      result = wayland_->Commit(nullptr, 0) ? 0 : -1;
    } else if (!updates_.empty()) {
      result = wayland_->Commit(updates_.data(), static_cast<int>(updates_.size())) ? 0 : -1;
    }
  } else if (full || exposed_) {
    // An expose updates the whole window even if only a few rectangles were drawn.
    result = SDL_UpdateWindowSurface(window_);
  } else if (!updates_.empty()) {
    result = SDL_UpdateWindowSurfaceRects(window_, updates_.data(), static_cast<int>(updates_.size()));
  }
  exposed_ = false;
  // A surface replaced under us is fetched and drawn whole next time.
  frame_.whole = result != 0;
}

}  // namespace sdlhost
