// Placeholder until the file services land: every open fails.
#include "machine/files.h"

#include "machine/error.h"

namespace machine {
namespace {
std::string driveRoot = ".";
}

void OpenByteFile(const Text&, WhenMissing, std::source_location where) { RaiseError(kDeviceUnavailable, where); }
void ReadByteAt(int32_t, Text&, std::source_location where) { RaiseError(kBadFileNameOrNumber, where); }
void WriteByteAt(int32_t, const Text&, std::source_location where) { RaiseError(kBadFileNameOrNumber, where); }
void ReserveBytes(int32_t, std::source_location where) { RaiseError(kBadFileNameOrNumber, where); }
void CloseByteFile(std::source_location) {}

namespace files {
void SetDriveRoot(const std::string& hostDirectory) { driveRoot = hostDirectory; }
const std::string& DriveRoot() { return driveRoot; }
bool FileOpen() { return false; }
void CloseAll() {}
void Reset() {}
}  // namespace files
}  // namespace machine
