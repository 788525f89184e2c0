// Machine failures. Every failing machine operation raises one; unless a
// caller deliberately catches it, it ends the run with the fatal error report.
#pragma once

#include <cstdint>

#include "machine/source_location.h"

namespace machine {

enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kDeviceTimeout = 24,
  kDeviceFault = 25,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kDeviceIOError = 57,
  kDiskFull = 61,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kCommBufferOverflow = 69,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

struct Failure {
  int number;
  uint32_t address;  // the place of the failing call, shown as XXXX:XXXX
};

// The message of an error number, such as "Illegal function call".
const char* ErrorMessage(int number);

// A stable value naming a call site: the same source line gives the same value.
uint32_t AddressOf(const SourceLocation& where);

[[noreturn]] void RaiseError(int number, SourceLocation where = SourceLocation::current());

}  // namespace machine
