// Writing the converted file. A regular file is replaced in one step, so the
// target is always either its old self or the complete new file, and keeps
// its permission bits and (where the process may set them) its owner and
// group; a symbolic link's target is replaced and the link kept. A device or
// a named pipe is written directly, as cp writes one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace convert {

// Returns the reason on failure (no trace of the new file is left), else "".
std::string WriteOutputFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace convert
