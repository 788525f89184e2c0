#!/usr/bin/env python3
"""Measures the real Pixloom window under Xvfb (not part of `make test`):

  start    exec to the first presented work screen (its pixels seen on the X screen)
  idle     CPU of the idle editor over 10 s (/proc/PID/stat utime + stime, and the
           scheduler's nanosecond count from /proc/PID/schedstat)
  latency  a button press (XTest) on a grid cell to the painted cell on the X screen
  memory   peak resident memory (VmHWM) after the session

Pixels are read from the X server's root window with XGetImage, a round trip of
a fraction of a millisecond, so the times include that much of probing.

  python3 bench/window_measure.py [--pixloom build/pixloom] [--runs 5] [--screenshot PATH]

--screenshot paints a small icon in a window at scale 1 and saves it as a PNG
(the README's picture) instead of measuring.
"""

import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "window"))
import pixwin  # noqa: E402

GOALS = {"start_ms": 100.0, "idle_percent": 0.5, "latency_ms": 1000.0 / 60, "peak_mb": 20.0}


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p)]


class Probe:
    """Reads single pixels of the X screen and makes XTest pointer events."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        x = self.x11
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XGetPixel.restype = ctypes.c_ulong
        x.XGetPixel.argtypes = [ctypes.POINTER(_XImage), ctypes.c_int, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open " + display)
        self.root = x.XDefaultRootWindow(self.dpy)

    def rgb(self, x, y):
        image = self.x11.XGetImage(self.dpy, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        value = self.x11.XGetPixel(image, 0, 0)
        self.x11.XDestroyImage(image)
        return (value >> 16) & 255, (value >> 8) & 255, value & 255

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x11.XFlush(self.dpy)

    def button(self, down):
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)
        self.x11.XFlush(self.dpy)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


class Layout:
    """Where screen pixels of the window lie on the X screen."""

    def __init__(self, app):
        self.x, self.y = app.position()
        self.scale, self.ox, self.oy = pixwin.fit(app.width, app.height)

    def root(self, sx, sy):
        return self.x + self.ox + sx * self.scale, self.y + self.oy + sy * self.scale


def wait_pixels(probe, points, timeout=10):
    """Polls until every (x, y, rgb) holds; returns the time it did."""
    deadline = time.perf_counter() + timeout
    while True:
        if all(probe.rgb(x, y) == rgb for x, y, rgb in points):
            return time.perf_counter()
        if time.perf_counter() > deadline:
            raise pixwin.WaitTimeout("pixels %r not shown" % (points,))


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def sched_seconds(pid):
    with open("/proc/%d/schedstat" % pid) as f:
        return int(f.read().split()[0]) / 1e9


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def cell_corner(column, row):
    """The top left interior pixel of a grid cell."""
    return 151 + 11 * column, 48 + 11 * row


def measure(path, runs):
    results = {}
    with pixwin.Xvfb() as xvfb:
        probe = Probe(xvfb.display)
        try:
            # Where the window opens, from a first run.
            with xvfb.launch(path) as app:
                app.find_window()
                layout = Layout(app)
                app.click(40, 104)
                app.wait_exit()
            work_screen = [layout.root(1, 20) + (pixwin.WHITE,), layout.root(615, 358) + (pixwin.WHITE,),
                           layout.root(615, 118) + (pixwin.PALETTE[3],)]

            starts = []
            for _ in range(runs):
                begin = time.perf_counter()
                app = xvfb.launch(path)
                with app:
                    shown = wait_pixels(probe, work_screen)
                    starts.append((shown - begin) * 1000)
                    app.click(40, 104)
                    app.wait_exit()
            results["start_ms"] = statistics.median(starts)
            results["start_all_ms"] = starts

            with xvfb.launch(path) as app:
                app.find_window()
                wait_pixels(probe, work_screen)
                pid = app.pid()
                time.sleep(1.0)  # settle after start-up
                cpu0, sched0, t0 = cpu_seconds(pid), sched_seconds(pid), time.perf_counter()
                time.sleep(10.0)
                cpu1, sched1, t1 = cpu_seconds(pid), sched_seconds(pid), time.perf_counter()
                results["idle_percent"] = (cpu1 - cpu0) / (t1 - t0) * 100
                results["idle_sched_percent"] = (sched1 - sched0) / (t1 - t0) * 100

                # Paint cells in colour 12 and time each press to its painted cell.
                app.click(615, 58 + 20 * 12)
                red = pixwin.PALETTE[12]
                latencies = []
                for i in range(24):
                    sx, sy = cell_corner(2 + (i % 12) * 3, 4 + (i // 12) * 6)
                    probe.move(*layout.root(sx, sy))
                    wait_pixels(probe, [layout.root(sx + 1, sy + 2) + (pixwin.WHITE,)])  # the arrow is there
                    begin = time.perf_counter()
                    probe.button(True)
                    painted = wait_pixels(probe, [layout.root(sx + 9, sy) + (red,)])
                    latencies.append((painted - begin) * 1000)
                    probe.button(False)
                results["latency_ms"] = statistics.median(latencies)
                results["latency_max_ms"] = max(latencies)

                # A resize, drawn whole, for the peak.
                app.resize(1500, 1100)
                app.wait_for(lambda s: s.width == 1500 and s.border_black(), 10, "the resized window")
                results["peak_mb"] = status_kb(pid, "VmHWM") / 1024
                results["rss_mb"] = status_kb(pid, "VmRSS") / 1024
                app.click(40, 104)
                app.wait_exit()
        finally:
            probe.close()
    return results


def screenshot(path, out):
    """Paints a small heart at scale 1 and saves the window."""
    heart = ["  RR   RR  ",
             " RRRR RRRRR",
             "RRWRRRRRRRR",
             "RWRRRRRRRRR",
             "RRRRRRRRRRR",
             " RRRRRRRRRD",
             "  RRRRRRRD ",
             "   RRRRRD  ",
             "    RRRD   ",
             "     RD    "]
    colours = {"R": 12, "W": 15, "D": 4}
    with pixwin.Xvfb(1024, 768) as xvfb, xvfb.launch(path) as app:
        app.find_window()
        for key, colour in colours.items():
            app.click(615, 58 + 20 * colour)
            for r, row in enumerate(heart):
                for c, ch in enumerate(row):
                    if ch == key:
                        x, y = cell_corner(c + 14, r + 12)
                        app.click(x + 4, y + 4)
        lx, ly = cell_corner(20, 21)
        app.move(420, 330)
        shot = app.wait_for(lambda s: s.scale == 1 and s.screen_pixel(lx, ly) == pixwin.PALETTE[4]
                            and s.screen_pixel(423, 336) == pixwin.WHITE, 20, "the painted heart")
        shot.save(out)
        app.click(40, 104)
        app.wait_exit()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pixloom", default=pixwin.program())
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    pixwin.require_tools()
    if args.screenshot:
        screenshot(args.pixloom, args.screenshot)
        print("wrote", args.screenshot)
        return 0
    r = measure(args.pixloom, args.runs)
    print("start to first frame: median %.1f ms (runs: %s)   goal < %.0f ms"
          % (r["start_ms"], ", ".join("%.1f" % t for t in r["start_all_ms"]), GOALS["start_ms"]))
    print("idle CPU over 10 s:   %.2f%% of a core (stat), %.3f%% (schedstat)   goal < %.1f%%"
          % (r["idle_percent"], r["idle_sched_percent"], GOALS["idle_percent"]))
    print("press to painted:     median %.2f ms, max %.2f ms   goal < %.1f ms"
          % (r["latency_ms"], r["latency_max_ms"], GOALS["latency_ms"]))
    print("peak resident:        %.1f MB (now %.1f MB)   goal < %.0f MB" % (r["peak_mb"], r["rss_mb"], GOALS["peak_mb"]))
    met = (r["start_ms"] < GOALS["start_ms"] and r["idle_percent"] < GOALS["idle_percent"]
           and r["latency_ms"] < GOALS["latency_ms"] and r["peak_mb"] < GOALS["peak_mb"])
    print("all goals met" if met else "a goal was missed")
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
