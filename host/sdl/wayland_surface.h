// Presenting on a Wayland desktop without GL: the window's picture is drawn
// into shared-memory buffers shown on a surface of our own over the SDL
// window's, with damage for just the rectangles that changed. SDL keeps the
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
  // its edge): commits SDL's surface, which frames do not, so that the state
  // SDL acknowledged takes effect and what the decorations drew for it shows.
  // They are subsurfaces of SDL's surface whose changes wait for its commit:
  // until then a press could land on a stale frame's input region instead of
  // the picture.
  void WindowChanged();
  // The display connection, for waiting on input.
  int Fd() const;

 private:
  struct State;
  explicit WaylandSurface(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace sdlhost
