#include "machine/dosname.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "machine/error.h"

namespace machine::dosname {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), Upper);
  return upper;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Control characters, codes from 127 up, and " + , : ; < = > [ ] |.
bool IsForbidden(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code < 32 || code >= 127 || std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

Device DeviceOf(const std::string& name) {
  if (name.size() < 5 || name[4] != ':') return Device::kNone;
  const std::string word = UpperCase(std::string_view(name).substr(0, 4));
  for (const char* mode : {"KYBD", "SCRN", "CONS", "LPT1", "LPT2", "LPT3"}) {
    if (word == mode) return Device::kBadMode;
  }
  if (word == "PIPE") return Device::kUnavailable;
  if (word == "COM1") return Device::kSerial1;
  if (word == "COM2") return Device::kSerial2;
  return Device::kNone;
}

// One component other than "." and "..": the first dot starts the
// extension, a second one fails, and a ninth name character gets a dot in
// front of it. Returns false for a second dot.
bool BuildComponent(std::string_view raw, std::string& built) {
  bool inExtension = false;
  int nameLength = 0;
  for (char c : raw) {
    if (c == '.') {
      if (inExtension) return false;
      inExtension = true;
    } else if (!inExtension && nameLength == 8) {
      built += '.';
      inExtension = true;
    } else if (!inExtension) {
      ++nameLength;
    }
    built += c;
  }
  return true;
}

// Splits the path after the drive into components, with "." dropped and
// ".." taking the one before it away. Empty components (two separators in a
// row, a separator at the end) are dropped. Returns an error number or 0.
int BuildComponents(std::string_view rest, std::vector<std::string>& components) {
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view raw = rest.substr(start, end - start);
    start = end + 1;
    if (raw.empty() || raw == ".") continue;
    if (raw.starts_with("..")) {
      // Three dots, or anything else right after "..", and ".." at the root.
      if (raw.size() > 2 || components.empty()) return kBadFileName;
      components.pop_back();
      continue;
    }
    std::string built;
    if (!BuildComponent(raw, built)) return kBadFileName;
    components.push_back(built);
  }
  return 0;
}

std::string TrimEnd(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

DosPath Failing(int number) {
  DosPath path;
  path.error = number;
  return path;
}

bool IsNul(const std::string& entry) { return entry == "NUL" || entry.starts_with("NUL."); }

}  // namespace

std::string EntryOf(const std::string& component) {
  const size_t dot = component.find('.');
  const std::string name = TrimEnd(std::string_view(component).substr(0, std::min<size_t>(dot, 8)));
  if (dot == std::string::npos) return name;
  const std::string extension = TrimEnd(std::string_view(component).substr(dot + 1, 3));
  return extension.empty() ? name : name + "." + extension;
}

std::string ProposeEntry(const std::string& longName) {
  auto kept = [](std::string_view part, size_t limit) {
    std::string out;
    for (char c : part) {
      if (out.size() == limit) break;
      if (c == ' ' || c == '.' || IsSeparator(c) || c == '*' || c == '?' || IsForbidden(c)) continue;
      out += Upper(c);
    }
    return out;
  };
  // A leading dot (".profile") starts no extension.
  const size_t dot = longName.rfind('.');
  const bool split = dot != std::string::npos && dot > 0;
  const std::string name = kept(std::string_view(longName).substr(0, split ? dot : std::string::npos), 8);
  const std::string extension = split ? kept(std::string_view(longName).substr(dot + 1), 3) : "";
  if (name.empty()) return "";
  return extension.empty() ? name : name + "." + extension;
}

DosPath ParseName(const std::string& typed) {
  DosPath path;
  if (typed.empty()) return Failing(kBadFileNameOrNumber);
  path.device = DeviceOf(typed);
  if (path.device != Device::kNone) {
    path.options = typed.substr(5);
    return path;
  }

  // Drive C: is the only unit, and its current directory is the root.
  char drive = 'C';
  std::string_view rest = typed;
  if (typed.size() >= 2 && typed[1] == ':') {
    drive = Upper(typed[0]);
    rest.remove_prefix(2);
  }
  const bool rooted = !rest.empty() && IsSeparator(rest[0]);
  if (drive != 'C' && !rooted) return Failing(kDeviceUnavailable);

  if (std::any_of(rest.begin(), rest.end(), IsForbidden)) return Failing(kBadFileName);
  if (const int error = BuildComponents(UpperCase(rest), path.components); error != 0) return Failing(error);
  if (rest.find_first_of("*?") != std::string_view::npos) return Failing(kBadFileName);
  if (drive != 'C') return Failing(kDeviceUnavailable);

  for (const std::string& component : path.components) {
    path.entries.push_back(EntryOf(component));
    // A name part of blanks only (Enter at an empty prompt) or nothing
    // before the dot names no file.
    if (path.entries.back().empty() || path.entries.back()[0] == '.') return Failing(kBadFileName);
  }
  path.nulDevice = !path.entries.empty() && IsNul(path.entries.back());
  return path;
}

namespace {

bool ReadNumber(const std::string& text, int& value) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::atoi(text.c_str());
  return true;
}

bool ReadOption(int index, const std::string& text, SerialOptions& options) {
  if (text.empty()) return true;
  switch (index) {
    case 0: {
      static constexpr std::array<int, 14> kSpeeds{75,   110,  150,  300,   600,   1200,  1800,
                                                   2400, 4800, 9600, 19200, 38400, 57600, 115200};
      return ReadNumber(text, options.speed) &&
             std::find(kSpeeds.begin(), kSpeeds.end(), options.speed) != kSpeeds.end();
    }
    case 1:
      options.parity = Upper(text[0]);
      return text.size() == 1 && std::string_view("NEOSM").find(options.parity) != std::string_view::npos;
    case 2: return ReadNumber(text, options.dataBits) && options.dataBits >= 5 && options.dataBits <= 8;
    case 3:
      if (text == "1.5") {
        options.stopTenths = 15;
        return true;
      }
      options.stopTenths = text == "1" ? 10 : text == "2" ? 20 : 0;
      return options.stopTenths != 0;
    default: return false;
  }
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : TrimEnd(std::string_view(text).substr(first));
}

}  // namespace

bool ParseSerialOptions(const std::string& text, SerialOptions& options) {
  int index = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    if (!ReadOption(index++, Trim(text.substr(start, comma - start)), options)) return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The UART gives 1.5 stop bits only with 5-bit characters.
  return options.stopTenths != 15 || options.dataBits == 5;
}

}  // namespace machine::dosname
