// Names of files the page imports onto drive C:, by the same rules as a
// name typed at LOAD or SAVE.
#include <emscripten.h>

#include <string>

#include "machine/dosname.h"

// The 8.3 entry at drive C:'s root that a file name becomes, or an empty
// text when it names a device, a directory path or nothing at all. The text
// lasts until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pixloom_drive_entry(const char* name) {
  static std::string entry;
  const machine::dosname::DosPath path = machine::dosname::ParseName(name);
  entry.clear();
  if (path.error == 0 && path.device == machine::dosname::Device::kNone && !path.nulDevice && path.entries.size() == 1)
    entry = path.entries.front();
  return entry.c_str();
}

// The 8.3 name offered for a long one ("my picture.ico" -> "MYPICTUR.ICO"),
// for the user to take or change. The text lasts until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pixloom_offered_entry(const char* name) {
  static std::string entry;
  entry = machine::dosname::ProposeEntry(name);
  return entry.c_str();
}
