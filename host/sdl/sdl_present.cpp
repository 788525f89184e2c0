#include "host/sdl/sdl_present.h"

#include "host/sdl/wayland_surface.h"
#include "machine/arrow.h"
#include "machine/display.h"

namespace sdlhost {
namespace {

using machine::Box;

constexpr Box kWholeScreen{0, 0, machine::kScreenWidth - 1, machine::kScreenHeight - 1};

}  // namespace

void FramePresenter::Attach(SDL_Window* window, WaylandSurface* wayland) {
  window_ = window;
  wayland_ = wayland;
  surface_.Forget();
  fullPending_ = true;
  arrowDrawn_ = false;
}

void FramePresenter::SetPointerOver(bool over) {
  if (over == pointerOver_) return;
  pointerOver_ = over;
  if (pointer_.shown) arrowDue_ = true;
}

void FramePresenter::Detach() {
  window_ = nullptr;
  wayland_ = nullptr;
  surface_.Forget();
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

void FramePresenter::AddUpdate(Box box) {
  hostcommon::Rect r;
  if (hostcommon::TargetRect(surface_.target(), surface_.geometry(), box, r))
    updates_.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
}

void FramePresenter::Show(std::span<const Box> changed) {
  if (window_ == nullptr || framebuffer_ == nullptr) return;
  bool full = fullPending_;
  const bool fetched = surface_.Fetch(window_, wayland_, full);
  fullPending_ = full;
  if (!fetched) {
    fullPending_ = true;
    return;
  }
  if (!surface_.Lock()) return;
  const hostcommon::Target& target = surface_.target();
  const hostcommon::Geometry& geometry = surface_.geometry();
  updates_.clear();
  const bool arrow = pointer_.shown && pointerOver_;
  if (full) {
    hostcommon::FillBorder(target, geometry);
    hostcommon::Scale(framebuffer_, {&kWholeScreen, 1}, target, geometry);
  } else {
    hostcommon::Scale(framebuffer_, changed, target, geometry);
    for (const Box& b : changed) AddUpdate(b);
    if (arrowDrawn_ && (!arrow || pointer_.x != arrowX_ || pointer_.y != arrowY_)) {
      // Where the arrow was, the frame shows again.
      const Box old = machine::arrow::Bounds(arrowX_, arrowY_);
      hostcommon::Scale(framebuffer_, {&old, 1}, target, geometry);
      AddUpdate(old);
    }
  }
  arrowDrawn_ = arrow;
  arrowDue_ = false;
  if (arrow) {
    arrowX_ = pointer_.x;
    arrowY_ = pointer_.y;
    hostcommon::DrawArrow(target, geometry, arrowX_, arrowY_);
    AddUpdate(machine::arrow::Bounds(arrowX_, arrowY_));
  }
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
    result = SDL_UpdateWindowSurface(window_);
  } else if (!updates_.empty()) {
    result = SDL_UpdateWindowSurfaceRects(window_, updates_.data(), static_cast<int>(updates_.size()));
  }
  exposed_ = false;
  // A surface replaced under us is fetched and drawn whole next time.
  fullPending_ = result != 0;
}

}  // namespace sdlhost
