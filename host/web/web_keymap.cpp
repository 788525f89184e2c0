#include "host/web/web_keymap.h"

namespace webhost {

bool StrokeOf(const WebKey& key, Stroke& stroke) {
  machine::pckeys::KeyDown down;
  down.named = key.named;
  down.letterPosition = key.letterPosition;
  // The character a key types is its label as well.
  down.label = key.text;
  down.ctrl = key.ctrl;
  down.alt = key.alt && !key.altGraph;
  down.altGraph = key.altGraph;
  return machine::pckeys::KeyDownOrTyped(down, key.text, stroke);
}

}  // namespace webhost
