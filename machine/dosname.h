// The DOS name rules: how a typed file name becomes a device, a path on
// drive C: or an error, and how a path's components become 8.3 entries.
// Pure functions, no host calls.
#pragma once

#include <string>
#include <vector>

namespace machine::dosname {

// Names of the form XXXX:... that denote a device rather than a file.
enum class Device { kNone, kBadMode, kUnavailable, kSerial1, kSerial2 };

struct DosPath {
  int error = 0;  // the error number of a name that fails, otherwise 0
  Device device = Device::kNone;
  std::string options;  // what follows the colon of COM1: and COM2:
  // The path from drive C:'s root as built: upper-case, blanks kept, a dot
  // inserted before a ninth name character.
  std::vector<std::string> components;
  // Each component's 8.3 entry: at most 8 name and 3 extension characters,
  // trailing blanks of each dropped, the dot only before an extension.
  std::vector<std::string> entries;
  bool nulDevice = false;  // the last entry names the empty device NUL
};

DosPath ParseName(const std::string& typed);

// "PIC     .     " -> "PIC"; "MYPICTUR.E" -> "MYPICTUR.E"; "ABC.DEFG" -> "ABC.DEF".
std::string EntryOf(const std::string& component);

// The 8.3 entry a long file name from elsewhere is offered under: the part
// before its last dot and the part after it, each with blanks, dots, path
// separators, wildcards and forbidden characters dropped, upper-case, cut
// to 8 and 3 characters ("my picture.icon" -> "MYPICTUR.ICO"). Empty when
// nothing of the name part is left. The result is not checked further: it
// may name a device.
std::string ProposeEntry(const std::string& longName);

struct SerialOptions {
  int speed = 300;
  char parity = 'E';    // N, E, O, S or M
  int dataBits = 7;     // 5..8
  int stopTenths = 10;  // 10, 15 or 20: 1, 1.5 or 2 stop bits
};

// Reads "speed,parity,data,stop" (each optional, blanks around each ignored)
// over the defaults; false for options that cannot be read or do not fit
// together (1.5 stop bits go only with 5 data bits).
bool ParseSerialOptions(const std::string& text, SerialOptions& options);

}  // namespace machine::dosname
