"""Drives the real Pixloom window under Xvfb: for tests and measurements.

A private X server, the program in a fresh start directory, its window found by
title, its pixels read back with exact colours, and real input events (XTest,
through xdotool). Waiting is always on what the window shows or what the
process prints, with a deadline; a failed wait saves the window as a PNG, and
the expected picture beside it, in the artifacts directory.

    import pixwin

    with pixwin.Xvfb() as x:
        with x.launch(pixwin.program()) as app:
            app.wait_screen(expected_rgb, "work-screen")   # 640 x 480 RGB bytes
            app.click(40, 104)                            # screen pixels
            status, out, err = app.wait_exit()

Screen coordinates are the editor's 640 x 480 pixels; the helpers turn them
into window positions through the window's whole-number scale and letterbox,
measured from its size as the program fits the screen into it.

The same tests run on Wayland when PIXWIN_WAYLAND=1: desktop() then gives a
Weston compositor inside the Xvfb display, whose output is an X window, so the
pixels are read and the input is made the same way; the client's place in that
output is found by reading pixels.

Environment: PIXLOOM (the program, default build/pixloom of the source tree),
PIXWIN_ARTIFACTS (where failure pictures go, default the working directory),
PIXWIN_WAYLAND (1: run on Wayland through Weston), PIXWIN_WINE (1: the program is
a Windows one under Wine).
"""

import ctypes
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time

import PIL.Image

SCREEN_WIDTH = 640
SCREEN_HEIGHT = 480

# The 16 colours as the window shows them.
PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
BLACK = PALETTE[0]
WHITE = PALETTE[15]

# Where the editor puts the arrow when it starts.
START_ARROW = (200, 100)

# The exit status a test uses to tell CTest it was skipped.
SKIP = 77


class WaitTimeout(AssertionError):
    """A wait on the window or the process ran past its deadline."""


def main():
    """Runs the module's unittest cases; a run whose cases were all skipped
    exits with the skip status, so that CTest shows it skipped."""
    import unittest
    require_tools()
    result = unittest.main(module="__main__", exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    sys.exit(SKIP if result.testsRun and len(result.skipped) == result.testsRun else 0)


def have_xvfb():
    return shutil.which("Xvfb") is not None


def on_wayland():
    """Whether the tests are asked to run on Wayland (through Weston)."""
    return os.environ.get("PIXWIN_WAYLAND") == "1"


def on_wine():
    """Whether the program under test is a Windows one, run under Wine."""
    return os.environ.get("PIXWIN_WINE") == "1"


def runs_on(*hosts):
    """Marks the hosts a case is registered with CTest for: "x11" (the window
    under Xvfb), "wayland" (under Weston), "wine" (the Windows program). An
    unmarked case is registered for all three (tests/support/list_cases.py
    reads the marks); run by hand, a case runs wherever it is asked to."""
    def mark(test):
        test.pixwin_hosts = hosts
        return test
    return mark


def require_tools():
    """Exits with the skip status when Xvfb is missing; fails on other tools."""
    if not have_xvfb():
        print("Xvfb is not installed: window tests skipped")
        sys.exit(SKIP)
    tools = ["xdotool", "import"] + (["weston"] if on_wayland() else [])
    for tool in tools:
        if shutil.which(tool) is None:
            raise RuntimeError(tool + " is not installed (tools/install-deps.sh installs it)")


def desktop(*args, **kw):
    """A display for the tests: a bare Xvfb, or Weston inside one when the
    tests run on Wayland. Both take Xvfb's arguments."""
    return Weston(*args, **kw) if on_wayland() else Xvfb(*args, **kw)


def program():
    """The path of the pixloom executable under test."""
    path = os.environ.get("PIXLOOM")
    if path:
        return path
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.join(here, "..", "..", "build", "pixloom")


def artifacts_dir():
    path = os.environ.get("PIXWIN_ARTIFACTS", os.getcwd())
    os.makedirs(path, exist_ok=True)
    return path


def wait_until(condition, timeout, what, interval=0.01):
    """Calls condition() until it returns a true value, which it returns."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def write_png(path, width, height, rgb):
    """Writes width x height RGB bytes as a PNG."""
    PIL.Image.frombytes("RGB", (width, height), bytes(rgb)).save(path)


def indices_to_rgb(indices):
    """640 x 480 colour indices (bytes) as RGB bytes."""
    table = [bytes(c) for c in PALETTE]
    return b"".join(table[i & 15] for i in indices)


def fit(width, height):
    """The whole-number scale and the letterbox offsets of the screen in a window."""
    scale = max(1, min(width // SCREEN_WIDTH, height // SCREEN_HEIGHT))
    return scale, (width - SCREEN_WIDTH * scale) // 2, (height - SCREEN_HEIGHT * scale) // 2


class Shot:
    """The window's pixels at one moment, as RGB bytes row by row."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb
        self.scale, self.offset_x, self.offset_y = fit(width, height)

    def pixel(self, x, y):
        """The colour at a window position."""
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def screen_pixel(self, x, y):
        """The colour of a screen pixel (the top left of its scaled block)."""
        return self.pixel(self.offset_x + x * self.scale, self.offset_y + y * self.scale)

    def screen(self):
        """The screen scaled back down to 640 x 480 RGB bytes."""
        s, ox, oy = self.scale, self.offset_x, self.offset_y
        out = bytearray()
        line = bytearray(SCREEN_WIDTH * 3)
        for y in range(SCREEN_HEIGHT):
            start = ((oy + y * s) * self.width + ox) * 3
            row = self.rgb[start:start + SCREEN_WIDTH * s * 3]
            if s == 1:
                out += row
            else:
                # The top left pixel of every block: red, green and blue apart.
                for c in range(3):
                    line[c::3] = row[c::3 * s]
                out += line
        return bytes(out)

    def crisp(self):
        """Whether every screen pixel is a uniform block of scale x scale."""
        s, ox, oy = self.scale, self.offset_x, self.offset_y
        for y in range(SCREEN_HEIGHT):
            first = ((oy + y * s) * self.width + ox) * 3
            row = self.rgb[first:first + SCREEN_WIDTH * s * 3]
            for k in range(1, s):
                start = ((oy + y * s + k) * self.width + ox) * 3
                if self.rgb[start:start + len(row)] != row:
                    return False
            if s > 1:
                for x in range(SCREEN_WIDTH):
                    block = row[x * s * 3:(x + 1) * s * 3]
                    if block != block[:3] * s:
                        return False
        return True

    def border_black(self):
        """Whether everything outside the scaled screen is black."""
        s, ox, oy = self.scale, self.offset_x, self.offset_y
        black = bytes(BLACK)
        for y in range(self.height):
            row = self.rgb[y * self.width * 3:(y + 1) * self.width * 3]
            if y < oy or y >= oy + SCREEN_HEIGHT * s:
                if row != black * self.width:
                    return False
            elif row[:ox * 3] != black * ox or row[(ox + SCREEN_WIDTH * s) * 3:] != black * (
                    self.width - ox - SCREEN_WIDTH * s):
                return False
        return True

    def save(self, path):
        write_png(path, self.width, self.height, self.rgb)


class BusyCore:
    """Four busy loops on one processor core, for the program under test to
    share it with (prefix, its launch prefix): it gets a fifth of a core, as
    on a machine busy with other work. The loops end with the block."""

    def __init__(self, loops=4):
        self.core = max(os.sched_getaffinity(0))
        self.prefix = ["taskset", "-c", str(self.core)]
        self.loops = loops
        self.procs = []

    def __enter__(self):
        try:
            for _ in range(self.loops):
                self.procs.append(subprocess.Popen(self.prefix + ["sh", "-c", "while :; do :; done"]))
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        for proc in self.procs:
            proc.kill()
            proc.wait()
        self.procs = []


def end_process(proc):
    """Ends a server started here: asked first, killed after 5 s."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Xvfb:
    """A private X server on a free display, stopped when the block ends."""

    # Key repeat starts late, so that a key held a little long under load does
    # not repeat; a test of repeat asks for a short delay.
    def __init__(self, width=1600, height=1200, depth=24, repeat_delay=3000, repeat_interval=30,
                 extra_args=()):
        self.width = width
        self.height = height
        self.repeat_delay = repeat_delay
        self.repeat_interval = repeat_interval
        self.args = ["-screen", "0", "%dx%dx%d" % (width, height, depth), "-nolisten", "tcp", "-noreset",
                     "-ardelay", str(repeat_delay), "-arinterval", str(repeat_interval)] + list(extra_args)
        self.proc = None
        self.display = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self, timeout=15):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd)] + self.args,
                                     pass_fds=(write_fd,), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write_fd)
        data = b""
        deadline = time.monotonic() + timeout
        try:
            while not data.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise WaitTimeout("Xvfb did not report its display")
                piece = os.read(read_fd, 64)
                if not piece:
                    raise RuntimeError("Xvfb ended before it started")
                data += piece
        except BaseException:
            self.stop()
            raise
        finally:
            os.close(read_fd)
        self.display = ":" + data.decode().strip()
        # The desktop pointer starts out of the way, above the left corner.
        self.xdotool("mousemove", "0", "0")

    def stop(self):
        end_process(self.proc)
        self.proc = None

    def lose(self):
        """The display goes away under the programs on it: the X server ends."""
        self.stop()

    def lost_line(self):
        """What the program says on standard error when this display goes."""
        return re.escape("pixloom: lost the connection to the display %s (X11)" % self.display) + "\n"

    def env(self, **extra):
        """An environment for programs on this display, with SDL pinned to X11."""
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(DISPLAY=self.display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy")
        env.update(extra)
        return env

    def xdotool(self, *args, timeout=10):
        result = subprocess.run(["xdotool"] + list(args), env=self.env(), capture_output=True,
                                timeout=timeout, text=True)
        if result.returncode != 0 and args[0] != "search":
            raise RuntimeError("xdotool %s failed: %s" % (" ".join(args), result.stderr.strip()))
        return result.stdout

    def bind_keysyms(self, names):
        """Gives each keysym that has no key a spare keycode of its own, before a
        program starts. Left to xdotool, such a keysym is bound for the moment of
        the key press and unbound at once, and a client that reads the key event
        after the unbinding, as a busy machine makes it, sees no character."""
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        x.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        x.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
        x.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                             ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        dpy = x.XOpenDisplay(self.display.encode())
        if not dpy:
            raise RuntimeError("cannot open display %s" % self.display)
        try:
            low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
            x.XDisplayKeycodes(dpy, ctypes.byref(low), ctypes.byref(high))
            count = high.value - low.value + 1
            syms = x.XGetKeyboardMapping(dpy, low.value, count, ctypes.byref(per))
            spare = [low.value + i for i in range(count)
                     if all(syms[i * per.value + j] == 0 for j in range(per.value))]
            x.XFree(syms)
            for name in names:
                keysym = x.XStringToKeysym(name.encode())
                if keysym == 0:
                    raise ValueError("no keysym is called %s" % name)
                if x.XKeysymToKeycode(dpy, keysym) != 0:
                    continue
                if not spare:
                    raise RuntimeError("no spare keycode left for %s" % name)
                x.XChangeKeyboardMapping(dpy, spare.pop(), 2, (ctypes.c_ulong * 2)(keysym, keysym), 1)
            x.XSync(dpy, 0)
        finally:
            x.XCloseDisplay(dpy)

    def launch(self, path=None, args=(), env=None, stdin=subprocess.DEVNULL, title="Pixloom", directory=None,
               prefix=()):
        """Starts a program whose window has this title, in a fresh start directory,
        or in the given one (which is then the caller's and is kept). A prefix is a
        command that runs the program, such as one that changes the user."""
        return App(self, path or program(), list(args), env or {}, stdin, title, directory, list(prefix))


class App:
    """A program with a window on an Xvfb display. Its output is collected as it
    comes; the block's end kills it if it is still running and removes the
    start directory it made."""

    def __init__(self, xvfb, path, args, env, stdin, title, directory=None, prefix=()):
        self.xvfb = xvfb
        self.title = title
        self.own_directory = directory is None
        self.directory = tempfile.mkdtemp(prefix="pixwin-") if directory is None else directory
        self.started = time.monotonic()
        self.proc = self.start_process(path, args, env, stdin, prefix)
        self.out = b""
        self.err = b""
        self.window = None
        self.width = self.height = 0

    def start_process(self, path, args, env, stdin, prefix):
        return subprocess.Popen(list(prefix) + [os.path.abspath(path)] + args, cwd=self.directory,
                                env=self.xvfb.env(**env), stdin=stdin, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        if self.own_directory:
            shutil.rmtree(self.directory, ignore_errors=True)

    # -- the process ---------------------------------------------------------

    def read_output(self, timeout=0.0):
        """Takes in what the program has written, waiting up to timeout for some."""
        streams = [s for s in (self.proc.stdout, self.proc.stderr) if s is not None and not s.closed]
        if not streams:
            return False
        ready = select.select(streams, [], [], timeout)[0]
        for stream in ready:
            data = os.read(stream.fileno(), 65536)
            if not data:
                stream.close()
            elif stream is self.proc.stdout:
                self.out += data
            else:
                self.err += data
        return bool(ready)

    def wait_output(self, condition, timeout=10, what="output"):
        """Waits until condition(stdout bytes) holds; returns its value."""
        deadline = time.monotonic() + timeout
        while True:
            value = condition(self.out)
            if value:
                return value
            left = deadline - time.monotonic()
            if left <= 0:
                raise WaitTimeout("timed out waiting for %s; stdout so far: %r, stderr: %r"
                                  % (what, self.out, self.err))
            if not self.read_output(min(left, 0.5)) and self.proc.poll() is not None:
                self.read_output()
                if not condition(self.out):
                    raise AssertionError("program ended (status %s) before %s; stdout: %r, stderr: %r"
                                         % (self.proc.returncode, what, self.out, self.err))

    def wait_exit(self, timeout=10):
        """Waits for the program to end: (status, stdout, stderr) as text."""
        deadline = time.monotonic() + timeout
        while self.proc.poll() is None:
            if time.monotonic() >= deadline:
                self.save_failure("exit-timeout")
                raise WaitTimeout("program still running after %.1f s; stdout: %r" % (timeout, self.out))
            self.read_output(0.05)
        # What is left in the pipes, up to their end.
        while self.read_output(1.0):
            pass
        return self.proc.returncode, self.out.decode("utf-8", "replace"), self.err.decode("utf-8", "replace")

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for stream in (self.proc.stdout, self.proc.stderr):
            if stream is not None and not stream.closed:
                stream.close()

    def pid(self):
        return self.proc.pid

    # -- the window ----------------------------------------------------------

    def find_window(self, timeout=10):
        """Waits for the program's window to be mapped; returns its id."""
        if self.window is not None:
            return self.window

        def look():
            if self.proc.poll() is not None:
                self.read_output()
                raise AssertionError("program ended (status %s) before its window showed; stdout: %r, "
                                     "stderr: %r" % (self.proc.returncode, self.out, self.err))
            found = self.xvfb.xdotool("search", "--onlyvisible", "--name", "^%s$" % self.title).split()
            return found[0] if found else None

        self.window = wait_until(look, timeout, "the %s window" % self.title)
        self.update_geometry()
        return self.window

    def update_geometry(self):
        info = {}
        for line in self.xvfb.xdotool("getwindowgeometry", "--shell", self.find_window()).splitlines():
            key, _, value = line.partition("=")
            info[key] = value
        self.width = int(info["WIDTH"])
        self.height = int(info["HEIGHT"])
        return self.width, self.height

    def shot(self):
        """The window's pixels now (the window must lie within the screen)."""
        window = self.find_window()
        for _ in range(5):
            result = subprocess.run(["import", "-window", window, "-depth", "8", "rgb:-"],
                                    env=self.xvfb.env(), capture_output=True, timeout=20)
            if result.returncode != 0:
                raise RuntimeError("import failed: " + result.stderr.decode(errors="replace"))
            self.update_geometry()
            if len(result.stdout) == self.width * self.height * 3:
                return Shot(self.width, self.height, result.stdout)
            # The window changed size between the two looks: look again.
        raise RuntimeError("the window's picture does not match its size %dx%d (off the screen?)"
                           % (self.width, self.height))

    def wait_for(self, condition, timeout=10, what="the window", expected=None, name="wait"):
        """Takes shots until condition(shot) holds; returns the shot. On timeout
        saves the last shot (and the expected 640 x 480 RGB, if given)."""
        deadline = time.monotonic() + timeout
        while True:
            shot = self.shot()
            if condition(shot):
                return shot
            if time.monotonic() >= deadline:
                where = self.save_failure(name, shot, expected)
                raise WaitTimeout("timed out after %.1f s waiting for %s (pictures: %s)" % (timeout, what, where))
            if self.proc.poll() is not None:
                self.read_output()
                raise AssertionError("program ended (status %s) while waiting for %s; stdout: %r"
                                     % (self.proc.returncode, what, self.out))

    def wait_screen(self, expected, name, timeout=10):
        """Waits until the window shows exactly this 640 x 480 RGB screen."""
        return self.wait_for(lambda shot: shot.screen() == expected, timeout,
                             "the window to show %s" % name, expected, name)

    def save_failure(self, name, shot=None, expected=None):
        """Saves name-ACTUAL.png (the whole window) and name-EXPECTED.png."""
        directory = artifacts_dir()
        actual = os.path.join(directory, name + "-ACTUAL.png")
        try:
            (shot or self.shot()).save(actual)
        except Exception as error:  # the window may be gone
            return "no window picture (%s)" % error
        if expected is not None:
            write_png(os.path.join(directory, name + "-EXPECTED.png"), SCREEN_WIDTH, SCREEN_HEIGHT, expected)
        return actual

    # -- input ---------------------------------------------------------------

    def window_position(self, x, y):
        """The window position at the middle of a screen pixel."""
        self.find_window()
        s, ox, oy = fit(self.width, self.height)
        return ox + x * s + s // 2, oy + y * s + s // 2

    def move_args(self, wx, wy):
        """xdotool's words for a move of the desktop pointer to a window
        position (may be outside it)."""
        return ["mousemove", "--window", self.find_window(), "--", str(wx), str(wy)]

    def move_window(self, wx, wy):
        """Moves the desktop pointer to a window position (may be outside it)."""
        self.xvfb.xdotool(*self.move_args(wx, wy))

    def move(self, x, y):
        self.move_window(*self.window_position(x, y))

    def press(self, x, y, button=1):
        self.move(x, y)
        self.xvfb.xdotool("mousedown", str(button))

    def release(self, x, y, button=1):
        self.move(x, y)
        self.xvfb.xdotool("mouseup", str(button))

    def click(self, x, y, button=1):
        self.press(x, y, button)
        self.xvfb.xdotool("mouseup", str(button))

    def drag(self, points, button=1):
        """Presses at the first point, moves through the others, releases at
        the last: each move sent as a mouse sends it, without waiting for the
        program to take the one before."""
        first, rest = points[0], points[1:]
        self.press(first[0], first[1], button)
        for x, y in rest:
            self.move(x, y)
        self.xvfb.xdotool("mouseup", str(button))

    def burst_drag(self, points, button=1):
        """As drag, but the move to the first point, the press, every move and
        the release in one xdotool run, within a few milliseconds: a fast
        mouse, whose moves a busy program finds queued together."""
        words = []
        for i, (x, y) in enumerate(points):
            words += self.move_args(*self.window_position(x, y))
            if i == 0:
                words += ["mousedown", str(button)]
        self.xvfb.xdotool(*words, "mouseup", str(button))

    def focus(self):
        self.xvfb.xdotool("windowfocus", "--sync", self.find_window())

    def key(self, *names):
        """Presses keys by X keysym name, with modifiers as in xdotool: "ctrl+a"."""
        self.focus()
        self.xvfb.xdotool("key", "--clearmodifiers", *names)

    def type(self, text):
        self.focus()
        self.xvfb.xdotool("type", "--clearmodifiers", text)

    def position(self):
        """The window's place on the X screen."""
        info = dict(line.partition("=")[::2] for line in
                    self.xvfb.xdotool("getwindowgeometry", "--shell", self.find_window()).splitlines())
        return int(info["X"]), int(info["Y"])

    def move_to(self, x, y):
        """Moves the window to a place on the X screen."""
        self.xvfb.xdotool("windowmove", "--sync", self.find_window(), str(x), str(y))

    def resize(self, width, height):
        """Resizes the window (as a user's drag of its frame would), first moving
        it to the screen's corner when the new size would not fit where it is."""
        x, y = self.position()
        if x + width > self.xvfb.width or y + height > self.xvfb.height:
            self.move_to(0, 0)
        self.xvfb.xdotool("windowsize", "--sync", self.find_window(), str(width), str(height))
        self.update_geometry()

    def close_button(self):
        """Asks the window to close as a window manager's close button does:
        a WM_DELETE_WINDOW message (bare Xvfb has no window manager)."""
        send_delete_window(self.xvfb.display, int(self.find_window()))


# What Weston is told: no panel, no animations, no screen lock, a plain
# background that no picture of the editor's can be mistaken for, and the key
# repeat of the X server it runs in (Wayland clients repeat keys themselves).
WESTON_INI = """[core]
idle-time=0

[keyboard]
repeat-delay=%(delay)d
repeat-rate=%(rate)d

[shell]
panel-position=none
background-image=
background-color=0xff3a5f3a
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
"""

# The colour of the background, as the output shows it.
WESTON_BACKGROUND = (0x3a, 0x5f, 0x3a)


class Weston(Xvfb):
    """Weston with its X11 backend inside a private Xvfb: a Wayland display on
    a private socket in a private runtime directory (mode 0700), whose whole
    output is one X window at the screen's corner. Programs launched here get
    only the Wayland display; xdotool and the pixel reads use the X one.

    scale is the output's scale, as a laptop at 200 % has 2: the output
    window is the X screen's size in device pixels, and clients see an
    output scale times smaller in their own units. second_scale adds a
    second output of that scale and the same size in device pixels, to the
    right of the first (in X and in the compositor's layout), its X window
    in second_output; the X screen is twice as wide."""

    def __init__(self, width=1600, height=1200, *args, scale=1, second_scale=None, **kw):
        super().__init__(width * (2 if second_scale else 1), height, *args, **kw)
        self.width = width
        self.scale = scale
        self.second_scale = second_scale
        self.second_output = None
        self.weston = None
        self.runtime = None
        self.socket = None
        self.output = None  # the output's X window
        self.log = None

    def start(self, timeout=15):
        super().start(timeout)
        try:
            self.start_weston(timeout)
        except BaseException:
            self.stop()
            raise

    def start_weston(self, timeout):
        self.runtime = tempfile.mkdtemp(prefix="pixwin-wayland-")
        os.chmod(self.runtime, 0o700)
        self.socket = "pixwin-%d" % os.getpid()
        config = os.path.join(self.runtime, "weston.ini")
        outputs = []
        with open(config, "w") as f:
            f.write(WESTON_INI % {"delay": self.repeat_delay, "rate": max(1, 1000 // self.repeat_interval)})
            if self.second_scale:
                for name, scale in (("X1", self.scale), ("X2", self.second_scale)):
                    f.write("\n[output]\nname=%s\nmode=%dx%d\nscale=%d\n"
                            % (name, self.width // scale, self.height // scale, scale))
                # Each output's size and scale from its section alone: the
                # command line's would stand for both.
                outputs = ["--output-count=2"]
        env = self.env(XDG_RUNTIME_DIR=self.runtime)
        self.log = open(os.path.join(self.runtime, "weston.log"), "w+")
        self.weston = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", "--use-pixman", "--config=" + config, "--socket=" + self.socket]
            + (outputs or ["--width=%d" % (self.width // self.scale), "--height=%d" % (self.height // self.scale),
                           "--scale=%d" % self.scale]),
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)

        def ready():
            if self.weston.poll() is not None:
                self.log.seek(0)
                raise RuntimeError("weston ended (status %s): %s" % (self.weston.returncode, self.log.read()[-2000:]))
            if not os.path.exists(os.path.join(self.runtime, self.socket)):
                return None
            found = self.xdotool("search", "--class", "^Weston Compositor$").split()
            if self.second_scale:
                # Told apart by their titles, which end in the outputs' names.
                named = {self.xdotool("getwindowname", window).strip()[-2:]: window for window in found}
                if "X1" not in named or "X2" not in named:
                    return None
                self.second_output = named["X2"]
                return named["X1"]
            return found[0] if found else None

        self.output = wait_until(ready, timeout, "weston's socket and output window", 0.05)
        if self.second_output:
            self.xdotool("windowmove", "--sync", self.second_output, str(self.width), "0")
        # The output shows its background once the shell has drawn it.
        wait_until(lambda: self.output_shot().pixel(self.width - 1, self.height - 1) == WESTON_BACKGROUND,
                   timeout, "weston's background", 0.05)
        # The output holds the X focus from the start, so that the compositor
        # never passes its keyboard focus around while a test types.
        self.xdotool("windowfocus", "--sync", self.output)
        # The compositor's pointer starts in the corner, away from new windows.
        self.xdotool("mousemove", "--window", self.output, "1", "1")
        self.xdotool("mousemove", "--window", self.output, "0", "0")

    def stop(self):
        end_process(self.weston)
        self.weston = None
        if self.log is not None:
            self.log.close()
            self.log = None
        if self.runtime is not None:
            shutil.rmtree(self.runtime, ignore_errors=True)
            self.runtime = None
        super().stop()

    def lose(self):
        """The compositor ends; the X server it showed on stays."""
        end_process(self.weston)
        self.weston = None

    def lost_line(self):
        return re.escape("pixloom: lost the connection to the display %s (Wayland: " % self.socket) + "[^)\n]+\)\n"

    def client_env(self, **extra):
        """An environment for programs on the Wayland display, with SDL pinned to it."""
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.update(WAYLAND_DISPLAY=self.socket, XDG_RUNTIME_DIR=self.runtime, SDL_VIDEODRIVER="wayland",
                   SDL_AUDIODRIVER="dummy")
        if "ASAN_OPTIONS" in env:
            # The Wayland libraries keep no frame pointers: a sanitizer build
            # traces allocations the slow way, so that what the desktop's own
            # libraries keep to the end is put down to them and suppressed.
            env["ASAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
        env.update(extra)
        return env

    def output_shot(self, window=None):
        """The whole output's pixels now (or the second output's, given its window)."""
        result = subprocess.run(["import", "-window", window or self.output, "-depth", "8", "rgb:-"], env=self.env(),
                                capture_output=True, timeout=20)
        if result.returncode != 0 or len(result.stdout) != self.width * self.height * 3:
            raise RuntimeError("import of weston's output failed: " + result.stderr.decode(errors="replace"))
        return Shot(self.width, self.height, result.stdout)

    def launch(self, path=None, args=(), env=None, stdin=subprocess.DEVNULL, title="Pixloom", directory=None,
               prefix=()):
        return WaylandApp(self, path or program(), list(args), env or {}, stdin, title, directory, list(prefix))


def find_screen(shot):
    """Where Pixloom's screen is in a picture, and its scale: the white line
    under the title row (screen row 20, from column 1 to 639, black at column
    0) is looked for, largest scale first. None when it is not there."""
    for scale in (4, 3, 2, 1):
        line = bytes(BLACK) * scale + bytes(WHITE) * (639 * scale)
        start = 0
        while True:
            i = shot.rgb.find(line, start)
            if i < 0:
                break
            if i % 3 == 0:
                x, y = (i // 3) % shot.width, (i // 3) // shot.width
                top = y - 20 * scale
                if top >= 0 and x + 640 * scale <= shot.width and top + 480 * scale <= shot.height:
                    return x, top, scale
            start = i + 1
    return None


class WaylandApp(App):
    """A program with a window on Weston. Its window is the part of weston's
    output that its surface covers: found, when the window shows, by the
    screen's picture at a whole scale and no letterbox (as a new window opens),
    and followed through resizes made by dragging the window's corner."""

    def __init__(self, weston, path, args, env, stdin, title, directory=None, prefix=()):
        self.weston = weston
        self.left = self.top = 0  # the window's place in the output
        self.arrow = START_ARROW  # where the pointer last went over the screen
        self.input_known = False  # a move has been seen to reach the program
        super().__init__(weston, path, args, env, stdin, title, directory, prefix)

    def start_process(self, path, args, env, stdin, prefix):
        return subprocess.Popen(list(prefix) + [os.path.abspath(path)] + args, cwd=self.directory,
                                env=self.weston.client_env(**env), stdin=stdin, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def find_window(self, timeout=10):
        if self.window is not None:
            return self.window
        seen = [None]

        def look():
            if self.proc.poll() is not None:
                self.read_output()
                raise AssertionError("program ended (status %s) before its window showed; stdout: %r, "
                                     "stderr: %r" % (self.proc.returncode, self.out, self.err))
            # A window that has just been mapped may still be placed anew (its
            # frame's geometry arriving late): its place is the one two looks
            # in a row agree on.
            found, seen[0] = seen[0], find_screen(self.weston.output_shot())
            return seen[0] if seen[0] is not None and seen[0] == found else None

        self.left, self.top, scale = wait_until(look, timeout, "the %s window on weston" % self.title, 0.05)
        self.width, self.height = SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale
        self.window = self.weston.output
        return self.window

    def update_geometry(self):
        return self.width, self.height

    def save_failure(self, name, shot=None, expected=None):
        """As on X11, and weston's log beside the pictures."""
        where = super().save_failure(name, shot, expected)
        if self.weston.log is not None:
            self.weston.log.flush()
            shutil.copyfile(self.weston.log.name, os.path.join(artifacts_dir(), name + "-weston.log"))
        return where

    def shot(self):
        self.find_window()
        whole = self.weston.output_shot()
        if self.left + self.width > whole.width or self.top + self.height > whole.height:
            raise RuntimeError("the window lies partly outside weston's output")
        row = whole.width * 3
        rgb = b"".join(whole.rgb[y * row + self.left * 3:y * row + (self.left + self.width) * 3]
                       for y in range(self.top, self.top + self.height))
        return Shot(self.width, self.height, rgb)

    def position(self):
        self.find_window()
        return self.left, self.top

    def title_bar(self, shot):
        """The rows of the title bar above the picture (first, last) and its colour:
        the band of one colour that ends where the picture begins."""
        x = self.left + 4
        colour = shot.pixel(x, self.top - 1)
        first = self.top - 1
        while first > 0 and shot.pixel(x, first - 1) == colour:
            first -= 1
        if self.top - first < 8:
            raise AssertionError("no title bar above the window (%r, %d rows)" % (colour, self.top - first))
        return first, self.top - 1, colour

    def settle(self, left, top, what):
        """Waits until the window shows its screen as a window of its size at
        this place would (after the compositor moved or resized it)."""
        scale, offset_x, offset_y = fit(self.width, self.height)
        want = (left + offset_x, top + offset_y, scale)
        seen = []

        def look():
            seen[:] = [find_screen(self.weston.output_shot())]
            return seen[0] == want

        try:
            wait_until(look, 10, what, 0.05)
        except WaitTimeout:
            raise WaitTimeout("the screen should be at %r (x, y, scale) in weston's output after %s, but is at %r"
                              % (want, what, seen[0] if seen else None)) from None
        self.left, self.top = left, top

    def compositor_drag(self, x, y, dx, dy, button=1, keys=()):
        """Presses at an output position (with keys held), moves by (dx, dy), releases."""
        self.xvfb.xdotool("windowfocus", "--sync", self.window)
        self.xvfb.xdotool("mousemove", "--window", self.window, str(x), str(y))
        for key in keys:
            self.xvfb.xdotool("keydown", key)
        self.xvfb.xdotool("mousedown", str(button))
        for k in (1, 2, 3, 4):
            self.xvfb.xdotool("mousemove", "--window", self.window, str(x + dx * k // 4), str(y + dy * k // 4))
        self.xvfb.xdotool("mouseup", str(button))
        for key in reversed(keys):
            self.xvfb.xdotool("keyup", key)

    def move_to(self, x, y):
        """Moves the window (its picture's corner) as a user does on weston:
        Super and the left button held over it, dragged. The arrow is then put
        back where it was."""
        self.find_window()
        arrow = self.arrow
        self.compositor_drag(self.left + self.width // 2, self.top + self.height // 2, x - self.left, y - self.top,
                  button=1, keys=("super",))
        self.settle(x, y, "the move")
        self.move(*arrow)

    def resize(self, width, height):
        """Resizes the window as a user does on weston: Super and the right
        button held inside the window's bottom right part, dragged (the top
        left corner stays), first moving it to the output's corner when the new
        size would not fit where it is. The arrow is then put back where it
        was: the drag began over the picture."""
        self.find_window()
        if self.left + width > self.weston.width or self.top + height > self.weston.height:
            first, _, _ = self.title_bar(self.weston.output_shot())
            self.move_to(0, self.top - first)
        arrow = self.arrow
        self.compositor_drag(self.left + self.width - 20, self.top + self.height - 20, width - self.width,
                  height - self.height, button=3, keys=("super",))
        self.width, self.height = width, height
        self.settle(self.left, self.top, "the resize")
        self.move(*arrow)

    # Where the arrow is sent to learn that input reaches the program: away
    # from where it starts and from everything a test points at.
    PROBE = (320, 470)

    def known_input(self, timeout=10):
        """Waits, before the first pointer action, until a move over the
        picture has reached the program: the arrow leaves where it was. A press
        made earlier could land on a surface of the window's frame, or on none,
        and be lost without a trace."""
        if self.input_known:
            return
        before = self.shot()
        s, ox, oy = fit(self.width, self.height)
        x, y = self.PROBE
        self.xvfb.xdotool("mousemove", "--window", self.window, "--", str(self.left + ox + x * s + s // 2),
                          str(self.top + oy + y * s + s // 2))
        self.wait_for(lambda shot: shot.rgb != before.rgb, timeout, "the arrow to follow the first move",
                      name="first-move")
        self.arrow = self.PROBE
        self.input_known = True

    def move_args(self, wx, wy):
        self.find_window()
        self.known_input()
        s, ox, oy = fit(self.width, self.height)
        if 0 <= wx < self.width and 0 <= wy < self.height:
            self.arrow = ((wx - ox) // s, (wy - oy) // s)
        return ["mousemove", "--window", self.window, "--", str(self.left + wx), str(self.top + wy)]

    def close_button(self):
        """Clicks the close button of the window's title bar: the rightmost
        mark in the bar."""
        self.find_window()
        shot = self.weston.output_shot()
        first, last, colour = self.title_bar(shot)
        middle = (first + last) // 2
        marks = [x for x in range(self.left + self.width - 1, self.left + self.width - 80, -1)
                 if sum(shot.pixel(x, middle)) > sum(colour) + 150]
        if not marks:
            raise AssertionError("no close button in the title bar")
        # The rightmost mark, up to the first gap in it.
        right = left = marks[0]
        for x in marks[1:]:
            if x < left - 3:
                break
            left = x
        self.xvfb.xdotool("mousemove", "--window", self.window, str((left + right) // 2), str(middle))
        self.xvfb.xdotool("click", "1")


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def send_delete_window(display, window):
    """Sends the WM_PROTOCOLS / WM_DELETE_WINDOW client message to a window."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        raise RuntimeError("cannot open display " + display)
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(event))
        x11.XFlush(dpy)
    finally:
        x11.XCloseDisplay(dpy)
