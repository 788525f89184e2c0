// The pointer driver: one register-block call in the manner of the PC mouse
// driver interface, served from the host's pointer events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/host.h"

namespace machine {

// Hands AX, BX, CX and DX to the driver and copies all four back afterwards.
// A register value of 0xFFFF comes back as -1.
void CallMouse(int16_t& ax, int16_t& bx, int16_t& cx, int16_t& dx);

namespace mouse {

// What the driver holds, for the presenter and tests.
bool Shown();
int X();
int Y();
int Buttons();
long CallCount(int function);  // calls of a driver function since the reset of the machine

// A pointer event from the host. While the pointer is shown each one reaches
// its own poll of function 3; while it is hidden (function 0 until function
// 1) only the position and buttons it leaves are kept.
void Enqueue(const InputEvent& event);
size_t QueuedEvents();

// What the window's close button does to the pointer: function 3 answers
// it as the left button pressed at (x, y), where the program's entry puts
// the program's own way out. Until an entry says so, the close button ends
// no pointer poll (waits for a key still end as by Escape). A reset keeps
// it.
void SetCloseClick(int x, int y);

void Reset();

}  // namespace mouse
}  // namespace machine
