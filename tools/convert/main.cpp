// pixloom-convert: an icon file to a PNG in the 16 colours, and a PNG in
// those colours back to an icon file. The direction follows the names: the
// side that is a PNG (by its .png ending, or for the input by its first
// bytes) is the picture, the other side the icon.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/standard_streams.h"
#include "icon_format/icon_format.h"
#include "tools/convert/output_file.h"
#include "tools/convert/png_codec.h"

namespace {

// The ranges are written out by hand here, while the option check uses kMaxScale and kMaxSquare:
// change them together.
constexpr const char* kHelp =
    "Usage: pixloom-convert [--scale N | --square SIZE] ICON OUT.png\n"
    "       pixloom-convert IN.png ICON\n"
    "Converts a Pixloom icon file (1,400 bytes) to a 40x35 PNG in the 16 colours,\n"
    "or a PNG in those colours, 40x35 or an exact enlargement, to an icon file.\n"
    "\n"
    "  --scale N       write the PNG N times larger, in square blocks (N = 1..100)\n"
    "  --square SIZE   write a SIZE x SIZE RGBA PNG, the picture centred on a\n"
    "                  transparent square, for an application icon (SIZE = 1..4000)\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n";

// Status 2 stands for a wrong command line and 1, from Failure, for a file that could not be
// converted.
int UsageError(const std::string& problem) {
  std::fprintf(stderr, "pixloom-convert: %s\nTry 'pixloom-convert --help' for more information.\n", problem.c_str());
  return 2;
}

int Failure(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "pixloom-convert: %s: %s\n", file.c_str(), reason.c_str());
  return 1;
}

// A whole number 1..most written in decimal digits, else 0.
int ParseCount(const std::string& text, int most) {
  // Four digits at most keep the value within 9999, so the sum cannot overflow, and a limit above
  // that would need a longer text here. 0 can mean refusal because it is never a valid count:
  // "250" with most 100 builds up 2, 25, 250 and gives 0.
  if (text.empty() || text.size() > 4) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value <= most ? value : 0;
}

// Reads the picture of an icon file: its first 1,400 bytes, each 60..75, of
// which the first headSize have been read already into head.
std::string ReadIcon(std::FILE* file, const uint8_t* head, size_t headSize, convert::Picture& picture) {
  // headSize must not exceed the buffer. A short file is no read error: its smaller size goes to
  // PictureOfIcon with the bytes. Anything past the buffer's end is left unread.
  uint8_t bytes[iconfile::kByteCount];
  std::memcpy(bytes, head, headSize);
  size_t size = headSize + std::fread(bytes + headSize, 1, sizeof bytes - headSize, file);
  if (std::ferror(file)) return std::string("cannot read: ") + std::strerror(errno);
  return convert::PictureOfIcon(bytes, size, picture);
}

// Decodes the input to a Picture, encodes that in memory and only then writes the output, so a bad
// input or a failed encoding never gets as far as the output file. Along the way an empty reason
// means success.
int Convert(const std::string& input, const std::string& output, int scale, int square) {
  bool outputIsPng = convert::EndsWithPng(output);
  if (convert::EndsWithPng(input) && outputIsPng)
    return UsageError("both " + input + " and " + output + " are PNG files");

  std::FILE* file = convert::OpenInput(input);
  if (file == nullptr) return Failure(input, std::string("cannot open: ") + std::strerror(errno));
  // The input is read once from its start, so it may be a pipe.
  uint8_t head[convert::kSignatureSize];
  size_t got = std::fread(head, 1, sizeof head, file);
  // The first bytes count as well as the name, so a PNG from a pipe or under another name is still
  // recognised.
  bool inputIsPng = convert::EndsWithPng(input) || convert::HasPngSignature(head, got);
  std::string reason;
  // A read error is only noted here, its text taken before fclose can change errno, and reported
  // after the common close below. The usage errors return at once and so close the file
  // themselves.
  if (std::ferror(file)) {
    reason = std::string("cannot read: ") + std::strerror(errno);
  } else if (inputIsPng == outputIsPng) {
    std::fclose(file);
    return UsageError(inputIsPng ? "both " + input + " and " + output + " are PNG files"
                                 : "neither " + input + " nor " + output + " is a PNG file");
  } else if (inputIsPng && (scale != 0 || square != 0)) {
    std::fclose(file);
    return UsageError(scale != 0 ? "--scale is for writing a PNG" : "--square is for writing a PNG");
  }

  convert::Picture picture{};
  if (reason.empty() && inputIsPng) {
    // These bytes are already gone from the stream, so they are checked from head, and DecodePng
    // gets the file placed just after them.
    reason = convert::SignatureProblem(head, got);
    if (reason.empty()) reason = convert::DecodePng(file, picture);
  } else if (reason.empty()) {
    reason = ReadIcon(file, head, got, picture);
  }
  std::fclose(file);
  if (!reason.empty()) return Failure(input, reason);

  std::vector<uint8_t> bytes;
  if (outputIsPng) {
    // 0 means the option was not given, so a plain conversion is written at scale 1.
    reason = square != 0 ? convert::EncodeSquarePng(picture, square, bytes)
                         : convert::EncodePng(picture, scale != 0 ? scale : 1, bytes);
  } else {
    for (uint8_t colour : picture) bytes.push_back(iconfile::ByteOfColour(colour));
  }
  if (reason.empty()) reason = convert::WriteOutputFile(output, bytes);
  return reason.empty() ? 0 : Failure(output, reason);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before any file is opened: on POSIX systems a new file takes the lowest free descriptor,
  // so with standard error closed it could become descriptor 2 and receive the messages.
  app::OpenClosedStandardStreams();
  const std::vector<std::string> arguments = convert::Arguments(argc, argv);
  std::vector<std::string> names;
  int scale = 0;
  int square = 0;
  bool optionsEnd = false;
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" and an empty argument count as names, and after "--" everything does, so a file
    // name may begin with a dash.
    if (optionsEnd || argument == "-" || argument.empty() || argument[0] != '-') {
      names.push_back(argument);
    } else if (argument == "--") {
      optionsEnd = true;
    } else if (argument == "--help" || argument == "-h") {
      return app::PrintAnswer("pixloom-convert", kHelp);
    } else if (argument == "--version") {
      return app::PrintAnswer("pixloom-convert", "pixloom-convert " PIXLOOM_VERSION "\n");
    } else if (argument == "--scale" || argument.rfind("--scale=", 0) == 0 || argument == "--square" ||
               argument.rfind("--square=", 0) == 0) {
      const bool isScale = argument.rfind("--scale", 0) == 0;
      const std::string option = isScale ? "--scale" : "--square";
      std::string value;
      if (argument == option) {
        if (i + 1 == arguments.size()) return UsageError(option + " needs a number");
        // Steps over the value so that the loop does not take it for a file name.
        value = arguments[++i];
      } else {
        // Skips the option and its "=": for "--scale=4" that is 7 + 1 characters, leaving "4".
        // Nothing after the "=" leaves an empty text, which ParseCount refuses.
        value = argument.substr(option.size() + 1);
      }
      const int most = isScale ? convert::kMaxScale : convert::kMaxSquare;
      const int count = ParseCount(value, most);
      if (count == 0) {
        return UsageError(option + " takes a whole number from 1 to " + std::to_string(most) + ", not '" + value + "'");
      }
      (isScale ? scale : square) = count;
      // An accepted count is at least 1, so two values other than 0 mean both options were given,
      // in either order. Repeating one option just replaces its value.
      if (scale != 0 && square != 0) return UsageError("--scale and --square cannot both be given");
    } else {
      return UsageError("unknown option " + argument);
    }
  }
  if (names.size() != 2) return UsageError("two file names are needed, an icon file and a PNG");
  return Convert(names[0], names[1], scale, square);
}
