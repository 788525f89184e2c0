// pixloom's command line: the directory that becomes drive C:, or --help,
// --version, --home. Read before the machine starts; nothing of it reaches
// the editor but drive C:'s directory.
#pragma once

#include <string>

namespace app {

struct StartRequest {
  bool run = false;       // start the editor with driveRoot as drive C:
  int status = 0;         // otherwise the exit status, after the output below
  std::string driveRoot;  // an absolute directory
};

// Answers --help and --version on standard output, and a bad command line
// or an unusable directory with one line (and the usage) on standard error.
StartRequest ReadCommandLine(int argc, char** argv);

}  // namespace app
