/*
 * Asks Windows for the profile folder and for absolute directories, converting between UTF-8 and
 * UTF-16 and turning failures into errno values.
 */
#include <windows.h>
#include <shlobj.h>

#include <cerrno>

#include "app/command_line_paths.h"
#include "machine/win32/utf16.h"

namespace app::paths {

std::string HomeDirectory() {
  wchar_t* profile = nullptr;
  std::string home;
  if (SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile) == S_OK) home = machine::win32::Utf8(profile);
  // Freed whether or not the call succeeded; a null pointer is harmless here.
  CoTaskMemFree(profile);
  return home;
}

std::string AbsoluteDirectory(const std::string& directory, int& error) {
  const std::wstring wide = machine::win32::Wide(directory);
  error = 0;
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD why = GetLastError();
    error = why == ERROR_ACCESS_DENIED ? EACCES : why == ERROR_INVALID_NAME ? EINVAL : ENOENT;
    return "";
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = ENOTDIR;
    return "";
  }
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring absolute(size, L'\0');
  const DWORD length = size != 0 ? GetFullPathNameW(wide.c_str(), size, absolute.data(), nullptr) : 0;
  // size counts the terminating null but length does not: C:\pix gives size 7, then length 6. A
  // length of size or more means the buffer was too small.
  if (length == 0 || length >= size) {
    error = ENOENT;
    return "";
  }
  absolute.resize(length);
  return machine::win32::Utf8(absolute);
}

}  // namespace app::paths
