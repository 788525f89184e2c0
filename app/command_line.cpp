/*
 * Turns the arguments into a StartRequest: either a run with an absolute drive root, or an exit
 * status whose message has already been written. ReadCommandLine sorts options from names, then
 * passes the chosen directory to RunIn, which checks it before the editor starts. Bad arguments
 * and unusable directories end with status 2.
 */
#include "app/command_line.h"

#include "app/standard_streams.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/command_line_paths.h"

namespace app {
namespace {

constexpr const char* kUsage =
    "Usage: pixloom [DIRECTORY]\n"
    "       pixloom --home\n"
    "Paints a 40x35 icon in the 16 PC colours and saves it as a 1,400-byte icon file.\n"
    "Drive C: is DIRECTORY, or the current directory when none is given.\n"
    "\n"
    "  --home      drive C: is your home directory (as when started from the menu)\n"
    "  --help      show this help and exit\n"
    "  --version   show the version and exit\n";

// run keeps its default of false, which is what makes main return status instead of starting the
// editor.
StartRequest Exit(int status) {
  StartRequest request;
  request.status = status;
  return request;
}

StartRequest UsageError(const std::string& problem) {
  std::fprintf(stderr, "pixloom: %s\n%s", problem.c_str(), kUsage);
  return Exit(2);
}

// The status comes from the write itself, so --help into a full disk exits with 1, not 0.
StartRequest Print(const char* text) { return Exit(PrintAnswer("pixloom", text)); }

// Drive C: at directory, which must be one; kept as an absolute path so
// that it names the same place whatever the process's directory becomes.
StartRequest RunIn(const std::string& directory) {
  int error = 0;
  const std::string absolute = paths::AbsoluteDirectory(directory, error);
  if (error != 0) {
    std::fprintf(stderr, "pixloom: %s: %s\n", directory.c_str(), std::strerror(error));
    return Exit(2);
  }
  StartRequest request;
  request.run = true;
  request.driveRoot = absolute;
  return request;
}

}  // namespace

StartRequest ReadCommandLine(int argc, char** argv) {
  std::vector<std::string> names;
  bool home = false;
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // A lone "-", an empty argument and everything after "--" count as names: "-- --home" asks for
    // a directory called --home.
    if (optionsEnd || argument == "-" || argument.empty() || argument[0] != '-') {
      names.push_back(argument);
    } else if (argument == "--") {
      optionsEnd = true;
    } else if (argument == "--help" || argument == "-h") {
      // Returns at once, leaving later arguments unread: "--help --bad" prints the help, "--bad
      // --help" is a usage error.
      return Print(kUsage);
    } else if (argument == "--version") {
      return Print("pixloom " PIXLOOM_VERSION "\n");
    } else if (argument == "--home") {
      home = true;
    } else {
      return UsageError("unknown option '" + argument + "'");
    }
  }
  if (names.size() > 1) return UsageError("one directory at most, not '" + names[1] + "' as well");
  // Checked after the loop, so the clash is found in either order.
  if (home && !names.empty()) return UsageError("--home and a directory cannot both be given");
  if (home) {
    const std::string directory = paths::HomeDirectory();
    if (!directory.empty()) return RunIn(directory);
    std::fputs("pixloom: no home directory is known\n", stderr);
    return Exit(2);
  }
  if (!names.empty()) return RunIn(names[0]);
  return RunIn(".");
}

}  // namespace app
