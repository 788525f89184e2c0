// Placeholder until the SDL window lands: no display.
#include "host/sdl/sdl_host.h"

namespace sdlhost {

struct SdlHost::Impl {};

SdlHost::SdlHost() : impl_(std::make_unique<Impl>()) {}
SdlHost::~SdlHost() = default;
bool SdlHost::PointerAvailable() { return false; }
bool SdlHost::OpenWindow() { return false; }
void SdlHost::CloseWindow() {}
void SdlHost::Present(const uint8_t*, bool, int, int, int, int, const machine::PointerSprite&) {}
void SdlHost::PollInput(std::vector<machine::InputEvent>&, int) {}
void SdlHost::Beep() {}

}  // namespace sdlhost
