// Included last by every editor source: the editor reaches the machine only
// through machine/ services, so the C library's and the C++ library's own
// files, streams, console, process and environment calls must not compile
// here, nor anything of a host or of a window system. The editor's include
// root holds no host header at all; what a file included before this one
// is caught here, and any later use of a poisoned name fails where it is.
#pragma once

// Window systems and the browser: their headers, included before this one.
#if defined(SDL_h_) || defined(_WINDOWS_) || defined(EMSCRIPTEN_KEEPALIVE)
#error "editor code includes a window system's header: only machine/ services are the editor's"
#endif
// File streams (the C++ libraries of GCC and clang), included before.
#if defined(_GLIBCXX_FSTREAM) || defined(_LIBCPP_FSTREAM)
#error "editor code includes <fstream>: files are the machine's file services"
#endif

// Some C libraries (MinGW's) spell popen as a macro, which cannot be poisoned.
#ifdef popen
#undef popen
#endif

// C files and console.
#pragma GCC poison fopen freopen fclose fread fwrite fprintf printf puts putchar getchar
// C++ streams and the file system.
#pragma GCC poison ofstream ifstream fstream filebuf basic_ofstream basic_ifstream basic_fstream basic_filebuf
#pragma GCC poison cout cerr clog cin filesystem
// The process and its environment: the run ends through the machine.
#pragma GCC poison exit quick_exit _Exit _exit abort atexit at_quick_exit terminate
#pragma GCC poison getenv setenv putenv system popen fork
#pragma GCC poison open read write
// The hosts, whichever header brought them in.
#pragma GCC poison sdlhost headless webhost win32host hostcommon SDL_Init
