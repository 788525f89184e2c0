// What the browser's C library declares but does not have. The file
// services take a refusal to reserve room as "write unreserved".
#include <fcntl.h>

#include <cerrno>

extern "C" int fallocate(int, int, off_t, off_t) {
  errno = EOPNOTSUPP;
  return -1;
}
