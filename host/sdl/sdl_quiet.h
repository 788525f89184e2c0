// Keeps the libraries under the desktop host from talking on standard error,
// and says in one line why no window can be opened.
#pragma once

namespace sdlhost {

// SDL's own log, and libwayland's (which complains about XDG_RUNTIME_DIR when
// there is no Wayland session): before the video subsystem starts.
void QuietVideoLibraries();
// ALSA's error messages (a machine without a sound card prints several at
// the first tone): before the audio subsystem starts.
void QuietAudioLibraries();
// One line on standard error: why there is no display to open a window on.
// driver is the (stand-in) video driver SDL started, or nullptr when none did.
void ReportNoDisplay(const char* driver);

}  // namespace sdlhost
