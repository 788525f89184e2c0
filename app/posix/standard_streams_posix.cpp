#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/standard_stream_reopen.h"

namespace app::streams {

bool ReopenIfClosed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  // The lowest free number is fd itself, the lower ones being open now.
  const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
  if (opened >= 0 && opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
  return true;
}

}  // namespace app::streams
