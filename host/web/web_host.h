// The page's host: a <canvas> that shows the framebuffer, the pointer, key
// and touch events of the page, and a Web Audio bell. The blocking editor
// loop runs unchanged: only this host's waits give the browser its turn.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "host/common/draw_frame.h"
#include "machine/host.h"

namespace webhost {

class WebHost : public machine::Host {
 public:
  bool PointerAvailable() override { return true; }
  bool OpenWindow() override;
  void CloseWindow() override;
  void Present(const uint8_t* framebuffer, std::span<const machine::Box> changed,
               const machine::PointerSprite& pointer) override;
  void PollInput(std::vector<machine::InputEvent>& out, int timeoutMs, const machine::WakeOn& wake) override;
  void Beep() override;
  void Pause(int ms) override;
  // The page is its own display: it goes only with the program.
  std::string DisplayName() const override { return "(the page)"; }

  // The page has no terminal: the 80 x 25 text screen of what the run wrote
  // to standard output and standard error, drawn on the canvas.
  void ShowTextScreen();
  // Waits for the page's "Start again" button.
  void WaitStartAgain();

 private:
  using Box = machine::Box;
  void Draw(std::span<const Box> changed);
  void RefreshArrow();
  void TakeArrived(std::vector<machine::InputEvent>& out);

  std::vector<uint32_t> pixels_;  // RGBA as the canvas takes it
  std::vector<int32_t> boxes_;    // x, y, width, height of each to put on the canvas
  std::vector<hostcommon::Rect> updates_;
  hostcommon::FrameToShow frame_;
  hostcommon::ArrowPlace arrow_;
  bool open_ = false;
  bool pointerOver_ = false;  // the browser's pointer is over the canvas (a touch always is)
  bool arrowStale_ = false;   // the pointer came or went since the arrow was placed
  bool motionArrived_ = false;
  bool keysWanted_ = false;
  std::array<int32_t, 8 * 64> arrived_{};
};

}  // namespace webhost
