/*
 * Fills closed standard descriptors and remembers whether output was one, because the null device
 * would accept an answer that nobody sees.
 */
#include "app/standard_streams.h"

#include "app/standard_stream_reopen.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace app {
namespace {

bool outputClosedAtStart = false;

}  // namespace

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (streams::ReopenIfClosed(fd) && fd == 1) outputClosedAtStart = true;
  }
}

int PrintAnswer(const char* program, const char* text) {
  int error = outputClosedAtStart ? EBADF : 0;
  // stdout may be buffered, so a write error can first show at fflush.
  if (error == 0 && (std::fputs(text, stdout) == EOF || std::fflush(stdout) != 0)) error = errno != 0 ? errno : EIO;
  if (error == 0) return 0;
  std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(error));
  return 1;
}

}  // namespace app
