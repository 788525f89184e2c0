// Editor code that leaves the process by the C++ library, not through the
// machine's end of run.
#include <cstdlib>

#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {

void LeaveAtOnce() { std::quick_exit(0); }

}  // namespace editor
