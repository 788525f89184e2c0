// The headless host: an in-memory screen with scripted input, for tests and
// benchmarks. Each scripted event is handed out by one poll of the host,
// unless it was scripted as one of several that came together; when the
// script runs dry, the next poll that would wait stops the run as it stands
// with status kScriptDry.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "machine/host.h"

namespace headless {

inline constexpr int kScriptDry = 250;

class HeadlessHost : public machine::Host {
 public:
  // What the host offers; tests change them before a run.
  bool pointerAvailable = true;
  bool windowOpens = true;

  // Input: each entry is what one poll of the host hands out, in order.
  std::deque<std::vector<machine::InputEvent>> script;

  // What the host saw.
  bool windowOpen = false;
  int windowsOpened = 0;
  long presents = 0;
  long beeps = 0;
  long polls = 0;
  // What each poll asked to wait for, in order.
  struct Wait {
    int timeoutMs;  // machine::kWaitForever: no limit
    int wakeFd;
    bool keyAwaited;  // the program waited for a keystroke
  };
  std::vector<Wait> waits;
  // The changed boxes of the last present.
  std::vector<machine::Box> lastChanged;
  // Called with the framebuffer at every present, for tests that look at
  // what each frame showed.
  std::function<void(const uint8_t*)> onPresent;
  // Called at every poll before it answers, with what the poll may wait,
  // for tests in which the world acts meanwhile on the machine's clock (a
  // writer feeding a pipe while the program waits on it).
  std::function<void(int timeoutMs)> onPoll;

  // Script helpers.
  void Move(int x, int y);
  void Down(int button = 1);
  void Up(int button = 1);
  // A move there, then the left button down: the second poll accepts it.
  void Press(int x, int y, int buttons = 1);
  // A move there, the buttons down, then up again.
  void Click(int x, int y, int buttons = 1);
  void Idle(int polls = 1);
  void Key(uint8_t character, uint8_t scanCode = 0);
  void Type(const std::string& text);
  void Close();
  // The connection to the display goes.
  void LoseDisplay();
  // What scripted does is handed out by one poll, as a window system hands
  // over every event that came while the program was busy.
  void Together(const std::function<void()>& scripted);

  bool PointerAvailable() override { return pointerAvailable; }
  bool OpenWindow() override;
  void CloseWindow() override { windowOpen = false; }
  void Present(const uint8_t* framebuffer, std::span<const machine::Box> changed,
               const machine::PointerSprite& pointer) override;
  void PollInput(std::vector<machine::InputEvent>& out, int timeoutMs, const machine::WakeOn& wake) override;
  void Beep() override { ++beeps; }
  std::string DisplayName() const override { return "(scripted)"; }
};

}  // namespace headless
