// Writing a whole file so that the target is always either its old self or
// the complete new file: the bytes go to a temporary beside it, which is
// renamed into place only once everything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace convert {

// Returns the reason on failure (the temporary is gone then), else "".
std::string WriteFileInPlace(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace convert
