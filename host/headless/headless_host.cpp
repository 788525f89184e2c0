/*
 * Keeps scripted input as a queue of batches and plays it back, one batch a poll, while noting
 * what the machine asked of the host. The script helpers append at the back and PollInput takes
 * from the front, so the order of the calls is the order in which the input arrives. Since onPoll
 * runs before the script is looked at, a callback can still add input for the very poll that
 * called it.
 */
#include "host/headless/headless_host.h"

#include "machine/keyboard.h"
#include "machine/run.h"

namespace headless {

using machine::InputEvent;
using Kind = machine::InputEvent::Kind;

void HeadlessHost::Move(int x, int y) { script.push_back({{Kind::kMotion, x, y, 0, 0, 0}}); }
void HeadlessHost::Down(int button) { script.push_back({{Kind::kButtonDown, 0, 0, button, 0, 0}}); }
void HeadlessHost::Up(int button) { script.push_back({{Kind::kButtonUp, 0, 0, button, 0, 0}}); }

void HeadlessHost::Press(int x, int y, int buttons) {
  Move(x, y);
  Down(buttons);
}

void HeadlessHost::Click(int x, int y, int buttons) {
  Press(x, y, buttons);
  Up(buttons);
}

// Each count adds a batch holding one default event, so it uses up a poll where an empty script
// would end the run. A count of zero or less adds nothing.
void HeadlessHost::Idle(int count) {
  for (int i = 0; i < count; ++i) script.push_back({InputEvent{}});
}

void HeadlessHost::Key(uint8_t character, uint8_t scanCode) {
  script.push_back({InputEvent::Key(character, scanCode)});
}

// One poll per byte: "ab" takes two polls, with scan code 0 for both. The cast keeps bytes above
// 127 from going negative where char is signed.
void HeadlessHost::Type(const std::string& text) {
  for (char c : text) Key(static_cast<uint8_t>(c));
}

void HeadlessHost::Close() { script.push_back({{Kind::kClose, 0, 0, 0, 0, 0}}); }
void HeadlessHost::LoseDisplay() { script.push_back({{Kind::kDisplayLost, 0, 0, 0, 0, 0}}); }

// Lets the helpers append as usual, then folds their batches into one, events in order. With 3
// batches queued, a Click inside brings 6; the last three become one, leaving 4.
void HeadlessHost::Together(const std::function<void()>& scripted) {
  const size_t first = script.size();
  scripted();
  // Nothing was added, so no empty batch is queued that would use up a poll.
  if (script.size() <= first) return;
  std::vector<InputEvent> together;
  for (size_t i = first; i < script.size(); ++i) together.insert(together.end(), script[i].begin(), script[i].end());
  script.resize(first);
  script.push_back(std::move(together));
}

bool HeadlessHost::OpenWindow() {
  if (!windowOpens) return false;
  windowOpen = true;
  ++windowsOpened;
  return true;
}

void HeadlessHost::Present(const uint8_t* framebuffer, std::span<const machine::Box> changed,
                           const machine::PointerSprite&) {
  ++presents;
  // Copied, because the span only views the caller's boxes and tests read them after the call.
  lastChanged.assign(changed.begin(), changed.end());
  if (onPresent) onPresent(framebuffer);
}

void HeadlessHost::PollInput(std::vector<InputEvent>& out, int timeoutMs, const machine::WakeOn& wake) {
  ++polls;
  // Noted before the script is checked, so the poll that ends the run is on record too.
  waits.push_back({timeoutMs, wake.fd, machine::keyboard::KeyAwaited()});
  if (onPoll) onPoll(timeoutMs);
  // A dry script stops the run where it stands, leaving screen and state to
  // be looked at: no end-of-run steps. A poll that would not wait (between
  // the bytes of a transfer) just finds nothing.
  if (script.empty()) {
    if (timeoutMs == 0) return;
    throw machine::RunEnded{kScriptDry};
  }
  out.insert(out.end(), script.front().begin(), script.front().end());
  script.pop_front();
}

}  // namespace headless
