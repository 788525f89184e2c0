// The page's drive lives in the browser's storage, which stores a file
// whole when it is flushed: there every SAVE writes in place.
#include "machine/posix/replacement.h"

#include <cerrno>

namespace replacement {

int Begin(const std::string&, const struct stat*, NewFile& file) {
  file = NewFile{};
  return kInPlace;
}
int CopyTail(int, off_t, NewFile&, void (*)()) { return EBADF; }
off_t DataBytes(int, off_t) { return 0; }
int Commit(NewFile&) { return EBADF; }
void Abandon(NewFile& file) { file = NewFile{}; }

}  // namespace replacement
