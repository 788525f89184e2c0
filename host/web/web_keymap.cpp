#include "host/web/web_keymap.h"

#include <array>

namespace webhost {
namespace {

using machine::pckeys::NamedKey;

// The page's named keys; the keypad without Num Lock arrives with the names
// of the cursor block.
constexpr std::array<NamedKey, WebKey::kF12 + 1> kNamedKeys = {
    NamedKey::kNone,     NamedKey::kEnter,  NamedKey::kBackspace, NamedKey::kTab,   NamedKey::kEscape, NamedKey::kHome,
    NamedKey::kUp,       NamedKey::kPageUp, NamedKey::kLeft,      NamedKey::kRight, NamedKey::kEnd,    NamedKey::kDown,
    NamedKey::kPageDown, NamedKey::kInsert, NamedKey::kDelete,    NamedKey::kF1,    NamedKey::kF2,     NamedKey::kF3,
    NamedKey::kF4,       NamedKey::kF5,     NamedKey::kF6,        NamedKey::kF7,    NamedKey::kF8,     NamedKey::kF9,
    NamedKey::kF10,      NamedKey::kF11,    NamedKey::kF12,
};

}  // namespace

bool StrokeOf(const WebKey& key, Stroke& stroke) {
  machine::pckeys::KeyDown down;
  if (key.named < kNamedKeys.size()) down.named = kNamedKeys[key.named];
  down.letterPosition = key.letterPosition;
  // The character a key types is its label as well.
  down.label = key.text;
  down.ctrl = key.ctrl;
  down.alt = key.alt && !key.altGraph;
  down.altGraph = key.altGraph;
  return machine::pckeys::KeyDownOrTyped(down, key.text, stroke);
}

}  // namespace webhost
