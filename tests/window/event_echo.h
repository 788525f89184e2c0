// A window test's helper: opens a host's window (a blue screen) and prints
// every input event it delivers, one a line, until the window is closed:
//   ready | motion X Y | down B | up B | key C S | beep | close
// Ctrl+G (character 7) rings the bell.
#pragma once

#include <cstdio>
#include <vector>

#include "machine/display.h"
#include "machine/host.h"

inline int EchoEvents(machine::Host& host) {
  if (!host.PointerAvailable() || !host.OpenWindow()) {
    std::printf("no window\n");
    return 1;
  }
  std::vector<uint8_t> screen(static_cast<size_t>(machine::kScreenWidth * machine::kScreenHeight), 1);
  const machine::Box whole{0, 0, machine::kScreenWidth - 1, machine::kScreenHeight - 1};
  host.Present(screen.data(), {&whole, 1}, machine::PointerSprite{});
  std::printf("ready\n");
  std::fflush(stdout);
  std::vector<machine::InputEvent> events;
  for (;;) {
    events.clear();
    host.PollInput(events, 100, machine::WakeOn{});
    for (const machine::InputEvent& e : events) {
      using Kind = machine::InputEvent::Kind;
      switch (e.kind) {
        case Kind::kMotion: std::printf("motion %d %d\n", e.x, e.y); break;
        case Kind::kButtonDown: std::printf("down %d\n", e.button); break;
        case Kind::kButtonUp: std::printf("up %d\n", e.button); break;
        case Kind::kKey:
          if (e.character == 7) {
            host.Beep();
            std::printf("beep\n");
          } else {
            std::printf("key %d %d\n", e.character, e.scanCode);
          }
          break;
        case Kind::kClose: std::printf("close\n"); break;
        case Kind::kDisplayLost: std::printf("display lost\n"); break;
        case Kind::kTick: break;
      }
      if (e.kind == Kind::kClose) {
        host.CloseWindow();
        return 0;
      }
      if (e.kind == Kind::kDisplayLost) return 3;
    }
    std::fflush(stdout);
  }
}
