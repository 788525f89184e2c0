/*
 * Finds the home folder and resolves directories through POSIX calls, reporting failures as errno
 * values.
 */
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/command_line_paths.h"

namespace app::paths {

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, so the real user's password entry decides.
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string AbsoluteDirectory(const std::string& directory, int& error) {
  struct stat status {};
  error = 0;
  if (stat(directory.c_str(), &status) != 0) {
    error = errno;
  } else if (!S_ISDIR(status.st_mode)) {
    error = ENOTDIR;
  }
  // realpath allocates this buffer, so it is copied into result and then freed.
  char* absolute = error == 0 ? realpath(directory.c_str(), nullptr) : nullptr;
  if (error == 0 && absolute == nullptr) error = errno != 0 ? errno : ENOENT;
  if (error != 0) return "";
  std::string result = absolute;
  std::free(absolute);
  return result;
}

}  // namespace app::paths
