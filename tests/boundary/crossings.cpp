// Editor code, one case a section (chosen with -DCROSSING_<case>): the
// control keeps to the machine's services and compiles; every other case
// crosses one of the editor's boundaries and must be refused. A probe that
// reaches a header uses what it found through a using-declaration made
// before editor/forbidden.h, so that only the include itself can refuse it.
#if defined(CROSSING_control)
#include <cstdlib>

#include "editor/editor.h"
#include "machine/display.h"
#include "editor/forbidden.h"

namespace editor {
void ShowDistance(int a, int b) { machine::PrintText(Text(static_cast<size_t>(std::abs(a - b)), '*')); }
}  // namespace editor

// Headers of this tree outside the editor's reach, however the path is spelt.
#elif defined(CROSSING_host_header)
#include "host/sdl/sdl_host.h"
#include "editor/editor.h"
#include "editor/forbidden.h"

#elif defined(CROSSING_relative_path)
#include "../../host/common/bell_tone.h"
#include "editor/editor.h"
namespace editor {
using hostcommon::BellTone;
}
#include "editor/forbidden.h"

namespace editor {
void RingOwnBell() { (void)BellTone(); }
}  // namespace editor

#elif defined(CROSSING_through_a_root)
#include "editor/../host/sdl/sdl_host.h"
#include "editor/editor.h"
namespace editor {
using Window = sdlhost::SdlHost;
}
#include "editor/forbidden.h"

namespace editor {
void OpenOwnWindow() { Window window; }
}  // namespace editor

#elif defined(CROSSING_posix_folder)
#include "machine/posix/replacement.h"
#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {
void ReplaceByHand() { replacement::NewFile file; }
}  // namespace editor

#elif defined(CROSSING_posix_folder_relative)
#include "../../machine/posix/dos_errors.h"
#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {
int OwnMessage() { return machine::posix::OpenError(2); }
}  // namespace editor

#elif defined(CROSSING_win32_folder)
#include "machine/win32/win32_errors.h"
#include "editor/editor.h"
#include "editor/forbidden.h"

// Window systems' headers, which sit on the system's include path where no
// include root can hide them.
#elif defined(CROSSING_sdl_header)
#include <SDL2/SDL.h>

#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {
void OpenOwnWindow() { SDL_CreateWindow("Pixloom", 0, 0, 640, 480, 0); }
}  // namespace editor

// The C and C++ libraries' files, console, process and environment.
#elif defined(CROSSING_file_stream)
#include <fstream>

#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {
void WriteAside() {
  std::ofstream out("PIC");
  out << 'x';
}
}  // namespace editor

#elif defined(CROSSING_c_file)
#include <cstdio>

#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {
void WriteAside() { std::fclose(std::fopen("PIC", "wb")); }
}  // namespace editor

#elif defined(CROSSING_console_stream)
#include <iostream>

#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {
void Tell() { std::cout << "saved\n"; }
}  // namespace editor

#elif defined(CROSSING_file_system)
#include <filesystem>

#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {
bool Exists() { return std::filesystem::exists("PIC"); }
}  // namespace editor

#elif defined(CROSSING_posix_io)
#include <fcntl.h>
#include <unistd.h>

#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {
void WriteAside() { ::write(::open("PIC", O_WRONLY), "x", 1); }
}  // namespace editor

#elif defined(CROSSING_quick_exit)
#include <cstdlib>

#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {
void LeaveAtOnce() { std::quick_exit(0); }
}  // namespace editor

#elif defined(CROSSING_environment)
#include <cstdlib>

#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {
bool Remote() { return std::getenv("DISPLAY") != nullptr; }
}  // namespace editor

// A host's namespace, whichever header brought it in.
#elif defined(CROSSING_host_namespace)
#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {
void RingOwnBell() { (void)hostcommon::BellTone(); }
}  // namespace editor

#else
#error "crossings.cpp: no CROSSING_<case> chosen"
#endif
