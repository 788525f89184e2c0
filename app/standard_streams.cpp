#include "app/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace app {
namespace {

bool outputClosedAtStart = false;

}  // namespace

void OpenClosedStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 1) outputClosedAtStart = true;
    // The lowest free number is fd itself, the lower ones being open now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

int PrintAnswer(const char* program, const char* text) {
  int error = outputClosedAtStart ? EBADF : 0;
  if (error == 0 && (std::fputs(text, stdout) == EOF || std::fflush(stdout) != 0)) error = errno != 0 ? errno : EIO;
  if (error == 0) return 0;
  std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(error));
  return 1;
}

}  // namespace app
