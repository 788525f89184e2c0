// The desktop host: an SDL2 window that shows the framebuffer scaled by whole
// numbers, the pointer and keyboard events of that window, and the bell.
// Only this host's source includes SDL.
#pragma once

#include <memory>

#include "machine/host.h"

namespace sdlhost {

class SdlHost : public machine::Host {
 public:
  SdlHost();
  ~SdlHost() override;

  bool PointerAvailable() override;
  bool OpenWindow() override;
  void CloseWindow() override;
  void Present(const uint8_t* framebuffer, std::span<const machine::Box> changed,
               const machine::PointerSprite& pointer) override;
  void PollInput(std::vector<machine::InputEvent>& out, int timeoutMs, const machine::WakeOn& wake) override;
  void Beep() override;
  std::string DisplayName() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sdlhost
