// How typed names become devices, paths from drive C:'s root and 8.3
// entries, and how serial options are read.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "machine/dosname.h"
#include "machine/error.h"

namespace {

using machine::dosname::Device;
using machine::dosname::DosPath;
using machine::dosname::ParseName;

// "error 64", "COM1 <options>", "NUL SUB/NUL", or the entries joined by "/".
std::string Outcome(const DosPath& path) {
  // The error is looked at first, so a refused name shows neither its device nor its entries.
  if (path.error != 0) return "error " + std::to_string(path.error);
  switch (path.device) {
    case Device::kBadMode: return "device of bad mode";
    case Device::kUnavailable: return "unavailable device";
    case Device::kSerial1: return "COM1 " + path.options;
    case Device::kSerial2: return "COM2 " + path.options;
    // No device leaves the switch, and the entries are joined below.
    case Device::kNone: break;
  }
  std::string joined;
  // The root has no entries and gives an empty string, which is what "c:" and "\" expect.
  for (const std::string& entry : path.entries) joined += (joined.empty() ? "" : "/") + entry;
  // NUL is a flag beside the entries, not a Device value, so its directory still shows: "sub\nul"
  // becomes "NUL SUB/NUL".
  return path.nulDevice ? "NUL " + joined : joined;
}

// Fills the text with blanks to 45 characters, as a name from an input field arrives; "pic" gets
// 42. The text must not be longer than 45, because the unsigned subtraction would wrap and the
// string constructor would throw.
std::string Padded(const std::string& text) { return text + std::string(45 - text.size(), ' '); }
std::string Error(int number) { return "error " + std::to_string(number); }

struct NameCase {
  std::string typed;
  std::string outcome;
};

TEST(DosNames, TypedNamesBecomeEntriesOrErrors) {
  // Blanks at the end of a name or extension vanish from the entry, while one inside stays, as in
  // "MY PIC". An empty name and a blank field give different errors. A bad character outranks a
  // missing drive, so "d:\a*b" is a bad name though "d:pic" is an unavailable device. Without its
  // colon "lpt1" is a plain file. Each ".." removes the entry before it, so "a\b\..\..\pic"
  // shrinks to the root and ends as "PIC", while a step above the root is refused.
  const NameCase cases[] = {
      {"pic", "PIC"},
      {Padded("pic"), "PIC"},
      {"PiC", "PIC"},
      {"mypicture", "MYPICTUR.E"},
      {Padded("mypicture"), "MYPICTUR.E"},
      {"abcdefghijklmno", "ABCDEFGH.IJK"},  // the ninth character starts the extension
      {"abcdefgh.ijkl", "ABCDEFGH.IJK"},
      {"mypicture.ico", Error(machine::kBadFileName)},  // the inserted dot, then a second
      {Padded("pic.t"), "PIC.T"},
      {Padded("pic   .t  "), "PIC.T"},
      {"my pic", "MY PIC"},
      {"pic.", "PIC"},
      {"lpt1", "LPT1"},
      {"", Error(machine::kBadFileNameOrNumber)},
      {"a*b", Error(machine::kBadFileName)},
      {"a?", Error(machine::kBadFileName)},
      {"a+b", Error(machine::kBadFileName)},
      {"ab:c", Error(machine::kBadFileName)},
      {":ab", Error(machine::kBadFileName)},
      {"a.b.c", Error(machine::kBadFileName)},
      {std::string("a\x07") + "b", Error(machine::kBadFileName)},
      {std::string("caf\x82"), Error(machine::kBadFileName)},
      {std::string("a\x7f"), Error(machine::kBadFileName)},
      {std::string(45, ' '), Error(machine::kBadFileName)},  // Enter at once
      {".pic", Error(machine::kBadFileName)},
      // Devices: the first four characters in any case, then a colon.
      {"lpt1:", "device of bad mode"},
      {Padded("Lpt3:"), "device of bad mode"},
      {"kybd:", "device of bad mode"},
      {"scrn:x", "device of bad mode"},
      {"cons:", "device of bad mode"},
      {"lpt2:", "device of bad mode"},
      {"pipe:", "unavailable device"},
      {"com1:9600,n,8,1", "COM1 9600,n,8,1"},
      {"COM2:", "COM2 "},
      {"lpt4:", Error(machine::kBadFileName)},
      // Drives: C: is the only unit.
      {"c:pic", "PIC"},
      {"C:\\pic", "PIC"},
      {"d:pic", Error(machine::kDeviceUnavailable)},
      {"d:\\pic", Error(machine::kDeviceUnavailable)},
      {"d:\\a*b", Error(machine::kBadFileName)},
      {"a:", Error(machine::kDeviceUnavailable)},
      {"c:", ""},
      // Directories, "." and "..".
      {"sub\\pic", "SUB/PIC"},
      {"sub/pic", "SUB/PIC"},
      {"\\sub\\pic", "SUB/PIC"},
      {"sub\\\\pic", "SUB/PIC"},
      {"sub\\", "SUB"},
      {"\\", ""},
      {"subdirectory\\pic", "SUBDIREC.TOR/PIC"},
      {".\\pic", "PIC"},
      {"sub\\.\\pic", "SUB/PIC"},
      {"sub\\..\\pic", "PIC"},
      {"a\\b\\..\\..\\pic", "PIC"},
      {"sub\\..", ""},
      {"..", Error(machine::kBadFileName)},
      {"..\\pic", Error(machine::kBadFileName)},
      {"sub\\..\\..\\pic", Error(machine::kBadFileName)},
      {"c:\\..\\pic", Error(machine::kBadFileName)},
      {"sub\\...\\pic", Error(machine::kBadFileName)},
      {"...", Error(machine::kBadFileName)},
      {"sub\\..x", Error(machine::kBadFileName)},
      {Padded("sub\\.."), Error(machine::kBadFileName)},  // a blank right after ".."
      // The empty device NUL, with any extension, in any directory.
      {"nul", "NUL NUL"},
      {Padded("Nul.txt"), "NUL NUL.TXT"},
      {"sub\\nul", "NUL SUB/NUL"},
      {"null", "NULL"},
  };
  // The name is quoted in the message so that its blanks can be seen.
  for (const NameCase& c : cases) EXPECT_EQ(Outcome(ParseName(c.typed)), c.outcome) << "typed \"" << c.typed << "\"";
}

// Components keep the blanks that entries lose. Of the 45 characters the first eight are "PIC" and
// five blanks, then comes the inserted dot, and the other 37 blanks follow without being cut to
// three.
TEST(DosNames, FieldResultReachesTheSystemBlanksAndAll) {
  const DosPath path = ParseName(Padded("pic"));
  // ASSERT, because the next line reads element 0.
  ASSERT_EQ(path.components.size(), 1u);
  EXPECT_EQ(path.components[0], "PIC     ." + std::string(37, ' '));
}

TEST(DosNames, LongNamesAreOfferedAnEntry) {
  // Unlike ParseName, ProposeEntry drops blanks and forbidden characters instead of keeping or
  // refusing them, and does so before cutting to length: "archive.tar" loses its dot, becomes
  // "ARCHIVETAR" and is cut to "ARCHIVET". A name with nothing before its dot uses what follows,
  // as ".profile" does. An empty result means that no entry can be offered.
  const std::pair<std::string, std::string> cases[] = {
      {"sunflower.icon", "SUNFLOWE.ICO"},
      {"my picture.ico", "MYPICTUR.ICO"},
      {"pic", "PIC"},
      {"archive.tar.gz", "ARCHIVET.GZ"},  // only the last dot starts the extension
      {"a+b[1];c.i,c", "AB1C.IC"},        // forbidden characters go, the rest close up
      {"what?*.txt", "WHAT.TXT"},
      {"caf\xc3\xa9 au lait.png", "CAFAULAI.PNG"},  // UTF-8 bytes are not DOS characters
      {".profile", "PROFILE"},
      {"notes.", "NOTES"},
      {"+++.ico", ""},
      {"", ""},
      {"nul.txt", "NUL.TXT"},  // a device's name: refused later, as a typed one is
  };
  for (const auto& [longName, entry] : cases) {
    EXPECT_EQ(machine::dosname::ProposeEntry(longName), entry) << longName;
  }
}

struct OptionCase {
  std::string text;
  // When false, the remaining fields are fillers and are not compared.
  bool readable;
  int speed;
  char parity;
  int dataBits;
  // Stop bits times ten, so that 1.5 fits an integer as 15.
  int stopTenths;
};

TEST(DosNames, SerialOptions) {
  // An empty or missing field keeps its default of 300, E, 7 or 1, so ",,5,1.5" changes just the
  // last two. Blanks around a field are ignored and parity may be lower case. Data bits of 4 and 9
  // are refused, as are an unlisted speed, a parity of two letters and a fifth field.
  const OptionCase cases[] = {
      {"", true, 300, 'E', 7, 10},
      {std::string(40, ' '), true, 300, 'E', 7, 10},
      {"9600,n,8,1", true, 9600, 'N', 8, 10},
      {" 1200 , o , 7 , 2   ", true, 1200, 'O', 7, 20},
      {",m", true, 300, 'M', 7, 10},
      {",,5,1.5", true, 300, 'E', 5, 15},
      {"115200,S", true, 115200, 'S', 7, 10},
      {"9600,N,8,1.5", false, 0, 0, 0, 0},  // 1.5 stop bits only with 5 data bits
      {"9601", false, 0, 0, 0, 0},
      {"fast", false, 0, 0, 0, 0},
      {"9600,X", false, 0, 0, 0, 0},
      {"9600,NE", false, 0, 0, 0, 0},
      {"9600,N,4", false, 0, 0, 0, 0},
      {"9600,N,9", false, 0, 0, 0, 0},
      {"9600,N,8,3", false, 0, 0, 0, 0},
      {"9600,N,8,1,RS", false, 0, 0, 0, 0},
  };
  for (const OptionCase& c : cases) {
    // A new object for each case, so that no value carries over from the one before.
    machine::dosname::SerialOptions options;
    // A wrong verdict ends the test here, since the options would not be worth comparing.
    ASSERT_EQ(machine::dosname::ParseSerialOptions(c.text, options), c.readable) << "\"" << c.text << "\"";
    if (!c.readable) continue;
    EXPECT_EQ(options.speed, c.speed) << c.text;
    EXPECT_EQ(options.parity, c.parity) << c.text;
    EXPECT_EQ(options.dataBits, c.dataBits) << c.text;
    EXPECT_EQ(options.stopTenths, c.stopTenths) << c.text;
  }
}

}  // namespace
