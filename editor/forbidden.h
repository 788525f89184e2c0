// Included last by every editor source: the editor reaches the machine only
// through machine/ services, so the C library's and the C++ library's own
// files, streams, console, process and environment calls must not compile
// here, nor anything of a host or of a window system. A header of a host
// cannot even be included: the editor's compile refuses any header of this
// tree outside editor/, machine/ (not its platform folders) and icon_format/
// (cmake/include-boundary.sh). What lies on the system's include path is
// caught here when a file included before this one brought it in, and any
// later use of a poisoned name fails where it is.
#pragma once

// Window systems and the browser: their headers, included before this one.
#if defined(SDL_h_) || defined(_WINDOWS_) || defined(EMSCRIPTEN_KEEPALIVE)
#error "editor code includes a window system's header: the screen, the pointer and the keys are machine/ services"
#endif
// File streams (the C++ libraries of GCC and clang), included before.
#if defined(_GLIBCXX_FSTREAM) || defined(_LIBCPP_FSTREAM)
#error "editor code includes <fstream>: files are the machine's file services (machine/files.h)"
#endif

// Some C libraries (MinGW's) spell popen as a macro, which cannot be poisoned.
#ifdef popen
#undef popen
#endif

// Each group names what the editor uses instead.

// C files and console. Files: machine::OpenByteFile, ReadByteAt,
// WriteByteAt, CloseByteFile (machine/files.h); text on the screen:
// machine::PrintText (machine/display.h).
#pragma GCC poison fopen freopen fclose fread fwrite fprintf printf puts putchar getchar
// C++ streams and the file system. Files as above; names are opened by their
// DOS name, which machine::OpenByteFile resolves under drive C:.
#pragma GCC poison ofstream ifstream fstream filebuf basic_ofstream basic_ifstream basic_fstream basic_filebuf
#pragma GCC poison cout cerr clog cin filesystem
// The process: the run ends through machine::EndRun (machine/run.h), which
// closes the files and restores the starting mode first; a failure is a
// machine::Failure thrown (machine/error.h).
#pragma GCC poison exit quick_exit _Exit _exit abort atexit at_quick_exit terminate
// Its environment: what the editor may know of the world comes from the
// machine's services (drive C: through the file services, keys through
// machine::PollKey).
#pragma GCC poison getenv setenv putenv system popen fork
// The system's descriptors: the file services above.
#pragma GCC poison open read write
// The hosts, whichever header brought them in: the editor never sees one;
// the screen, the pointer and the keyboard are machine/display.h,
// machine/mouse.h and machine/keyboard.h.
#pragma GCC poison sdlhost headless webhost win32host hostcommon SDL_Init
