#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "host/common/draw_frame.h"
#include "host/common/scale.h"
#include "host/web/web_keymap.h"
#include "machine/cp437.h"
#include "machine/display.h"
#include "machine/font.h"
#include "machine/keyboard.h"
#include "machine/mouse.h"
#include "machine/palette.h"

// The page's side, in library_pixloom.js.
extern "C" {
void pixloom_set_screen(int width, int height, const uint32_t* pixels);
void pixloom_present(const int32_t* boxes, int count);
int pixloom_take_input(int32_t* events, int capacity);
void pixloom_wait_input(int timeoutMs);
void pixloom_wait_start_again();
void pixloom_beep();
void pixloom_keys_wanted(int wanted);
char* pixloom_terminal_text();
}

namespace webhost {
namespace {

using machine::InputEvent;
using machine::kScreenHeight;
using machine::kScreenWidth;
using Kind = machine::InputEvent::Kind;

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kTextHeight = kTextRows * 16;

// The canvas's bytes are R, G, B, A in memory order.
constexpr uint32_t Rgba(const machine::Rgb& c) {
  return 0xFF000000u | (uint32_t{c.b} << 16) | (uint32_t{c.g} << 8) | c.r;
}

constexpr std::array<uint32_t, 16> kColours = [] {
  std::array<uint32_t, 16> colours{};
  for (size_t i = 0; i < colours.size(); ++i) colours[i] = Rgba(machine::kPalette[i]);
  return colours;
}();

// The events as the page queues them: kind, x, y, button, then the key's
// named key, letter position, character and modifiers.
// The pointer's coming onto the canvas and leaving it move nothing: they
// only show or hide the arrow.
enum PageEvent : int32_t {
  kPageMotion = 1,
  kPageDown = 2,
  kPageUp = 3,
  kPageKey = 4,
  kPageEnter = 5,
  kPageLeave = 6,
};
constexpr int kEventInts = 8;

// The canvas's pixels as the scaler's target: the screen at scale 1.
hostcommon::Target CanvasTarget(std::vector<uint32_t>& pixels) {
  hostcommon::Target target;
  target.pixels = reinterpret_cast<uint8_t*>(pixels.data());
  target.width = kScreenWidth;
  target.height = kScreenHeight;
  target.pitch = kScreenWidth * 4;
  target.bytesPerPixel = 4;
  target.palette = kColours;
  return target;
}

}  // namespace

bool WebHost::OpenWindow() {
  pixels_.assign(static_cast<size_t>(kScreenWidth * kScreenHeight), kColours[0]);
  pixloom_set_screen(kScreenWidth, kScreenHeight, pixels_.data());
  open_ = true;
  frame_ = hostcommon::FrameToShow{};
  arrow_ = hostcommon::ArrowPlace{};
  return true;
}

void WebHost::CloseWindow() {
  open_ = false;
  frame_ = hostcommon::FrameToShow{};
  arrow_ = hostcommon::ArrowPlace{};
}

void WebHost::Present(const uint8_t* framebuffer, std::span<const Box> changed, const machine::PointerSprite& pointer) {
  if (!open_) return;
  frame_.Set(framebuffer, pointer);
  Draw(changed);
}

void WebHost::Draw(std::span<const Box> changed) {
  arrowStale_ = false;
  const bool full = frame_.whole;
  // Only one pointer is seen: off the canvas the browser's own is.
  const bool arrowWanted = frame_.pointer.shown && pointerOver_;
  updates_.clear();
  hostcommon::DrawFrame(frame_.framebuffer, changed, full, frame_.pointer, arrowWanted, arrow_, CanvasTarget(pixels_),
                        hostcommon::Geometry{}, updates_);
  frame_.whole = false;
  boxes_.clear();
  if (full) boxes_.insert(boxes_.end(), {0, 0, kScreenWidth, kScreenHeight});
  for (const hostcommon::Rect& r : updates_) boxes_.insert(boxes_.end(), {r.x, r.y, r.w, r.h});
  if (!boxes_.empty()) pixloom_present(boxes_.data(), static_cast<int>(boxes_.size() / 4));
}

void WebHost::RefreshArrow() {
  if (!arrowStale_ || !open_ || frame_.framebuffer == nullptr) return;
  // Where the driver has the pointer now, which a present held back to the
  // frame has not shown yet.
  frame_.pointer = machine::PointerSprite{machine::mouse::Shown(), machine::mouse::X(), machine::mouse::Y()};
  Draw({});
}

void WebHost::TakeArrived(std::vector<InputEvent>& out) {
  for (;;) {
    const int count = pixloom_take_input(arrived_.data(), static_cast<int>(arrived_.size() / kEventInts));
    for (int i = 0; i < count; ++i) {
      const int32_t* e = &arrived_[static_cast<size_t>(i * kEventInts)];
      InputEvent event;
      switch (e[0]) {
        case kPageMotion:
          // The page reports a motion only when the position changed, and
          // before a press only when the press is somewhere new.
          event.kind = Kind::kMotion;
          event.x = e[1];
          event.y = e[2];
          motionArrived_ = true;
          break;
        case kPageDown:
        case kPageUp:
          event.kind = e[0] == kPageDown ? Kind::kButtonDown : Kind::kButtonUp;
          event.button = e[3];
          break;
        case kPageEnter:
        case kPageLeave:
          pointerOver_ = e[0] == kPageEnter;
          arrowStale_ = true;
          continue;
        case kPageKey: {
          WebKey key;
          if (e[4] > 0 && e[4] <= static_cast<int>(WebKey::Named::kF12)) key.named = static_cast<WebKey::Named>(e[4]);
          key.letterPosition = e[5];
          key.text = static_cast<char32_t>(e[6]);
          key.ctrl = (e[7] & 1) != 0;
          key.alt = (e[7] & 2) != 0;
          key.altGraph = (e[7] & 4) != 0;
          Stroke stroke;
          if (!StrokeOf(key, stroke)) continue;
          event = InputEvent::Key(stroke.character, stroke.scanCode);
          break;
        }
        default: continue;
      }
      out.push_back(event);
    }
    if (count * kEventInts < static_cast<int>(arrived_.size())) return;
  }
}

void WebHost::PollInput(std::vector<InputEvent>& out, int timeoutMs, const machine::WakeOn&) {
  const bool keysWanted = machine::keyboard::KeyAwaited();
  if (keysWanted != keysWanted_) {
    keysWanted_ = keysWanted;
    pixloom_keys_wanted(keysWanted ? 1 : 0);
  }
  // An arrow shown or hidden by the pointer's coming or going is drawn by
  // the present that follows its motion; with no motion, or one that did not
  // move the driver, here.
  RefreshArrow();
  const size_t before = out.size();
  motionArrived_ = false;
  TakeArrived(out);
  if (!motionArrived_) RefreshArrow();
  if (out.size() != before || timeoutMs == 0) return;
  // Input ends the wait at once; a negative timeout waits for it alone.
  pixloom_wait_input(timeoutMs);
  motionArrived_ = false;
  TakeArrived(out);
  if (!motionArrived_) RefreshArrow();
}

void WebHost::Beep() { pixloom_beep(); }

void WebHost::Pause(int ms) { emscripten_sleep(static_cast<unsigned>(std::max(ms, 0))); }

void WebHost::ShowTextScreen() {
  pixels_.assign(static_cast<size_t>(kScreenWidth * kTextHeight), kColours[0]);
  char* text = pixloom_terminal_text();
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  int row = 0, column = 0;
  while (*p != 0 && row < kTextRows) {
    const char32_t c = machine::cp437::NextCodePoint(p);
    if (c == U'\n') {
      ++row;
      column = 0;
      continue;
    }
    if (column >= kTextColumns) continue;
    const int code = machine::cp437::FromUnicode(c);
    const uint8_t* glyph = machine::font::Glyph(static_cast<uint8_t>(code > 0 ? code : '?'));
    for (int y = 0; y < 16; ++y) {
      uint32_t* out = pixels_.data() + (row * 16 + y) * kScreenWidth + column * 8;
      for (int bit = 0; bit < 8; ++bit) out[bit] = (glyph[y] & (0x80 >> bit)) ? kColours[7] : kColours[0];
    }
    ++column;
  }
  std::free(text);
  pixloom_set_screen(kScreenWidth, kTextHeight, pixels_.data());
  const int32_t whole[4] = {0, 0, kScreenWidth, kTextHeight};
  pixloom_present(whole, 1);
}

void WebHost::WaitStartAgain() { pixloom_wait_start_again(); }

}  // namespace webhost
