// Included last by every editor source: the editor reaches the machine only
// through machine/ services, so the C library's own files, console, process
// and environment calls must not compile here.
#pragma once

// Some C libraries (MinGW's) spell popen as a macro, which cannot be poisoned.
#ifdef popen
#undef popen
#endif
#pragma GCC poison fopen freopen fclose fread fwrite fprintf printf puts putchar getchar
#pragma GCC poison exit abort getenv system popen open read write SDL_Init
