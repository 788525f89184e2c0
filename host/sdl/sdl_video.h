// Starting SDL's video: the hints Pixloom wants, and whether the driver SDL
// found is a display or one of the stand-ins it falls back to without one.
#pragma once

#include <string_view>

namespace sdlhost {

// Starts the video subsystem; false (with one line on standard error) when
// there is no display: SDL could not start, or started a stand-in.
bool StartVideo();

// Whether a video driver is one SDL falls back to when no display can be
// reached (offscreen, dummy, evdev), in any letter case.
bool StandInDriver(std::string_view name);

}  // namespace sdlhost
