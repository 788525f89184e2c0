#include "host/sdl/wayland_surface.h"

#include <SDL_syswm.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "host/common/scale.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace sdlhost {
namespace {

// Two buffers: one the compositor shows, one to draw the next frame in.
constexpr int kMaxBuffers = 2;
// The picture is shown as two surfaces side by side, split at the left of
// this screen column: the menu and the preview on the left, the grid and
// the palette on the right. Weston takes the damage of a subsurface as the
// one box around all of it, so a painted cell and its preview pixel (and
// the arrow) on one surface are composited as the whole stretch between
// them; on two, each surface's box is about as small as what changed.
constexpr int kSplitColumn = 128;
// How long a frame waits for the compositor to give a buffer back before it
// is skipped (and drawn whole with the next one).
constexpr int kReleaseWaitMs = 500;
// Beyond this many changed rectangles a buffer that fell behind is brought
// up to date whole.
constexpr size_t kMaxStale = 16;

// One frame's memory, shown as two buffers: its columns left of the split
// (on the panel) and from it on (on the picture), sharing its rows.
struct Buffer {
  wl_buffer* left = nullptr;
  wl_buffer* right = nullptr;
  void* data = MAP_FAILED;
  size_t size = 0;    // of the frame: pitch x height
  size_t mapped = 0;  // of the memory
  int width = 0;
  int height = 0;
  int pitch = 0;
  int scale = 1;  // device pixels to a window unit: width and height are scale x the window's
  int split = 0;  // the first column of the right part, a whole window unit
  SDL_Surface* surface = nullptr;
  int held = 0;                           // of its two buffers, those attached and not yet given back
  bool busy() const { return held > 0; }  // the compositor may read it
  bool retired = false;                   // of a size no longer in use: destroyed once given back
  // What later commits changed in the other buffer since this one was drawn.
  std::vector<SDL_Rect> stale;
  bool staleAll = false;

  ~Buffer() {
    if (surface != nullptr) SDL_FreeSurface(surface);
    if (left != nullptr) wl_buffer_destroy(left);
    if (right != nullptr) wl_buffer_destroy(right);
    if (data != MAP_FAILED) munmap(data, mapped);
  }
};

void Released(void* data, wl_buffer* /*buffer*/) {
  auto* b = static_cast<Buffer*>(data);
  if (b->held > 0) --b->held;
}
const wl_buffer_listener kBufferListener = {Released};

// Copies rectangles of one buffer into another of the same size.
void CopyRects(const Buffer& from, Buffer& to, const std::vector<SDL_Rect>& rects) {
  for (const SDL_Rect& r : rects) {
    const int x0 = std::max(r.x, 0);
    const int y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, to.width);
    const int y1 = std::min(r.y + r.h, to.height);
    if (x0 >= x1 || y0 >= y1) continue;
    const auto* src = static_cast<const uint8_t*>(from.data);
    auto* dst = static_cast<uint8_t*>(to.data);
    for (int y = y0; y < y1; ++y)
      std::memcpy(dst + y * to.pitch + x0 * 4, src + y * from.pitch + x0 * 4, static_cast<size_t>(x1 - x0) * 4);
  }
}

// Whether a rectangle holds the same pixels in two buffers of one size.
bool SameRect(const Buffer& a, const Buffer& b, const SDL_Rect& r) {
  const int x0 = std::max(r.x, 0);
  const int y0 = std::max(r.y, 0);
  const int x1 = std::min(r.x + r.w, a.width);
  const int y1 = std::min(r.y + r.h, a.height);
  const auto* p = static_cast<const uint8_t*>(a.data);
  const auto* q = static_cast<const uint8_t*>(b.data);
  const size_t rowBytes = static_cast<size_t>(std::max(x1 - x0, 0)) * 4;
  for (int y = y0; y < y1; ++y)
    if (std::memcmp(p + y * a.pitch + x0 * 4, q + y * b.pitch + x0 * 4, rowBytes) != 0) return false;
  return true;
}

// An output of the compositor's, and the device pixels it shows to a window
// unit.
struct Output {
  wl_output* output = nullptr;
  uint32_t name = 0;
  int scale = 1;
};

void OutputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {
}
void OutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void OutputDone(void*, wl_output*) {}
void OutputName(void*, wl_output*, const char*) {}

}  // namespace

struct WaylandSurface::State {
  wl_display* display = nullptr;
  wl_surface* window = nullptr;  // SDL's: it takes the input, its frame hangs from it
  wl_event_queue* queue = nullptr;
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  wl_shm* shm = nullptr;
  // Kept for outputs that come and go.
  wl_registry* registry = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
  // The outputs the picture is on, and the scale the compositor prefers for
  // it where it says so (0: it does not).
  std::vector<wl_output*> entered;
  int preferredScale = 0;
  // The scale frames are drawn at; changed: since the host last asked.
  int scale = 1;
  bool scaleChanged = false;
  // The picture: surfaces of our own over the whole of SDL's, so that a
  // frame is shown by its own commit with only its changed boxes. SDL's
  // surface is committed only when the window changes, and so its own
  // damage of the whole window (which it adds after every frame it is shown
  // in) reaches the compositor only then, under an opaque picture. The
  // picture, right of the split, is desynchronised; the panel left of it is
  // the picture's synchronised child, so that one commit of the picture
  // shows both parts of a frame together.
  wl_surface* picture = nullptr;
  wl_subsurface* subsurface = nullptr;
  wl_surface* panel = nullptr;
  wl_subsurface* panelSubsurface = nullptr;
  // SDL's surface shows a black buffer of the window's size, never mapped
  // here, that gives the window its size and its input region.
  wl_buffer* backing = nullptr;
  // The window's size in its own units as the compositor was last shown it,
  // and the buffer scale the picture was last committed with.
  int shownWidth = 0;
  int shownHeight = 0;
  int shownSplit = 0;
  int shownScale = 1;
  std::vector<std::unique_ptr<Buffer>> buffers;
  Buffer* front = nullptr;    // the one last committed
  Buffer* drawing = nullptr;  // the one Begin gave
  std::vector<SDL_Rect> changed;
  std::vector<SDL_Rect> part;

  ~State() {
    if (panelSubsurface != nullptr) wl_subsurface_destroy(panelSubsurface);
    if (panel != nullptr) wl_surface_destroy(panel);
    if (subsurface != nullptr) wl_subsurface_destroy(subsurface);
    if (picture != nullptr) wl_surface_destroy(picture);
    buffers.clear();
    if (backing != nullptr) wl_buffer_destroy(backing);
    for (auto& o : outputs) DestroyOutput(*o);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (subcompositor != nullptr) wl_subcompositor_destroy(subcompositor);
    if (compositor != nullptr) wl_compositor_destroy(compositor);
    if (shm != nullptr) wl_shm_destroy(shm);
    if (display != nullptr) wl_display_flush(display);
    if (queue != nullptr) wl_event_queue_destroy(queue);
  }

  static void DestroyOutput(Output& o) {
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(o.output)) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
      wl_output_release(o.output);
    } else {
      wl_output_destroy(o.output);
    }
  }

  static void OutputScale(void* data, wl_output* output, int32_t factor) {
    auto* state = static_cast<State*>(data);
    for (auto& o : state->outputs)
      if (o->output == output) o->scale = std::max(1, static_cast<int>(factor));
    state->Rescale();
  }

  static void Entered(void* data, wl_surface*, wl_output* output) {
    auto* state = static_cast<State*>(data);
    if (output == nullptr || std::find(state->entered.begin(), state->entered.end(), output) != state->entered.end())
      return;
    state->entered.push_back(output);
    state->Rescale();
  }

  static void Left(void* data, wl_surface*, wl_output* output) {
    auto* state = static_cast<State*>(data);
    std::erase(state->entered, output);
    state->Rescale();
  }

#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
  static void PreferredScale(void* data, wl_surface*, int32_t factor) {
    auto* state = static_cast<State*>(data);
    state->preferredScale = std::max(1, static_cast<int>(factor));
    state->Rescale();
  }
  static void PreferredTransform(void*, wl_surface*, uint32_t) {}
#endif

  // The scale to draw at: the compositor's preferred one where it says;
  // otherwise the largest of the outputs the picture is on (of ours: the
  // compositor also names the outputs SDL has bound); before it is on any,
  // the largest of all.
  void Rescale() {
    int wanted = preferredScale;
    if (wanted == 0) {
      wanted = 1;
      bool onOne = false;
      for (auto& o : outputs) {
        if (std::find(entered.begin(), entered.end(), o->output) == entered.end()) continue;
        wanted = std::max(wanted, o->scale);
        onOne = true;
      }
      if (!onOne)
        for (auto& o : outputs) wanted = std::max(wanted, o->scale);
    }
    if (wanted != scale) {
      scale = wanted;
      scaleChanged = true;
    }
  }

  static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* state = static_cast<State*>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
      // Version 2 tells the scale.
      static const wl_output_listener listener = {OutputGeometry, OutputMode, OutputDone,
                                                  OutputScale,    OutputName, OutputName};
      auto o = std::make_unique<Output>();
      o->name = name;
      o->output = static_cast<wl_output*>(wl_registry_bind(
          registry, name, &wl_output_interface, std::min<uint32_t>(version, WL_OUTPUT_RELEASE_SINCE_VERSION)));
      if (o->output == nullptr) return;
      wl_output_add_listener(o->output, &listener, state);
      state->outputs.push_back(std::move(o));
    } else if (state->shm == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
      state->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (state->compositor == nullptr && std::strcmp(interface, wl_compositor_interface.name) == 0) {
      // Version 4 damages in buffer pixels; 6, where this library knows it,
      // tells the buffer scale the compositor prefers.
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
      constexpr uint32_t kCompositorVersion = WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION;
#else
      constexpr uint32_t kCompositorVersion = 4;
#endif
      state->compositor = static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, kCompositorVersion)));
    } else if (state->subcompositor == nullptr && std::strcmp(interface, wl_subcompositor_interface.name) == 0) {
      state->subcompositor =
          static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
    }
  }
  static void GlobalRemove(void* data, wl_registry*, uint32_t name) {
    auto* state = static_cast<State*>(data);
    std::erase_if(state->outputs, [state, name](const std::unique_ptr<Output>& o) {
      if (o->name != name) return false;
      std::erase(state->entered, o->output);
      DestroyOutput(*o);
      return true;
    });
    state->Rescale();
  }

  bool FindGlobals() {
    static const wl_registry_listener listener = {Global, GlobalRemove};
    // The registry and everything made from it report to our own queue, so
    // that SDL's dispatch and ours never take each other's events.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (wrapper == nullptr) return false;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
    registry = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    if (registry == nullptr) return false;
    wl_registry_add_listener(registry, &listener, this);
    // The globals, then the outputs' scales.
    if (wl_display_roundtrip_queue(display, queue) < 0 || wl_display_roundtrip_queue(display, queue) < 0) return false;
    Rescale();
    scaleChanged = false;
    return shm != nullptr && compositor != nullptr && subcompositor != nullptr;
  }

  // Our surface over SDL's, taking no input: presses and motion go to SDL's.
  bool MakePicture() {
    picture = wl_compositor_create_surface(compositor);
    if (picture == nullptr) return false;
#ifdef WL_SURFACE_PREFERRED_BUFFER_SCALE_SINCE_VERSION
    static const wl_surface_listener listener = {Entered, Left, PreferredScale, PreferredTransform};
#else
    static const wl_surface_listener listener = {Entered, Left};
#endif
    wl_surface_add_listener(picture, &listener, this);
    subsurface = wl_subcompositor_get_subsurface(subcompositor, picture, window);
    if (subsurface == nullptr) return false;
    wl_subsurface_set_position(subsurface, 0, 0);
    wl_subsurface_set_desync(subsurface);
    panel = wl_compositor_create_surface(compositor);
    if (panel == nullptr) return false;
    panelSubsurface = wl_subcompositor_get_subsurface(subcompositor, panel, picture);
    if (panelSubsurface == nullptr) return false;
    wl_subsurface_set_sync(panelSubsurface);
    wl_region* none = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(picture, none);
    wl_surface_set_input_region(panel, none);
    wl_region_destroy(none);
    return true;
  }

  // A black buffer of this size for SDL's surface; the compositor maps it,
  // we never do.
  wl_buffer* MakeBacking(int width, int height) {
    const size_t size = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
    const int fd = memfd_create("pixloom-backing", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    wl_buffer* buffer = nullptr;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
      wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(size));
      buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_XRGB8888);
      wl_shm_pool_destroy(pool);
    }
    close(fd);
    return buffer;
  }

  // Damage of a rectangle of a buffer drawn at this scale.
  void Damage(wl_surface* target, const SDL_Rect& r, int bufferScale) {
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(target)) >= 4) {
      wl_surface_damage_buffer(target, r.x, r.y, r.w, r.h);
    } else {
      // In the surface's units, every unit the rectangle touches.
      const int x0 = r.x / bufferScale, y0 = r.y / bufferScale;
      const int x1 = (r.x + r.w + bufferScale - 1) / bufferScale, y1 = (r.y + r.h + bufferScale - 1) / bufferScale;
      wl_surface_damage(target, x0, y0, x1 - x0, y1 - y0);
    }
  }

  // Takes in the events of our queue that have arrived, waiting up to
  // timeoutMs for some; SDL's events read on the way wait in its own queue.
  bool Read(int timeoutMs) {
    while (wl_display_prepare_read_queue(display, queue) != 0) wl_display_dispatch_queue_pending(display, queue);
    wl_display_flush(display);
    pollfd connection{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&connection, 1, timeoutMs) > 0) {
      if (wl_display_read_events(display) != 0) return false;
    } else {
      wl_display_cancel_read(display);
    }
    wl_display_dispatch_queue_pending(display, queue);
    return wl_display_get_error(display) == 0;
  }

  // Buffers of an old size go once the compositor has given them back.
  void Sweep() {
    std::erase_if(buffers, [this](const std::unique_ptr<Buffer>& b) {
      const bool gone = b->retired && !b->busy();
      if (gone && b.get() == front) front = nullptr;
      return gone;
    });
  }

  Buffer* Create(int width, int height, int bufferScale) {
    auto b = std::make_unique<Buffer>();
    b->width = width;
    b->height = height;
    b->scale = bufferScale;
    b->pitch = width * 4;
    b->size = static_cast<size_t>(b->pitch) * static_cast<size_t>(height);
    // The right part's buffer starts within the first row and is counted as
    // whole rows of the stride from there: a row more than the frame.
    b->mapped = b->size + static_cast<size_t>(b->pitch);
    const int fd = memfd_create("pixloom-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return nullptr;
    bool ok = ftruncate(fd, static_cast<off_t>(b->mapped)) == 0;
    if (ok) {
      // The compositor maps it too: it must never shrink under either side.
      fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
      b->data = mmap(nullptr, b->mapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      ok = b->data != MAP_FAILED;
    }
    if (ok) {
      // The split at a whole window unit left of the screen column.
      const hostcommon::Geometry g = hostcommon::Fit(width, height);
      b->split = std::clamp((g.offsetX + kSplitColumn * g.scale) / bufferScale, 1, width / bufferScale - 1);
      const int splitX = b->split * bufferScale;
      wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(b->mapped));
      b->left = wl_shm_pool_create_buffer(pool, 0, splitX, height, b->pitch, WL_SHM_FORMAT_XRGB8888);
      b->right = wl_shm_pool_create_buffer(pool, splitX * 4, width - splitX, height, b->pitch, WL_SHM_FORMAT_XRGB8888);
      wl_shm_pool_destroy(pool);
      ok = b->left != nullptr && b->right != nullptr;
    }
    close(fd);
    if (!ok) return nullptr;
    wl_buffer_add_listener(b->left, &kBufferListener, b.get());
    wl_buffer_add_listener(b->right, &kBufferListener, b.get());
    b->surface = SDL_CreateRGBSurfaceWithFormatFrom(b->data, width, height, 32, b->pitch, SDL_PIXELFORMAT_RGB888);
    if (b->surface == nullptr) return nullptr;
    buffers.push_back(std::move(b));
    return buffers.back().get();
  }

  // Whether a buffer of this size is one to draw the next frame in.
  static bool Fits(const Buffer& b, int width, int height) {
    return !b.retired && b.width == width && b.height == height;
  }

  // A buffer of this size the compositor does not hold, or one that may be
  // made; null when there is neither. made: it is to be made.
  Buffer* Free(int width, int height, bool& made) {
    made = false;
    if (front != nullptr && !front->busy() && Fits(*front, width, height)) return front;
    int count = 0;
    for (auto& b : buffers) {
      if (!Fits(*b, width, height)) continue;
      ++count;
      if (!b->busy()) return b.get();
    }
    if (count >= kMaxBuffers) return nullptr;
    made = true;
    return nullptr;
  }

  // The buffer size of a window of width x height units at the scale drawn at.
  void DeviceSize(int width, int height, int& deviceWidth, int& deviceHeight) const {
    deviceWidth = width * scale;
    deviceHeight = height * scale;
  }

  bool CanBegin(int width, int height) {
    if (width <= 0 || height <= 0 || !Read(0)) return false;
    int w = 0, h = 0;
    DeviceSize(width, height, w, h);
    bool made = false;
    return Free(w, h, made) != nullptr || made;
  }

  SDL_Surface* Begin(int width, int height, bool& intact) {
    intact = false;
    drawing = nullptr;
    if (width <= 0 || height <= 0 || !Read(0)) return nullptr;
    int w = 0, h = 0;
    DeviceSize(width, height, w, h);
    if (front != nullptr && (front->width != w || front->height != h)) {
      for (auto& b : buffers) b->retired = true;
      front = nullptr;
    }
    Sweep();
    bool made = false;
    Buffer* b = Free(w, h, made);
    for (int waited = 0; b == nullptr && !made && waited < kReleaseWaitMs; waited += 50) {
      if (!Read(50)) return nullptr;
      b = Free(w, h, made);
    }
    if (made) b = Create(w, h, scale);
    if (b == nullptr) return nullptr;
    if (front != nullptr && b != front) {
      // Bring it up to the picture last shown.
      if (made || b->staleAll) {
        std::memcpy(b->data, front->data, b->size);
      } else {
        CopyRects(*front, *b, b->stale);
      }
    }
    intact = front != nullptr;
    b->stale.clear();
    b->staleAll = false;
    drawing = b;
    return b->surface;
  }

  // A new size or split: the picture and SDL's surface change together, the
  // picture's commit held for SDL's, which the window's new size waits for.
  // Sizes in the window's units.
  bool Resize(int width, int height, int split) {
    wl_buffer* made = MakeBacking(width, height);
    if (made == nullptr) return false;
    wl_region* opaque = wl_compositor_create_region(compositor);
    wl_region_add(opaque, 0, 0, width - split, height);
    wl_surface_set_opaque_region(picture, opaque);
    wl_region_destroy(opaque);
    opaque = wl_compositor_create_region(compositor);
    wl_region_add(opaque, 0, 0, split, height);
    wl_surface_set_opaque_region(panel, opaque);
    wl_region_destroy(opaque);
    wl_subsurface_set_position(subsurface, split, 0);
    wl_subsurface_set_position(panelSubsurface, -split, 0);
    wl_subsurface_set_sync(subsurface);
    wl_surface_commit(picture);
    wl_surface_attach(window, made, 0, 0);
    Damage(window, SDL_Rect{0, 0, width, height}, 1);
    wl_surface_commit(window);
    wl_subsurface_set_desync(subsurface);
    // The compositor has let go of the old one with that commit.
    if (backing != nullptr) wl_buffer_destroy(backing);
    backing = made;
    shownWidth = width;
    shownHeight = height;
    shownSplit = split;
    return true;
  }

  // The part of each rectangle that lies in columns from x0 up to x1, moved
  // left by x0.
  void Clip(const SDL_Rect* rects, int count, int x0, int x1, std::vector<SDL_Rect>& out) {
    out.clear();
    for (int i = 0; i < count; ++i) {
      const int left = std::max(rects[i].x, x0);
      const int right = std::min(rects[i].x + rects[i].w, x1);
      if (left < right) out.push_back(SDL_Rect{left - x0, rects[i].y, right - left, rects[i].h});
    }
  }

  bool Commit(const SDL_Rect* rects, int count) {
    Buffer* b = drawing;
    drawing = nullptr;
    if (b == nullptr) return false;
    const SDL_Rect whole{0, 0, b->width, b->height};
    if (count <= 0) {
      rects = &whole;
      count = 1;
    } else if (front != nullptr && b != front && b->width == front->width && b->height == front->height) {
      // A box drawn again as it was (a held button repaints its cell on every
      // poll) is not sent: the compositor would composite it for nothing.
      changed.clear();
      for (int i = 0; i < count; ++i)
        if (!SameRect(*front, *b, rects[i])) changed.push_back(rects[i]);
      if (changed.empty()) return true;  // b still holds the picture shown
      rects = changed.data();
      count = static_cast<int>(changed.size());
    }
    // Both parts take the new buffer, so that the old one is given back
    // whole; each is damaged where it changed.
    if (b->scale != shownScale) {
      wl_surface_set_buffer_scale(panel, b->scale);
      wl_surface_set_buffer_scale(picture, b->scale);
      shownScale = b->scale;
    }
    const int splitX = b->split * b->scale;
    wl_surface_attach(panel, b->left, 0, 0);
    Clip(rects, count, 0, splitX, part);
    for (const SDL_Rect& r : part) Damage(panel, r, b->scale);
    wl_surface_commit(panel);
    wl_surface_attach(picture, b->right, 0, 0);
    Clip(rects, count, splitX, b->width, part);
    for (const SDL_Rect& r : part) Damage(picture, r, b->scale);
    const int width = b->width / b->scale, height = b->height / b->scale;
    if (width == shownWidth && height == shownHeight && b->split == shownSplit) {
      wl_surface_commit(picture);
    } else if (!Resize(width, height, b->split)) {
      return false;
    }
    b->held = 2;
    front = b;
    for (auto& other : buffers) {
      if (other.get() == b || other->retired || other->staleAll) continue;
      other->stale.insert(other->stale.end(), rects, rects + count);
      if (other->stale.size() > kMaxStale) {
        other->stale.clear();
        other->staleAll = true;
      }
    }
    wl_display_flush(display);
    return wl_display_get_error(display) == 0;
  }
};

void WaylandSurface::WindowChanged() {
  State& s = *state_;
  if (s.backing == nullptr) return;  // the first frame commits it anyway
  // Attached again: a compositor may apply the window's acknowledged state
  // (active or not, its size) only with a commit that attaches a buffer.
  wl_surface_attach(s.window, s.backing, 0, 0);
  wl_surface_commit(s.window);
  wl_display_flush(s.display);
}

WaylandSurface::WaylandSurface(SDL_Window* window, std::unique_ptr<State> state)
    : window_(window), state_(std::move(state)) {}
WaylandSurface::~WaylandSurface() = default;

std::unique_ptr<WaylandSurface> WaylandSurface::Attach(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_WAYLAND ||
      info.info.wl.display == nullptr || info.info.wl.surface == nullptr)
    return nullptr;
  auto state = std::make_unique<State>();
  state->display = info.info.wl.display;
  state->window = info.info.wl.surface;
  state->queue = wl_display_create_queue(state->display);
  if (state->queue == nullptr || !state->FindGlobals() || !state->MakePicture()) return nullptr;
  return std::unique_ptr<WaylandSurface>(new WaylandSurface(window, std::move(state)));
#else
  (void)window;
  return nullptr;
#endif
}

SDL_Surface* WaylandSurface::Begin(bool& intact) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return state_->Begin(w, h, intact);
}

bool WaylandSurface::Show(bool full, bool /*exposed*/, const std::vector<SDL_Rect>& rects) {
  if (full) return state_->Commit(nullptr, 0);
  if (rects.empty()) return true;
  return state_->Commit(rects.data(), static_cast<int>(rects.size()));
}

bool WaylandSurface::CanBegin() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return state_->CanBegin(w, h);
}

int WaylandSurface::Scale() const { return state_->scale; }

bool WaylandSurface::TakeScaleChanged() {
  const bool changed = state_->scaleChanged;
  state_->scaleChanged = false;
  return changed;
}

bool WaylandSurface::Dispatch() { return state_->Read(0); }

int WaylandSurface::Fd() const { return wl_display_get_fd(state_->display); }

}  // namespace sdlhost
