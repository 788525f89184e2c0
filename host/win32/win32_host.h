// The Windows host: a native window that shows the framebuffer scaled by
// whole numbers, its mouse and key messages, and the bell through waveOut.
// Nothing outside host/win32 sees a window or sound call.
#pragma once

#include <memory>

#include "machine/host.h"

namespace win32host {

class Win32Host : public machine::Host {
 public:
  Win32Host();
  ~Win32Host() override;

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

}  // namespace win32host
