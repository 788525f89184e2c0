// An EGL for windows that are never drawn with GL, loaded by SDL in place of
// the system's for Pixloom's Wayland window (see sdl_window.h). SDL 2.26
// makes every Wayland window an OpenGL one: it loads EGL, initialises a
// display and creates a window surface for it before the program can say
// otherwise, and the system's EGL initialises a whole GL driver for that.
// Pixloom shows its pictures in shared-memory buffers of its own, so this
// EGL has one display, one configuration and window surfaces that are mere
// handles; it makes no contexts, so nothing is ever drawn through it.
//
// Built as a module of its own: plain functions, no C++ library, no
// sanitizers.
#define EGL_NO_PLATFORM_SPECIFIC_TYPES
#include <EGL/egl.h>

#include <stdlib.h>

namespace {

struct Object {
  int kind;
};

Object theDisplay{1};
Object theConfig{2};

thread_local EGLint lastError = EGL_SUCCESS;
thread_local EGLenum boundApi = EGL_OPENGL_ES_API;

EGLBoolean Fail(EGLint error) {
  lastError = error;
  return EGL_FALSE;
}

EGLBoolean Succeed() {
  lastError = EGL_SUCCESS;
  return EGL_TRUE;
}

bool IsDisplay(EGLDisplay display) { return display == static_cast<EGLDisplay>(&theDisplay); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) EGLint eglGetError(void) {
  const EGLint error = lastError;
  lastError = EGL_SUCCESS;
  return error;
}

__attribute__((visibility("default"))) EGLDisplay eglGetDisplay(EGLNativeDisplayType) {
  lastError = EGL_SUCCESS;
  return static_cast<EGLDisplay>(&theDisplay);
}

__attribute__((visibility("default"))) EGLBoolean eglInitialize(EGLDisplay display, EGLint* major, EGLint* minor) {
  if (!IsDisplay(display)) return Fail(EGL_BAD_DISPLAY);
  if (major != nullptr) *major = 1;
  if (minor != nullptr) *minor = 4;
  return Succeed();
}

__attribute__((visibility("default"))) EGLBoolean eglTerminate(EGLDisplay display) {
  return IsDisplay(display) ? Succeed() : Fail(EGL_BAD_DISPLAY);
}

// No extensions: nothing to look up.
__attribute__((visibility("default"))) __eglMustCastToProperFunctionPointerType eglGetProcAddress(const char*) {
  return nullptr;
}

__attribute__((visibility("default"))) const char* eglQueryString(EGLDisplay display, EGLint name) {
  // Without a display, EGL 1.4 knows no strings (no client extensions).
  if (!IsDisplay(display)) {
    lastError = EGL_BAD_DISPLAY;
    return nullptr;
  }
  lastError = EGL_SUCCESS;
  switch (name) {
    case EGL_VENDOR: return "Pixloom";
    case EGL_VERSION: return "1.4 window surfaces only";
    case EGL_EXTENSIONS:
    case EGL_CLIENT_APIS: return "";
    default: lastError = EGL_BAD_PARAMETER; return nullptr;
  }
}

// One configuration, whatever is asked: SDL takes the best of those given.
__attribute__((visibility("default"))) EGLBoolean eglChooseConfig(EGLDisplay display, const EGLint*, EGLConfig* configs,
                                                                  EGLint size, EGLint* count) {
  if (!IsDisplay(display)) return Fail(EGL_BAD_DISPLAY);
  if (count == nullptr) return Fail(EGL_BAD_PARAMETER);
  *count = 0;
  if (configs == nullptr || size > 0) {
    if (configs != nullptr) configs[0] = static_cast<EGLConfig>(&theConfig);
    *count = 1;
  }
  return Succeed();
}

__attribute__((visibility("default"))) EGLBoolean eglGetConfigAttrib(EGLDisplay display, EGLConfig config,
                                                                     EGLint attribute, EGLint* value) {
  if (!IsDisplay(display)) return Fail(EGL_BAD_DISPLAY);
  if (config != static_cast<EGLConfig>(&theConfig)) return Fail(EGL_BAD_CONFIG);
  if (value == nullptr) return Fail(EGL_BAD_PARAMETER);
  switch (attribute) {
    case EGL_RED_SIZE:
    case EGL_GREEN_SIZE:
    case EGL_BLUE_SIZE: *value = 8; break;
    case EGL_BUFFER_SIZE: *value = 24; break;
    case EGL_SURFACE_TYPE: *value = EGL_WINDOW_BIT; break;
    case EGL_CONFIG_CAVEAT: *value = EGL_NONE; break;
    default: *value = 0; break;
  }
  return Succeed();
}

__attribute__((visibility("default"))) EGLSurface eglCreateWindowSurface(EGLDisplay display, EGLConfig config,
                                                                         EGLNativeWindowType, const EGLint*) {
  if (!IsDisplay(display)) {
    lastError = EGL_BAD_DISPLAY;
    return EGL_NO_SURFACE;
  }
  if (config != static_cast<EGLConfig>(&theConfig)) {
    lastError = EGL_BAD_CONFIG;
    return EGL_NO_SURFACE;
  }
  lastError = EGL_SUCCESS;
  auto* surface = static_cast<Object*>(malloc(sizeof(Object)));
  if (surface == nullptr) {
    lastError = EGL_BAD_ALLOC;
    return EGL_NO_SURFACE;
  }
  surface->kind = 3;
  return static_cast<EGLSurface>(surface);
}

__attribute__((visibility("default"))) EGLSurface eglCreatePbufferSurface(EGLDisplay, EGLConfig, const EGLint*) {
  lastError = EGL_BAD_MATCH;
  return EGL_NO_SURFACE;
}

__attribute__((visibility("default"))) EGLBoolean eglDestroySurface(EGLDisplay display, EGLSurface surface) {
  if (!IsDisplay(display)) return Fail(EGL_BAD_DISPLAY);
  if (surface == EGL_NO_SURFACE) return Fail(EGL_BAD_SURFACE);
  free(surface);
  return Succeed();
}

// No contexts: nothing is drawn through this EGL.
__attribute__((visibility("default"))) EGLContext eglCreateContext(EGLDisplay, EGLConfig, EGLContext, const EGLint*) {
  lastError = EGL_BAD_MATCH;
  return EGL_NO_CONTEXT;
}

__attribute__((visibility("default"))) EGLBoolean eglDestroyContext(EGLDisplay, EGLContext) {
  return Fail(EGL_BAD_CONTEXT);
}

__attribute__((visibility("default"))) EGLBoolean eglMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read,
                                                                 EGLContext context) {
  if (!IsDisplay(display)) return Fail(EGL_BAD_DISPLAY);
  // Only releasing the current context, which there never is, succeeds.
  if (context == EGL_NO_CONTEXT && draw == EGL_NO_SURFACE && read == EGL_NO_SURFACE) return Succeed();
  return Fail(EGL_BAD_CONTEXT);
}

__attribute__((visibility("default"))) EGLBoolean eglSwapBuffers(EGLDisplay, EGLSurface) {
  return Fail(EGL_BAD_CONTEXT);
}

__attribute__((visibility("default"))) EGLBoolean eglSwapInterval(EGLDisplay, EGLint) { return Fail(EGL_BAD_CONTEXT); }

__attribute__((visibility("default"))) EGLBoolean eglWaitNative(EGLint) { return Succeed(); }

__attribute__((visibility("default"))) EGLBoolean eglWaitGL(void) { return Succeed(); }

__attribute__((visibility("default"))) EGLBoolean eglBindAPI(EGLenum api) {
  if (api != EGL_OPENGL_API && api != EGL_OPENGL_ES_API) return Fail(EGL_BAD_PARAMETER);
  boundApi = api;
  return Succeed();
}

__attribute__((visibility("default"))) EGLenum eglQueryAPI(void) { return boundApi; }

}  // extern "C"
