#include <io.h>

#include <cstdio>

#include "app/standard_stream_reopen.h"

namespace app::streams {

// A program given no stream (a GUI program started from Explorer, or from a
// terminal it could not attach to) has no handle behind the descriptor.
bool ReopenIfClosed(int fd) {
  if (_get_osfhandle(fd) >= 0) return false;
  std::FILE* const streams[] = {stdin, stdout, stderr};
  // From now on the stream reads nothing and takes everything.
  std::freopen("NUL", fd == 0 ? "rb" : "wb", streams[fd]);
  return true;
}

}  // namespace app::streams
