// Editor code as it should be: the machine's services and the standard
// library's plain parts. It compiles.
#include <cstdlib>

#include "editor/editor.h"
#include "machine/display.h"
#include "editor/forbidden.h"

namespace editor {

void ShowDistance(int a, int b) { machine::PrintText(Text(static_cast<size_t>(std::abs(a - b)), '*')); }

}  // namespace editor
