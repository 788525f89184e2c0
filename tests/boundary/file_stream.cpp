// Editor code that writes a file with a C++ stream, not through the
// machine's file services.
#include <fstream>

#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {

void WriteAside() {
  std::ofstream out("PIC");
  out << 'x';
}

}  // namespace editor
