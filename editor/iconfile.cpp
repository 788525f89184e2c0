// Placeholder until the icon file commands land: nothing happens.
#include "editor/editor.h"
#include "editor/forbidden.h"

namespace editor {

void LoadIcon() {}
void SaveIcon() {}

}  // namespace editor
