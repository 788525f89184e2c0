// What opening a closed standard descriptor asks of the system. One
// implementation for POSIX, one for Windows.
#pragma once

namespace app::streams {

// Opens the null device on standard descriptor fd (0, 1 or 2) when it is
// closed; true when it was.
bool ReopenIfClosed(int fd);

}  // namespace app::streams
