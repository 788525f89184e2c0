/*
 * Turns a failing machine operation into a thrown Failure that carries an error number and a hash
 * of the call site, and supplies the message text for such numbers.
 */
#include "machine/error.h"

#include <string_view>

namespace machine {

const char* ErrorMessage(int number) {
  switch (number) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kDeviceTimeout: return "Device timeout";
    case kDeviceFault: return "Device fault";
    case kBadFileNameOrNumber: return "Bad file name or number";
    case kFileNotFound: return "File not found";
    case kBadFileMode: return "Bad file mode";
    case kDeviceIOError: return "Device I/O error";
    case kDiskFull: return "Disk full";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kDeviceUnavailable: return "Device unavailable";
    case kCommBufferOverflow: return "Communication-buffer overflow";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kDiskMediaError: return "Disk-media error";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
    // Numbers without a case, 0 included, end here, so the result is never null.
    default: return "Unprintable error";
  }
}

uint32_t AddressOf(const SourceLocation& where) {
  // FNV-1a over the file's base name and the line: stable from build to build
  // and from machine to machine, and different for different call sites.
  std::string_view file = where.file_name();
  // Drops the directories, which would otherwise make the value depend on where the sources were
  // built.
  if (auto slash = file.find_last_of('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  uint32_t hash = 2166136261u;
  // The product wraps modulo 2^32, as unsigned arithmetic defines.
  auto mix = [&hash](unsigned char c) { hash = (hash ^ c) * 16777619u; };
  for (char c : file) mix(static_cast<unsigned char>(c));
  for (uint_least32_t line = where.line(); line != 0; line /= 10) mix(static_cast<unsigned char>('0' + line % 10));
  return hash;
}

// Callers that pass on their own where make the address name the outer call; state must be tidied
// before, as FailClosing does.
void RaiseError(int number, SourceLocation where) { throw Failure{number, AddressOf(where)}; }

}  // namespace machine
