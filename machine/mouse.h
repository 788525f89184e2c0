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

// A pointer event from the host; each one reaches its own poll of function 3.
void Enqueue(const InputEvent& event);
size_t QueuedEvents();

void Reset();

}  // namespace mouse
}  // namespace machine
