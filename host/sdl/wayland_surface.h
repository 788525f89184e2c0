// Presenting on a Wayland desktop without GL: the window's picture is drawn
// into shared-memory buffers at the output's scale, shown on surfaces of our
// own over the SDL window's (two, side by side, so that what a compositor
// repaints stays near what changed), with damage for just the rectangles
// that changed. SDL keeps the window, its decorations and its input.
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

  // A buffer for a window of width x height (in the window's units, as SDL
  // gives its size) to draw into, one the compositor no longer reads: of
  // Scale() times that in device pixels. When intact is set it holds the
  // picture last committed; otherwise (a new size or scale, the first frame)
  // all of it needs drawing. Null when no buffer can be had; the frame is
  // then drawn whole once one can (CanBegin).
  SDL_Surface* Begin(int width, int height, bool& intact);
  // Whether Begin would give a buffer now, without waiting for the
  // compositor to give one back.
  bool CanBegin(int width, int height);
  // Device pixels to a window unit: the scale of the output the window is on.
  int Scale() const;
  // Whether the scale has changed since the last call.
  bool TakeScaleChanged();
  // Takes in what the compositor has sent for the picture (buffers given
  // back, the outputs it is on) without waiting; false when the display
  // connection has failed.
  bool Dispatch();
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
