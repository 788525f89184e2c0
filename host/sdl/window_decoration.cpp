// The window's frame on a Wayland compositor that draws none (Weston, and
// others without server-side decorations): a decoration module for libdecor,
// which SDL asks for the frame, loaded by libdecor in place of the system's
// (see sdl_window.h). The system's draws with cairo and pango, which bring
// fontconfig, freetype, harfbuzz and glib, and it draws the window's shadow as
// one buffer round the whole window: about 11 MB of a 33 MB process. This one
// draws a plain title bar in the PC's own 8 x 16 font with close, maximise and
// minimise buttons, and keeps four thin transparent strips round the window
// to resize it by, with the cursor shapes of the edges and corners. Pressing
// on the title moves the window; a double click or the middle button
// maximises and restores; the right button opens the compositor's window
// menu.
//
// Built as a module of its own with plain functions and no C++ library, no
// sanitizers. libdecor's plugin interface is not installed as a header; the
// declarations below are of its version 1 (libdecor 0.1).
#include <libdecor.h>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "machine/font.h"

// --- libdecor's side of a plugin, version 1

extern "C" {

// The declarations from here to the end of the extern "C" block must match libdecor's own layouts
// and signatures. Nothing checks this when the module is built, so a field or parameter out of
// place shows only at run time.
struct libdecor_frame_private;
// Embedded by value at the start of Frame, so its size fixes where Frame's own fields begin. The
// link belongs to libdecor, and Frame keeps a second one of its own for the plugin's list.
struct libdecor_frame {
  libdecor_frame_private* priv;
  wl_list link;
};

struct libdecor_plugin_private;
struct libdecor_plugin {
  libdecor_plugin_private* priv;
};

using libdecor_plugin_constructor = libdecor_plugin* (*)(libdecor* context);

struct libdecor_plugin_priority {
  const char* desktop;
  int priority;
};

enum libdecor_plugin_capabilities { LIBDECOR_PLUGIN_CAPABILITY_BASE = 1 << 0 };

struct libdecor_plugin_description {
  int api_version;
  const char* description;
  libdecor_plugin_capabilities capabilities;
  const libdecor_plugin_priority* priorities;
  libdecor_plugin_constructor constructor;
};

// The table libdecor calls the module through. Entries are found by position, so their order is
// part of the interface, and the reserved tail keeps the size fixed. kInterface fills it in the
// same order.
struct libdecor_plugin_interface {
  void (*destroy)(libdecor_plugin* plugin);
  int (*get_fd)(libdecor_plugin* plugin);
  int (*dispatch)(libdecor_plugin* plugin, int timeout);
  libdecor_frame* (*frame_new)(libdecor_plugin* plugin);
  void (*frame_free)(libdecor_plugin* plugin, libdecor_frame* frame);
  void (*frame_commit)(libdecor_plugin* plugin, libdecor_frame* frame, libdecor_state* state,
                       libdecor_configuration* configuration);
  void (*frame_property_changed)(libdecor_plugin* plugin, libdecor_frame* frame);
  void (*frame_popup_grab)(libdecor_plugin* plugin, libdecor_frame* frame, const char* seat_name);
  void (*frame_popup_ungrab)(libdecor_plugin* plugin, libdecor_frame* frame, const char* seat_name);
  bool (*frame_get_border_size)(libdecor_plugin* plugin, libdecor_frame* frame, libdecor_configuration* configuration,
                                int* left, int* right, int* top, int* bottom);
  void (*reserved[10])(void);
};

// Functions libdecor itself provides: the module declares them here and calls back into the
// library that loaded it.
wl_surface* libdecor_frame_get_wl_surface(libdecor_frame* frame);
int libdecor_frame_get_content_width(libdecor_frame* frame);
int libdecor_frame_get_content_height(libdecor_frame* frame);
libdecor_window_state libdecor_frame_get_window_state(libdecor_frame* frame);
void libdecor_frame_dismiss_popup(libdecor_frame* frame, const char* seat_name);
void libdecor_frame_toplevel_commit(libdecor_frame* frame);
wl_display* libdecor_get_wl_display(libdecor* context);
void libdecor_notify_plugin_ready(libdecor* context);
void libdecor_notify_plugin_error(libdecor* context, libdecor_error error, const char* fmt, ...);
int libdecor_plugin_init(libdecor_plugin* plugin, libdecor* context, libdecor_plugin_interface* iface);
void libdecor_plugin_release(libdecor_plugin* plugin);

}  // extern "C"

namespace {

constexpr int kApiVersion = 1;

// Sizes in surface units (the buffers hold them times the output's scale).
constexpr int kTitleHeight = 24;
constexpr int kButtonWidth = 24;
// Even, like kButtonWidth and kTitleHeight, so that the mark centres exactly: (24 - 10) / 2 leaves
// 7 units on either side, and above and below.
constexpr int kMark = 10;  // a button's mark is kMark x kMark
constexpr int kEdge = 8;   // the strips to resize by, outside the window
// How far a corner reaches, measured from the outer box's corner: 8 units of strip thickness plus
// 16 along the window's side, 24 in all. A diagonal resize is thus easier to hit than the 8 x 8
// square where two strips would meet.
constexpr int kCorner = kEdge + 16;
// Compared with the difference of two pointer event times, which are in milliseconds.
constexpr uint32_t kDoubleClickMs = 400;
// The upper clamp in PartScale, which bounds the buffer sizes whatever scale an output announces.
constexpr int kMaxScale = 8;
// The size of each part's table of outputs. SurfaceEnter drops an output that finds the table
// full, and that output then has no say in the part's scale.
constexpr int kMaxOutputs = 8;

// The PC's colours: blue with white for the window that has the keyboard,
// dark grey with light grey for one that has not.
constexpr uint32_t kBarActive = 0xFF0000AA;
constexpr uint32_t kInkActive = 0xFFFFFFFF;
constexpr uint32_t kBarInactive = 0xFF555555;
constexpr uint32_t kInkInactive = 0xFFAAAAAA;

// Which proxies are this module's: the pointer is shared with SDL.
const char* const kTag = "pixloom-decoration";

// Memory from calloc, with no constructor run: default member initialisers such as Frame's state
// do not apply, so zero has to be a valid starting value for each field. What it returns goes back
// with free, and callers must check for null.
template <typename T>
T* Zeroed() {
  return static_cast<T*>(calloc(1, sizeof(T)));
}

// Compares the tag's address, not its text, so another module's equal string would not match. The
// test has to come before a proxy's user data is cast to Part or Output: on SDL's surfaces and
// outputs that data is something else.
bool Ours(void* proxy) { return proxy != nullptr && wl_proxy_get_tag(static_cast<wl_proxy*>(proxy)) == &kTag; }

// --- Shared-memory buffers

struct Buffer {
  wl_buffer* buffer;
  uint32_t* pixels;  // null where nothing is drawn (the strips stay clear)
  size_t size;
  // Set by ShowPart when it attaches the buffer, cleared by BufferRelease. While it is set the
  // memory must stay as it is, since the compositor may be reading it.
  bool busy;      // the compositor holds it
  bool orphaned;  // replaced while held: destroyed when given back
};

// For a buffer the compositor does not hold; DropBuffer makes that choice. The pixels are unmapped
// only where NewBuffer mapped them, which it does for the title and not for the strips.
void DestroyBuffer(Buffer* b) {
  wl_buffer_destroy(b->buffer);
  if (b->pixels != nullptr) munmap(b->pixels, b->size);
  free(b);
}

// The other half of DropBuffer: an orphaned buffer has no Part pointing at it any more, so this is
// the last place that can free it. After that b is gone and must not be touched.
void BufferRelease(void* data, wl_buffer*) {
  auto* b = static_cast<Buffer*>(data);
  b->busy = false;
  if (b->orphaned) DestroyBuffer(b);
}

const wl_buffer_listener kBufferListener = {BufferRelease};

// A buffer of width x height device pixels, mapped when it is to be drawn.
Buffer* NewBuffer(wl_shm* shm, int width, int height, bool draw) {
  // Four bytes a pixel: a title of 640 x 24 units at scale 2 is 1280 x 48 pixels, so 245760 bytes.
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  const int fd = memfd_create("pixloom-decoration", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  Buffer* b = nullptr;
  if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
    // A strip is left unmapped because a fresh memfd reads as zeros, which in ARGB8888 is fully
    // transparent. It still takes the pointer, since a surface's input region covers the whole
    // surface unless one is set.
    void* pixels = draw ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : nullptr;
    if (!draw || pixels != MAP_FAILED) {
      b = Zeroed<Buffer>();
      if (b == nullptr) {
        if (draw) munmap(pixels, size);
      } else {
        b->pixels = static_cast<uint32_t*>(pixels);
        b->size = size;
        wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
        // The title is opaque, so its format ignores the top byte of each pixel. The strips need
        // the alpha channel, as their zeros would otherwise show as black.
        b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4,
                                              draw ? WL_SHM_FORMAT_XRGB8888 : WL_SHM_FORMAT_ARGB8888);
        // The buffer keeps the pool's memory alive on the compositor's side, so the pool object
        // can go as soon as the buffer is made.
        wl_shm_pool_destroy(pool);
        wl_buffer_add_listener(b->buffer, &kBufferListener, b);
      }
    }
  }
  // Closed on success as well: libwayland duplicates the descriptor when it queues the pool
  // request, and a mapping outlives the descriptor it was made from.
  close(fd);
  return b;
}

// Lets go of a surface's buffer: at once, or when the compositor gives it back.
void DropBuffer(Buffer* b) {
  if (b == nullptr) return;
  if (b->busy)
    b->orphaned = true;
  else
    DestroyBuffer(b);
}

// --- The module's state

struct Frame;
struct Plugin;

// Also the index into Frame::parts. The title has to stay first and the strips after it, because
// Relayout hides the strips by looping from kTop to kPartCount.
enum PartKind { kTitle, kTop, kBottom, kLeft, kRight, kPartCount };

struct Output {
  wl_list link;
  Plugin* plugin;
  wl_output* output;
  // The registry's number for the global, which is what GlobalRemove gets to find the output by.
  uint32_t name;
  int scale;
};

struct Part {
  Frame* frame;
  PartKind kind;
  // Null until the part is first shown: MakeSurface creates it then, and FreeParts takes it back
  // to null.
  wl_surface* surface;
  wl_subsurface* subsurface;
  Buffer* buffer;
  int x, y, width, height;  // in the window's surface units, from its content's corner
  // What the current buffer was made for. ShowPart compares these with what is wanted now to skip
  // needless work, and drawnScale also tells the surface and output listeners whether a change of
  // scale matters.
  int drawnWidth, drawnHeight, drawnScale;
  uint32_t drawnLook;  // for the title: what its picture shows
  // Whether a buffer is attached as of the part's last commit. A hidden part keeps its drawn
  // sizes, so ShowPart has to test this too before it takes the picture as current.
  bool shown;
  // Holds only outputs tagged as this module's, as PartScale reads their user data as an Output.
  // Empty slots are null and may lie between used ones.
  wl_output* outputs[kMaxOutputs];  // the outputs the part is on
};

struct Frame {
  libdecor_frame base;  // first: libdecor frees the frame as this
  Plugin* plugin;
  wl_list link;
  // The window state at the last FrameCommit. Drawing and layout go by this copy, so it has to be
  // set before Relayout.
  libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
  Part parts[kPartCount];
};

enum Button { kNoButton, kClose, kMaximise, kMinimise };

struct Seat {
  wl_list link;
  Plugin* plugin;
  wl_seat* seat;
  uint32_t name;
  char* seatName;
  wl_pointer* pointer;
  wl_surface* cursorSurface;
  wl_cursor_theme* theme;
  int themeScale;
  // The name last put on the cursor surface, or null to make ShowCursor set it again. It points at
  // a string literal and is not freed.
  const char* cursorShown;
  // The serial of the latest enter event, which the compositor requires with a request to set the
  // cursor.
  uint32_t enterSerial;
  Part* over;  // the part of ours under the pointer, or null
  double x, y;
  // The title bar button the left button went down on, kept until release. Entering a surface, or
  // leaving one of ours, clears it, so a press carried off the bar does nothing.
  Button pressed;
  bool titlePressed;  // lastTitlePress holds a press's time
  uint32_t lastTitlePress;
};

struct Plugin {
  libdecor_plugin base;  // first: libdecor hands this back
  libdecor* context;
  wl_display* display;
  wl_registry* registry;
  wl_callback* globalsDone;
  wl_compositor* compositor;
  wl_subcompositor* subcompositor;
  wl_shm* shm;
  wl_list seats;
  wl_list outputs;
  wl_list frames;
  char* cursorTheme;
  int cursorSize;
};

// Valid because base is the first member of Plugin, so both pointers hold the same address;
// FrameOf relies on the same for Frame. Moving base would break both.
Plugin* PluginOf(libdecor_plugin* plugin) { return reinterpret_cast<Plugin*>(plugin); }
Frame* FrameOf(libdecor_frame* frame) { return reinterpret_cast<Frame*>(frame); }

bool Has(libdecor_frame* frame, libdecor_capabilities what) { return libdecor_frame_has_capability(frame, what); }

// --- Where the parts go and what is under the pointer

// The window's outer box (the strips included), from the content's corner.
void OuterBox(const Frame* f, int* x, int* y, int* width, int* height) {
  const int w = libdecor_frame_get_content_width(const_cast<libdecor_frame*>(&f->base));
  const int h = libdecor_frame_get_content_height(const_cast<libdecor_frame*>(&f->base));
  *x = -kEdge;
  *y = -kTitleHeight - kEdge;
  *width = w + 2 * kEdge;
  *height = h + kTitleHeight + 2 * kEdge;
}

// The edge a strip's point is on; corners reach kCorner along each side.
libdecor_resize_edge EdgeAt(const Part* part, double px, double py) {
  // The point is first moved from the strip's coordinates to the outer box's. With content of 640
  // x 400 the box is 656 x 440. A point (10, 3) on the top strip, which lies at (-8, -32), becomes
  // (10, 3) in the box: y is below 8, so the top edge, and x is below kCorner (24), so the result
  // is the top left corner.
  int ox = 0, oy = 0, ow = 0, oh = 0;
  OuterBox(part->frame, &ox, &oy, &ow, &oh);
  const double x = part->x + px - ox;
  const double y = part->y + py - oy;
  int horizontal = x < kEdge ? -1 : x >= ow - kEdge ? 1 : 0;
  int vertical = y < kEdge ? -1 : y >= oh - kEdge ? 1 : 0;
  // A point on one side counts as a corner when it is near enough to that side's end. Just one of
  // these two lines can take effect: each needs one direction set and the other still zero.
  if (horizontal != 0 && vertical == 0) vertical = y < kCorner ? -1 : y >= oh - kCorner ? 1 : 0;
  if (vertical != 0 && horizontal == 0) horizontal = x < kCorner ? -1 : x >= ow - kCorner ? 1 : 0;
  if (vertical < 0)
    return horizontal < 0   ? LIBDECOR_RESIZE_EDGE_TOP_LEFT
           : horizontal > 0 ? LIBDECOR_RESIZE_EDGE_TOP_RIGHT
                            : LIBDECOR_RESIZE_EDGE_TOP;
  if (vertical > 0)
    return horizontal < 0   ? LIBDECOR_RESIZE_EDGE_BOTTOM_LEFT
           : horizontal > 0 ? LIBDECOR_RESIZE_EDGE_BOTTOM_RIGHT
                            : LIBDECOR_RESIZE_EDGE_BOTTOM;
  return horizontal < 0   ? LIBDECOR_RESIZE_EDGE_LEFT
         : horizontal > 0 ? LIBDECOR_RESIZE_EDGE_RIGHT
                          : LIBDECOR_RESIZE_EDGE_NONE;
}

const char* CursorFor(libdecor_resize_edge edge) {
  switch (edge) {
    case LIBDECOR_RESIZE_EDGE_TOP: return "top_side";
    case LIBDECOR_RESIZE_EDGE_BOTTOM: return "bottom_side";
    case LIBDECOR_RESIZE_EDGE_LEFT: return "left_side";
    case LIBDECOR_RESIZE_EDGE_RIGHT: return "right_side";
    case LIBDECOR_RESIZE_EDGE_TOP_LEFT: return "top_left_corner";
    case LIBDECOR_RESIZE_EDGE_TOP_RIGHT: return "top_right_corner";
    case LIBDECOR_RESIZE_EDGE_BOTTOM_LEFT: return "bottom_left_corner";
    case LIBDECOR_RESIZE_EDGE_BOTTOM_RIGHT: return "bottom_right_corner";
    default: return "left_ptr";
  }
}

// The title bar's buttons from the right: close, maximise, minimise, each
// shown only where the window allows it.
int ButtonCount(libdecor_frame* frame, Button* order) {
  int n = 0;
  if (Has(frame, LIBDECOR_ACTION_CLOSE)) order[n++] = kClose;
  if (Has(frame, LIBDECOR_ACTION_RESIZE)) order[n++] = kMaximise;
  if (Has(frame, LIBDECOR_ACTION_MINIMIZE)) order[n++] = kMinimise;
  return n;
}

Button ButtonAt(const Part* title, double x, double y) {
  if (y < 0 || y >= title->height) return kNoButton;
  Button order[3];
  const int n = ButtonCount(const_cast<libdecor_frame*>(&title->frame->base), order);
  // Counts button widths back from the right edge. On a title 640 wide, x = 630 gives 10 / 24 = 0,
  // the first button in order, and x = 600 gives 40 / 24 = 1, the second. With only one button
  // shown, the latter is plain title.
  const int fromRight = static_cast<int>((title->width - x) / kButtonWidth);
  return x < title->width && fromRight < n ? order[fromRight] : kNoButton;
}

// --- Outputs and scale

int PartScale(const Part* part) {
  int scale = 0;
  for (wl_output* o : part->outputs) {
    if (o == nullptr) continue;
    const auto* out = static_cast<const Output*>(wl_output_get_user_data(o));
    if (out->scale > scale) scale = out->scale;
  }
  if (scale == 0) {
    // Not on any output yet: the largest there is, so the first picture is
    // sharp wherever the window opens.
    Output* out = nullptr;
    wl_list_for_each(out, &part->frame->plugin->outputs, link) if (out->scale > scale) scale = out->scale;
  }
  return scale < 1 ? 1 : scale > kMaxScale ? kMaxScale : scale;
}

void Relayout(Frame* f);

// Comes once for each wl_output proxy the client has bound for the output, so SDL's own proxies
// arrive here too and are turned away. A part is laid out again only if its scale changes, which
// spares a redraw when it moves between outputs of the same scale.
void SurfaceEnter(void* data, wl_surface*, wl_output* output) {
  auto* part = static_cast<Part*>(data);
  if (!Ours(output)) return;
  for (wl_output*& o : part->outputs) {
    if (o == output) return;
  }
  for (wl_output*& o : part->outputs) {
    if (o == nullptr) {
      o = output;
      break;
    }
  }
  if (PartScale(part) != part->drawnScale) {
    Relayout(part->frame);
    // The parts are subsurfaces, synchronised by default: what Relayout committed on them waits
    // until the parent surface is committed. Without this the new picture would not show until
    // something else committed the window.
    libdecor_frame_toplevel_commit(&part->frame->base);
  }
}

void SurfaceLeave(void* data, wl_surface*, wl_output* output) {
  auto* part = static_cast<Part*>(data);
  for (wl_output*& o : part->outputs) {
    if (o == output) o = nullptr;
  }
  // Leaving the last output makes PartScale fall back to the largest scale known, so this may
  // redraw the part at a higher scale than the output it left.
  if (PartScale(part) != part->drawnScale) {
    Relayout(part->frame);
    libdecor_frame_toplevel_commit(&part->frame->base);
  }
}

const wl_surface_listener kSurfaceListener = {SurfaceEnter, SurfaceLeave};

// --- Drawing the title bar

void Fill(uint32_t* pixels, int stride, int x, int y, int width, int height, uint32_t colour) {
  for (int r = y; r < y + height; ++r) {
    for (int c = x; c < x + width; ++c) pixels[r * stride + c] = colour;
  }
}

// One surface unit of a mark, scale x scale device pixels, clipped to the bar.
void Dot(uint32_t* pixels, int stride, int rows, int scale, int x, int y, uint32_t colour) {
  // A dot that would stick out is left out whole rather than cut, so on a very narrow window marks
  // and letters lose their outer columns instead of writing outside the buffer.
  if (x < 0 || y < 0 || (x + 1) * scale > stride || (y + 1) * scale > rows) return;
  Fill(pixels, stride, x * scale, y * scale, scale, scale, colour);
}

void DrawMark(uint32_t* pixels, int stride, int rows, int scale, Button button, bool maximised, int left, int top,
              uint32_t ink) {
  for (int i = 0; i < kMark; ++i) {
    for (int j = 0; j < kMark; ++j) {
      bool on = false;
      switch (button) {
        // The two diagonals, each two dots wide: the row i = 0 sets columns 0, 1, 8 and 9, and the
        // row i = 4 sets columns 4 and 5, where they cross.
        case kClose: on = i == j || i + 1 == j || i == kMark - 1 - j || i + 1 == kMark - 1 - j; break;
        case kMaximise:
          // A frame with a thick top; restoring shows a smaller one.
          if (maximised)
            on = i >= 2 && j <= kMark - 3 && (i <= 3 || i == kMark - 1 || j == 0 || j == kMark - 3);
          else
            on = i <= 1 || i == kMark - 1 || j == 0 || j == kMark - 1;
          break;
        case kMinimise: on = i >= kMark - 2; break;
        case kNoButton: break;
      }
      if (on) Dot(pixels, stride, rows, scale, left + j, top + i, ink);
    }
  }
}

// Draws straight into the mapped buffer, so it must run after ShowPart has put the new buffer and
// size into the part, and before the buffer is attached. Positions are in surface units; Dot
// multiplies them by the scale.
void DrawTitle(Part* part, int scale) {
  libdecor_frame* frame = &part->frame->base;
  const bool active = (part->frame->state & LIBDECOR_WINDOW_STATE_ACTIVE) != 0;
  const uint32_t bar = active ? kBarActive : kBarInactive;
  const uint32_t ink = active ? kInkActive : kInkInactive;
  const int stride = part->width * scale;
  const int rows = part->height * scale;
  uint32_t* px = part->buffer->pixels;
  Fill(px, stride, 0, 0, stride, rows, bar);

  Button order[3];
  const int n = ButtonCount(frame, order);
  const bool maximised = (part->frame->state & LIBDECOR_WINDOW_STATE_MAXIMIZED) != 0;
  for (int i = 0; i < n; ++i) {
    // Centres the mark in its button. On a bar 640 wide the first button covers 616 to 639 and its
    // mark starts at 640 - 24 + 7 = 623.
    const int left = part->width - (i + 1) * kButtonWidth + (kButtonWidth - kMark) / 2;
    DrawMark(px, stride, rows, scale, order[i], maximised, left, (kTitleHeight - kMark) / 2, ink);
  }

  // The title, centred in the room left of the buttons, cut to fit; what is
  // outside printable ASCII shows as '?', a character for each UTF-8 one.
  const char* title = libdecor_frame_get_title(frame);
  if (title == nullptr) return;
  char text[256];
  int length = 0;
  for (const unsigned char* s = reinterpret_cast<const unsigned char*>(title); *s != 0 && length < 255; ++s) {
    // Skips UTF-8 continuation bytes (10xxxxxx), so a character of several bytes counts once,
    // through its lead byte, which then becomes a single '?'.
    if ((*s & 0xC0) == 0x80) continue;
    text[length++] = *s >= 0x20 && *s < 0x7F ? static_cast<char>(*s) : '?';
  }
  // Eight units are kept free at either end. With three buttons on a bar 640 wide the room is 640
  // - 72 - 16 = 552, or 69 characters. A title of 7 characters takes 56 and starts at 8 + (552 -
  // 56) / 2 = 256.
  const int room = part->width - n * kButtonWidth - 2 * 8;
  if (room < 8) return;
  if (length * 8 > room) length = room / 8;
  const int left = 8 + (room - length * 8) / 2;
  const int top = (kTitleHeight - 16) / 2;
  for (int k = 0; k < length; ++k) {
    const uint8_t* glyph = machine::font::Glyph(static_cast<uint8_t>(text[k]));
    for (int r = 0; r < 16; ++r) {
      for (int c = 0; c < 8; ++c) {
        // Each glyph row is one byte with its leftmost pixel in the top bit. Only set bits are
        // drawn, so the bar's colour shows through as the background.
        if (glyph[r] & (0x80 >> c)) Dot(px, stride, rows, scale, left + k * 8 + c, top + r, ink);
      }
    }
  }
}

// --- The parts' surfaces

bool MakeSurface(Part* part) {
  Plugin* p = part->frame->plugin;
  part->surface = wl_compositor_create_surface(p->compositor);
  if (part->surface == nullptr) return false;
  wl_proxy_set_tag(reinterpret_cast<wl_proxy*>(part->surface), &kTag);
  wl_surface_add_listener(part->surface, &kSurfaceListener, part);
  part->subsurface = wl_subcompositor_get_subsurface(p->subcompositor, part->surface,
                                                     libdecor_frame_get_wl_surface(&part->frame->base));
  return part->subsurface != nullptr;
}

void HidePart(Part* part) {
  if (!part->shown) return;
  // Committing a null buffer unmaps the surface, so it neither shows nor takes the pointer. The
  // surface and its subsurface role are kept for the next ShowPart. It takes effect with the
  // parent's next commit.
  wl_surface_attach(part->surface, nullptr, 0, 0);
  wl_surface_commit(part->surface);
  part->shown = false;
}

// Places a part and gives it a new buffer if its size, scale or look changed or it was hidden. A
// new buffer is made rather than the old one redrawn, because the compositor may still be reading
// that. If none can be made, the old picture stays attached.
void ShowPart(Part* part, int x, int y, int width, int height) {
  if (part->surface == nullptr && !MakeSurface(part)) return;
  part->x = x;
  part->y = y;
  part->width = width;
  part->height = height;
  // Done before the early return, as a part can move without changing size: the bottom strip does
  // when only the height changes. A subsurface's position is applied with the parent's commit.
  wl_subsurface_set_position(part->subsurface, x, y);
  const int scale = PartScale(part);
  const bool title = part->kind == kTitle;
  Frame* f = part->frame;
  // The state bits stand for what the title shows: its colours and the maximise mark depend on
  // them. The title's text and the set of buttons are not in it, so FramePropertyChanged spoils
  // drawnLook to force a redraw. Strips ignore the look.
  const uint32_t look = static_cast<uint32_t>(f->state) ^ (title ? 0x80000000u : 0);
  if (part->buffer != nullptr && part->drawnWidth == width && part->drawnHeight == height &&
      part->drawnScale == scale && (!title || part->drawnLook == look) && part->shown)
    return;
  Buffer* b = NewBuffer(f->plugin->shm, width * scale, height * scale, title);
  if (b == nullptr) return;
  // Only once the replacement exists, so that a failed allocation leaves the part with a valid
  // buffer.
  DropBuffer(part->buffer);
  part->buffer = b;
  part->drawnWidth = width;
  part->drawnHeight = height;
  part->drawnScale = scale;
  part->drawnLook = look;
  if (title) DrawTitle(part, scale);
  wl_surface_set_buffer_scale(part->surface, scale);
  wl_surface_attach(part->surface, b->buffer, 0, 0);
  b->busy = true;
  // Damage is clipped to the surface, so the largest size simply means all of it.
  wl_surface_damage(part->surface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(part->surface);
  part->shown = true;
}

// Puts the five parts round the content, whose corner is the origin. For 640 x 400 the title is
// 640 x 24 at (0, -24), the top and bottom strips are 656 x 8 at (-8, -32) and (-8, 400), and the
// side strips are 8 x 424 at (-8, -24) and (640, -24). The part changes wait for a commit of the
// parent surface, which is left to the caller.
void Relayout(Frame* f) {
  libdecor_frame* frame = &f->base;
  const int w = libdecor_frame_get_content_width(frame);
  const int h = libdecor_frame_get_content_height(frame);
  const bool fullscreen = (f->state & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0;
  const int fixedEdges = LIBDECOR_WINDOW_STATE_MAXIMIZED | LIBDECOR_WINDOW_STATE_TILED_LEFT |
                         LIBDECOR_WINDOW_STATE_TILED_RIGHT | LIBDECOR_WINDOW_STATE_TILED_TOP |
                         LIBDECOR_WINDOW_STATE_TILED_BOTTOM;
  // A maximised or tiled window gets no strips, nor does one that may not be resized. The title
  // stays in these cases; fullscreen hides it as well.
  const bool edges = !fullscreen && (f->state & fixedEdges) == 0 && Has(frame, LIBDECOR_ACTION_RESIZE);
  if (fullscreen || w <= 0 || h <= 0) {
    for (Part& part : f->parts) HidePart(&part);
    return;
  }
  ShowPart(&f->parts[kTitle], 0, -kTitleHeight, w, kTitleHeight);
  if (edges) {
    ShowPart(&f->parts[kTop], -kEdge, -kTitleHeight - kEdge, w + 2 * kEdge, kEdge);
    ShowPart(&f->parts[kBottom], -kEdge, h, w + 2 * kEdge, kEdge);
    ShowPart(&f->parts[kLeft], -kEdge, -kTitleHeight, kEdge, h + kTitleHeight);
    ShowPart(&f->parts[kRight], w, -kTitleHeight, kEdge, h + kTitleHeight);
  } else {
    for (int k = kTop; k < kPartCount; ++k) HidePart(&f->parts[k]);
  }
}

// Takes the parts down but leaves the Frame usable: frame and kind are put back after the memset,
// so a later ShowPart can build the surfaces anew. Buffers the compositor still holds live on as
// orphans until BufferRelease.
void FreeParts(Frame* f) {
  Seat* seat = nullptr;
  wl_list_for_each(seat, &f->plugin->seats, link) {
    // A seat's over points into this frame's parts. It is cleared before they go, so that later
    // pointer events do not act on a part without a surface.
    if (seat->over != nullptr && seat->over->frame == f) seat->over = nullptr;
  }
  for (Part& part : f->parts) {
    if (part.subsurface != nullptr) wl_subsurface_destroy(part.subsurface);
    if (part.surface != nullptr) wl_surface_destroy(part.surface);
    DropBuffer(part.buffer);
    const PartKind kind = part.kind;
    memset(&part, 0, sizeof part);
    part.frame = f;
    part.kind = kind;
  }
}

// --- The pointer

void ShowCursor(Seat* seat, const char* name) {
  if (seat->pointer == nullptr || seat->over == nullptr) return;
  Plugin* p = seat->plugin;
  const int scale = PartScale(seat->over);
  if (seat->theme == nullptr || seat->themeScale != scale) {
    if (seat->theme != nullptr) wl_cursor_theme_destroy(seat->theme);
    seat->theme = wl_cursor_theme_load(p->cursorTheme, p->cursorSize * scale, p->shm);
    seat->themeScale = scale;
    seat->cursorShown = nullptr;
  }
  // Compares pointers, not text, as the names are string literals. Motion events come through here
  // often, and this keeps them from setting the same cursor again.
  if (seat->theme == nullptr || seat->cursorShown == name) return;
  wl_cursor* cursor = wl_cursor_theme_get_cursor(seat->theme, name);
  if (cursor == nullptr) cursor = wl_cursor_theme_get_cursor(seat->theme, "left_ptr");
  if (cursor == nullptr || cursor->image_count == 0) return;
  // Just the first image is shown, so an animated cursor stands still. The buffer belongs to the
  // theme and is not destroyed here.
  wl_cursor_image* image = cursor->images[0];
  wl_buffer* buffer = wl_cursor_image_get_buffer(image);
  if (buffer == nullptr) return;
  if (seat->cursorSurface == nullptr) seat->cursorSurface = wl_compositor_create_surface(p->compositor);
  if (seat->cursorSurface == nullptr) return;
  wl_pointer_set_cursor(seat->pointer, seat->enterSerial, seat->cursorSurface,
                        static_cast<int32_t>(image->hotspot_x) / scale, static_cast<int32_t>(image->hotspot_y) / scale);
  wl_surface_set_buffer_scale(seat->cursorSurface, scale);
  wl_surface_attach(seat->cursorSurface, buffer, 0, 0);
  wl_surface_damage(seat->cursorSurface, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(seat->cursorSurface);
  seat->cursorShown = name;
}

// Called on enter and on each motion, since the shape can change along one strip: the top strip
// has corner shapes at its ends and the edge's in between.
void UpdateCursor(Seat* seat) {
  if (seat->over == nullptr) return;
  ShowCursor(seat, seat->over->kind == kTitle ? "left_ptr" : CursorFor(EdgeAt(seat->over, seat->x, seat->y)));
}

void PointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
  auto* seat = static_cast<Seat*>(data);
  seat->enterSerial = serial;
  seat->pressed = kNoButton;
  // The enter also comes for SDL's surfaces. Over one of those the module stays out: with over
  // null, motion and button events are ignored and the cursor is left to SDL.
  if (!Ours(surface)) {
    seat->over = nullptr;
    return;
  }
  seat->over = static_cast<Part*>(wl_surface_get_user_data(surface));
  seat->x = wl_fixed_to_double(x);
  seat->y = wl_fixed_to_double(y);
  seat->cursorShown = nullptr;  // another surface set its own
  UpdateCursor(seat);
}

void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
  auto* seat = static_cast<Seat*>(data);
  // The surface is null when it was destroyed before the event arrived. A leave from one of SDL's
  // surfaces changes nothing here.
  if (surface == nullptr || Ours(surface)) {
    seat->over = nullptr;
    seat->pressed = kNoButton;
  }
}

void PointerMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t x, wl_fixed_t y) {
  auto* seat = static_cast<Seat*>(data);
  if (seat->over == nullptr) return;
  seat->x = wl_fixed_to_double(x);
  seat->y = wl_fixed_to_double(y);
  UpdateCursor(seat);
}

void ToggleMaximised(libdecor_frame* frame) {
  if (!Has(frame, LIBDECOR_ACTION_RESIZE)) return;
  // Asks libdecor for the state now instead of using the Frame's copy from the last commit.
  if (libdecor_frame_get_window_state(frame) & LIBDECOR_WINDOW_STATE_MAXIMIZED)
    libdecor_frame_unset_maximized(frame);
  else
    libdecor_frame_set_maximized(frame);
}

void PointerButton(void* data, wl_pointer*, uint32_t serial, uint32_t time, uint32_t button, uint32_t state) {
  auto* seat = static_cast<Seat*>(data);
  Part* part = seat->over;
  if (part == nullptr) return;
  libdecor_frame* frame = &part->frame->base;
  const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
  if (part->kind != kTitle) {
    // A resize starts on the press, as the compositor wants the serial of that press and then
    // follows the pointer itself.
    if (down && button == BTN_LEFT && Has(frame, LIBDECOR_ACTION_RESIZE)) {
      const libdecor_resize_edge edge = EdgeAt(part, seat->x, seat->y);
      if (edge != LIBDECOR_RESIZE_EDGE_NONE) libdecor_frame_resize(frame, seat->seat, serial, edge);
    }
    return;
  }
  const Button under = ButtonAt(part, seat->x, seat->y);
  if (button == BTN_LEFT) {
    if (down) {
      seat->pressed = under;
      if (under != kNoButton) return;
      // The unsigned difference stays right when the millisecond clock wraps round. A press at
      // 1000 and one at 1300 make a double click; at 1400 the second starts afresh. Entering and
      // leaving do not reset titlePressed, so the pair holds even if starting a move takes the
      // pointer away in between.
      if (seat->titlePressed && time - seat->lastTitlePress < kDoubleClickMs) {
        // Forgotten after a double click, so that a third quick press counts as a first one and
        // does not toggle the window back.
        seat->titlePressed = false;
        ToggleMaximised(frame);
      } else {
        seat->titlePressed = true;
        seat->lastTitlePress = time;
        if (Has(frame, LIBDECOR_ACTION_MOVE)) libdecor_frame_move(frame, seat->seat, serial);
      }
      return;
    }
    // A button acts when it is let go over, as it was pressed.
    const Button pressed = seat->pressed;
    seat->pressed = kNoButton;
    if (pressed == kNoButton || pressed != under) return;
    if (pressed == kClose) libdecor_frame_close(frame);
    if (pressed == kMaximise) ToggleMaximised(frame);
    if (pressed == kMinimise) libdecor_frame_set_minimized(frame);
  } else if (down && button == BTN_MIDDLE) {
    ToggleMaximised(frame);
  } else if (down && button == BTN_RIGHT) {
    libdecor_frame_show_window_menu(frame, seat->seat, serial, static_cast<int>(seat->x), static_cast<int>(seat->y));
  }
}

void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

const wl_pointer_listener kPointerListener = {PointerEnter,        PointerLeave, PointerMotion,     PointerButton,
                                              PointerAxis,         PointerFrame, PointerAxisSource, PointerAxisStop,
                                              PointerAxisDiscrete, nullptr};  // (version 8's, not bound)

// May come again as devices are plugged in and out. When the pointer goes, over is cleared here
// because no leave event can be relied on to do it.
void SeatCapabilities(void* data, wl_seat* s, uint32_t capabilities) {
  auto* seat = static_cast<Seat*>(data);
  const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
  if (pointer && seat->pointer == nullptr) {
    seat->pointer = wl_seat_get_pointer(s);
    wl_pointer_add_listener(seat->pointer, &kPointerListener, seat);
  } else if (!pointer && seat->pointer != nullptr) {
    wl_pointer_release(seat->pointer);
    seat->pointer = nullptr;
    seat->over = nullptr;
  }
}

void SeatName(void* data, wl_seat*, const char* name) {
  auto* seat = static_cast<Seat*>(data);
  free(seat->seatName);
  // Copied, since the event's string lasts only as long as the handler.
  seat->seatName = strdup(name);
}

const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

// Unlinks and frees the seat, so a loop that goes on afterwards needs the _safe form of
// wl_list_for_each, as Destroy uses. GlobalRemove returns at once instead.
void FreeSeat(Seat* seat) {
  if (seat->pointer != nullptr) wl_pointer_release(seat->pointer);
  if (seat->cursorSurface != nullptr) wl_surface_destroy(seat->cursorSurface);
  if (seat->theme != nullptr) wl_cursor_theme_destroy(seat->theme);
  wl_seat_destroy(seat->seat);
  free(seat->seatName);
  wl_list_remove(&seat->link);
  free(seat);
}

// --- Outputs

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {
}
void OutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}

// Ends a batch of changes to the output, so a new scale from OutputScale is acted on here, once.
// The title's scale stands for the whole frame in the test; Relayout then checks each part for
// itself.
void OutputDone(void* data, wl_output*) {
  auto* out = static_cast<Output*>(data);
  Frame* f = nullptr;
  wl_list_for_each(f, &out->plugin->frames, link) {
    if (PartScale(&f->parts[kTitle]) != f->parts[kTitle].drawnScale && f->parts[kTitle].shown) {
      Relayout(f);
      libdecor_frame_toplevel_commit(&f->base);
    }
  }
}

void OutputScale(void* data, wl_output*, int32_t scale) { static_cast<Output*>(data)->scale = scale; }

// (The name and description are version 4's, not bound.)
const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale, nullptr, nullptr};

// Clears the output from the parts' tables before destroying it, because PartScale reaches the
// Output through those pointers. It walks the plugin's frames, so frames still in that list must
// be valid.
void FreeOutput(Output* out) {
  Frame* f = nullptr;
  wl_list_for_each(f, &out->plugin->frames, link) {
    for (Part& part : f->parts) {
      for (wl_output*& o : part.outputs) {
        if (o == out->output) o = nullptr;
      }
    }
  }
  wl_output_destroy(out->output);
  wl_list_remove(&out->link);
  free(out);
}

// --- The registry

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  // Binds the first of each of the three single globals, and each seat and output as it appears,
  // also later on when one is plugged in.
  auto* p = static_cast<Plugin*>(data);
  if (strcmp(interface, wl_compositor_interface.name) == 0 && p->compositor == nullptr) {
    p->compositor = static_cast<wl_compositor*>(
        wl_registry_bind(registry, name, &wl_compositor_interface, version < 4 ? version : 4));
  } else if (strcmp(interface, wl_subcompositor_interface.name) == 0 && p->subcompositor == nullptr) {
    p->subcompositor = static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
  } else if (strcmp(interface, wl_shm_interface.name) == 0 && p->shm == nullptr) {
    p->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (strcmp(interface, wl_seat_interface.name) == 0 && version >= 3) {
    auto* seat = Zeroed<Seat>();
    if (seat == nullptr) return;
    seat->plugin = p;
    seat->name = name;
    seat->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, version < 5 ? version : 5));
    wl_list_insert(&p->seats, &seat->link);
    wl_seat_add_listener(seat->seat, &kSeatListener, seat);
  } else if (strcmp(interface, wl_output_interface.name) == 0 && version >= 2) {
    auto* out = Zeroed<Output>();
    if (out == nullptr) return;
    out->plugin = p;
    out->name = name;
    out->scale = 1;
    out->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    // Tagged so that SurfaceEnter can tell this proxy from SDL's for the same output.
    wl_proxy_set_tag(reinterpret_cast<wl_proxy*>(out->output), &kTag);
    wl_list_insert(&p->outputs, &out->link);
    wl_output_add_listener(out->output, &kOutputListener, out);
  }
}

// The number may belong to a global this module did not bind; then neither list has it and nothing
// happens.
void GlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto* p = static_cast<Plugin*>(data);
  Output* out = nullptr;
  wl_list_for_each(out, &p->outputs, link) {
    if (out->name == name) {
      FreeOutput(out);
      return;
    }
  }
  Seat* seat = nullptr;
  wl_list_for_each(seat, &p->seats, link) {
    if (seat->name == name) {
      FreeSeat(seat);
      return;
    }
  }
}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// Answers the sync sent right after the registry request. Requests are handled in order, so by now
// Global has seen what the compositor offered at the start, and a missing global is really
// missing. libdecor learns here whether the plugin can be used.
void GlobalsDone(void* data, wl_callback* callback, uint32_t) {
  auto* p = static_cast<Plugin*>(data);
  wl_callback_destroy(callback);
  p->globalsDone = nullptr;
  if (p->compositor == nullptr || p->subcompositor == nullptr || p->shm == nullptr) {
    libdecor_notify_plugin_error(p->context, LIBDECOR_ERROR_COMPOSITOR_INCOMPATIBLE,
                                 "the compositor lacks the globals a window frame needs");
    return;
  }
  libdecor_notify_plugin_ready(p->context);
}

const wl_callback_listener kGlobalsDoneListener = {GlobalsDone};

// --- The plugin's interface

void Destroy(libdecor_plugin* plugin) {
  Plugin* p = PluginOf(plugin);
  Seat* seat = nullptr;
  Seat* nextSeat = nullptr;
  wl_list_for_each_safe(seat, nextSeat, &p->seats, link) FreeSeat(seat);
  Output* out = nullptr;
  Output* nextOut = nullptr;
  wl_list_for_each_safe(out, nextOut, &p->outputs, link) FreeOutput(out);
  if (p->globalsDone != nullptr) wl_callback_destroy(p->globalsDone);
  if (p->compositor != nullptr) wl_compositor_destroy(p->compositor);
  if (p->subcompositor != nullptr) wl_subcompositor_destroy(p->subcompositor);
  if (p->shm != nullptr) wl_shm_destroy(p->shm);
  wl_registry_destroy(p->registry);
  free(p->cursorTheme);
  libdecor_plugin_release(&p->base);
  free(p);
}

int GetFd(libdecor_plugin* plugin) { return wl_display_get_fd(PluginOf(plugin)->display); }

// Reads and dispatches what the connection has, waiting up to timeout ms
// (forever when negative) for it; the number of events dispatched, or a
// negative errno.
int Dispatch(libdecor_plugin* plugin, int timeout) {
  wl_display* display = PluginOf(plugin)->display;
  int count = 0;
  // Preparing to read fails while events are still queued, so those are dispatched first. Once it
  // succeeds, the thread must either read or cancel: each way out below does one of them, or other
  // readers of the connection would wait forever.
  while (wl_display_prepare_read(display) != 0) {
    const int n = wl_display_dispatch_pending(display);
    if (n < 0) return -errno;
    count += n;
  }
  // Requests have to be out before waiting, or the compositor may have nothing to answer. EAGAIN
  // means that its socket is full for now, which is no failure.
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return -errno;
  }
  pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
  const int ready = poll(&fd, 1, timeout);
  if (ready <= 0 || (fd.revents & POLLIN) == 0) {
    // Kept before the cancel, which could change errno.
    const int error = errno;
    wl_display_cancel_read(display);
    return ready < 0 ? -error : count;
  }
  if (wl_display_read_events(display) < 0) return -errno;
  const int n = wl_display_dispatch_pending(display);
  return n < 0 ? -errno : count + n;
}

libdecor_frame* FrameNew(libdecor_plugin* plugin) {
  auto* f = Zeroed<Frame>();
  if (f == nullptr) return nullptr;
  f->plugin = PluginOf(plugin);
  for (int k = 0; k < kPartCount; ++k) {
    f->parts[k].frame = f;
    f->parts[k].kind = static_cast<PartKind>(k);
  }
  // In the plugin's list from the start, so that output changes reach it. Nothing is shown until
  // the first FrameCommit: OutputDone passes over frames whose title is hidden.
  wl_list_insert(&f->plugin->frames, &f->link);
  return &f->base;
}

// Called when the frame goes, and when its decoration is hidden (the frame
// stays and may be shown again).
void FrameFree(libdecor_plugin*, libdecor_frame* frame) {
  Frame* f = FrameOf(frame);
  FreeParts(f);
  // Kept in the list until libdecor frees the frame itself; unlinked here as
  // well, since the last call is this one.
  wl_list_remove(&f->link);
  // Leaves the link pointing at itself, so that removing it a second time does no harm and
  // FrameCommit can tell by wl_list_empty that the frame has to be linked again.
  wl_list_init(&f->link);
}

// Where a frame is first shown, and shown again after FrameFree. The new state is stored before
// the layout that depends on it. Unlike the other callers of Relayout, this one does not commit
// the parent surface itself.
void FrameCommit(libdecor_plugin*, libdecor_frame* frame, libdecor_state*, libdecor_configuration*) {
  Frame* f = FrameOf(frame);
  if (wl_list_empty(&f->link)) wl_list_insert(&f->plugin->frames, &f->link);
  f->state = libdecor_frame_get_window_state(frame);
  Relayout(f);
}

void FramePropertyChanged(libdecor_plugin*, libdecor_frame* frame) {
  Frame* f = FrameOf(frame);
  // A hidden title needs no mark: ShowPart draws it afresh when it is next shown.
  if (!f->parts[kTitle].shown) return;
  f->parts[kTitle].drawnLook = ~0u;  // the title or the buttons changed
  Relayout(f);
  libdecor_frame_toplevel_commit(frame);
}

// The frame has no pop-ups of its own to close on a press in it.
void FramePopupGrab(libdecor_plugin*, libdecor_frame*, const char*) {}
void FramePopupUngrab(libdecor_plugin*, libdecor_frame*, const char*) {}

// Tells libdecor how much the frame adds to the content: 640 x 400 becomes 640 x 424. The resize
// strips are left out as they lie outside the window. A pending configuration's state is preferred
// to the current one, so that the size fits the state the window is about to have.
bool FrameBorderSize(libdecor_plugin*, libdecor_frame* frame, libdecor_configuration* configuration, int* left,
                     int* right, int* top, int* bottom) {
  libdecor_window_state state = LIBDECOR_WINDOW_STATE_NONE;
  if (configuration == nullptr || !libdecor_configuration_get_window_state(configuration, &state))
    state = libdecor_frame_get_window_state(frame);
  *left = *right = *bottom = 0;
  *top = (state & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0 ? 0 : kTitleHeight;
  return true;
}

// In the order of the fields in libdecor_plugin_interface, with the reserved entries null. Not
// const, because libdecor_plugin_init takes a plain pointer.
libdecor_plugin_interface kInterface = {
    Destroy,          GetFd,           Dispatch, FrameNew, FrameFree, FrameCommit, FramePropertyChanged, FramePopupGrab,
    FramePopupUngrab, FrameBorderSize, {}};

libdecor_plugin* NewPlugin(libdecor* context) {
  auto* p = Zeroed<Plugin>();
  if (p == nullptr) return nullptr;
  libdecor_plugin_init(&p->base, context, &kInterface);
  p->context = context;
  p->display = libdecor_get_wl_display(context);
  // List heads must point at themselves before use; calloc's zeros are not an empty list.
  wl_list_init(&p->seats);
  wl_list_init(&p->outputs);
  wl_list_init(&p->frames);
  const char* theme = getenv("XCURSOR_THEME");
  // A null theme name makes wl_cursor_theme_load use its default. The name is copied, as the
  // environment may change later.
  p->cursorTheme = theme != nullptr ? strdup(theme) : nullptr;
  const char* size = getenv("XCURSOR_SIZE");
  const long n = size != nullptr ? strtol(size, nullptr, 10) : 0;
  // Takes 1 to 256 and falls back to 24 for the rest: "32" gives 32, while "0", "300" or text
  // without a number give 24.
  p->cursorSize = n > 0 && n <= 256 ? static_cast<int>(n) : 24;
  p->registry = wl_display_get_registry(p->display);
  wl_registry_add_listener(p->registry, &kRegistryListener, p);
  // Sent after the registry request, so that its answer comes after the first round of globals.
  // The constructor does not wait for it: GlobalsDone reports later whether the plugin is ready.
  p->globalsDone = wl_display_sync(p->display);
  wl_callback_add_listener(p->globalsDone, &kGlobalsDoneListener, p);
  return &p->base;
}

// A null desktop is the entry that fits whatever desktop is running.
const libdecor_plugin_priority kPriorities[] = {{nullptr, 1000}};

}  // namespace

// libdecor finds the module by this symbol's name, so it must be exported unmangled. Written as
// extern "C" directly on the declaration, it also gets external linkage, which a const at this
// level would otherwise lack.
extern "C" __attribute__((visibility("default"))) const libdecor_plugin_description libdecor_plugin_description = {
    kApiVersion, "Pixloom's window frame", LIBDECOR_PLUGIN_CAPABILITY_BASE, kPriorities, NewPlugin};
