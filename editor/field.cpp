// Placeholder until the file-name field lands: Escape at once.
#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {

Text EditField(int, int, int) { return Text(); }

}  // namespace editor
