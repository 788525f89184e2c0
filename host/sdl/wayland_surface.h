// Presenting on a Wayland desktop without GL: the window's picture is drawn
// into shared-memory buffers that are attached to the SDL window's own
// wl_surface, with damage for just the rectangles that changed. SDL keeps the
// window, its decorations and its input.
#pragma once

#include <SDL.h>

#include <memory>

namespace sdlhost {

class WaylandSurface {
 public:
  // The surface of a window on SDL's Wayland driver; null on any other driver,
  // or when the compositor offers no shared memory.
  static std::unique_ptr<WaylandSurface> Attach(SDL_Window* window);
  ~WaylandSurface();

  WaylandSurface(const WaylandSurface&) = delete;
  WaylandSurface& operator=(const WaylandSurface&) = delete;

  // A buffer of width x height pixels to draw into, one the compositor no
  // longer reads. When intact is set it holds the picture last committed;
  // otherwise (a new size, the first frame) all of it needs drawing. Null when
  // no buffer can be had; the frame is then drawn whole next time.
  SDL_Surface* Begin(int width, int height, bool& intact);
  // Shows the buffer Begin gave, with these window rectangles changed; no
  // rectangles: all of it. False when the display connection has failed.
  bool Commit(const SDL_Rect* rects, int count);
  // The window changed state (a configure, the focus, the pointer crossing
  // its edge): shows what its decorations drew for it. They are subsurfaces of
  // the window's surface whose changes wait for that surface's next commit, and
  // a program that has nothing new to draw makes none, so until then a press
  // can land on a stale frame's input region instead of the picture.
  void WindowChanged();
  // The display connection, for waiting on input.
  int Fd() const;

 private:
  struct State;
  explicit WaylandSurface(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace sdlhost
