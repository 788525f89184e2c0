// Presenting: drawing marks the framebuffer changed; the changes are shown
// at most once a frame interval, and only where the screen is whole: when
// input is polled and between display operations (a colour change, a cursor
// placement), never inside one. Before input is waited for, what is left
// is shown. The pacing rules are frame_pacing.h's; taking the host's input
// in is the input pump's (input_pump.cpp).
#pragma once

#include "machine/clock.h"
#include "machine/host.h"

namespace machine::presenter {

using machine::kFrameMs;

// Shows what changed (and the pointer) now, if anything did.
void Flush();
// Flushes when something changed and a frame interval has passed since the
// last present, unless input is being polled for: then the polls show it.
// Called between operations, where the screen is whole.
void Tick();
// A poll answered from input already taken in (or a key asked for): flushes
// when something changed and a frame interval has passed.
void Polled();
// Whether something waits to be shown.
bool Pending();
// The pointer's shown state or position changed.
void PointerChanged();
// A button change or a keystroke was taken: what it changes is shown at the
// next poll, not held back to the frame.
void Acted();
// Waits ms milliseconds through the host, taking no input.
void Pause(int ms);

// The input pump. Shows what changed when a frame is due, and before a wait
// also what did not come of a stream of pointer motion. Then takes the
// host's input into the pointer queue and the keystroke buffer: when none
// has arrived, waits for some up to timeoutMs (0: not at all;
// kWaitForever: until it comes, or until what wake names is ready); a
// frame held back ends the wait when it is due, and is shown.
void PumpInput(int timeoutMs, const WakeOn& wake = WakeOn{});
// Between the steps of long work that polls nothing (a file transfer, a wait
// on a device): at most once a frame interval, shows what changed and takes
// in the host's input without waiting. Costs a clock read otherwise.
void KeepAlive();
// Whether the window's close button was pressed.
bool CloseRequested();

// For the input pump: before the host is polled for up to timeoutMs, shows
// what is due and returns how long the poll may wait; after the poll,
// whether it brought input; pointer motion as it comes. FlushIfDue shows
// what changed when a frame interval has passed.
int BeforePolling(int timeoutMs);
void AfterPolling(bool withInput);
void MotionCame();
void FlushIfDue(clock::Clock::time_point now);
void ResetInput();

void Reset();

}  // namespace machine::presenter
