#include "host/sdl/window_icon.h"

#include <SDL.h>

#include <cstdint>

#include "icon_format/icon_format.h"
#include "machine/palette.h"

namespace sdlhost {
namespace {

// The icon file drawn in Pixloom (data/PIXLOOM), byte for byte.
constexpr uint8_t kIconBytes[] = {
#include "window_icon.inc"
};
static_assert(sizeof kIconBytes >= iconfile::kByteCount, "the icon file holds a whole picture");

// Four screen pixels a cell, on a transparent square as the installed icons.
constexpr int kScale = 4;
constexpr int kSize = iconfile::kWidth * kScale;
constexpr int kTop = (kSize - iconfile::kHeight * kScale) / 2;

}  // namespace

void SetWindowIcon(SDL_Window* window) {
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
  if (icon == nullptr) return;  // the window just goes without
  SDL_FillRect(icon, nullptr, 0);
  for (int y = 0; y < iconfile::kHeight * kScale; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(icon->pixels) + (kTop + y) * icon->pitch);
    for (int x = 0; x < kSize; ++x) {
      const int colour = iconfile::ColourOfByte(kIconBytes[(y / kScale) * iconfile::kWidth + x / kScale]) & 0x0F;
      const machine::Rgb& rgb = machine::kPalette[colour];
      row[x] = 0xFF000000u | uint32_t{rgb.r} << 16 | uint32_t{rgb.g} << 8 | rgb.b;
    }
  }
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

}  // namespace sdlhost
