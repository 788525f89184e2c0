// The converter's files and arguments on the host, by UTF-8 names.
//
// Writing the converted file. A regular file is replaced in one step, so the
// target is always either its old self or the complete new file, and keeps
// its permission bits and (where the process may set them) its owner and
// group; a symbolic link's target is replaced and the link kept. A device or
// a named pipe is written directly, as cp writes one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace convert {

// Returns the reason on failure (no trace of the new file is left), else "".
std::string WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Opens the input for reading, or gives nullptr with errno set.
std::FILE* OpenInput(const std::string& path);

// The program's arguments, the program's name first, as UTF-8.
std::vector<std::string> Arguments(int argc, char** argv);

}  // namespace convert
