// What the command line asks of the system: the user's home folder and the
// absolute form of a directory. One implementation for POSIX, one for Windows.
#pragma once

#include <string>

namespace app::paths {

// The home directory (the profile folder on Windows), or "" when none is known.
std::string HomeDirectory();
// The absolute path of directory, which must be one; otherwise "" and error
// set to the errno value that says why.
std::string AbsoluteDirectory(const std::string& directory, int& error);

}  // namespace app::paths
