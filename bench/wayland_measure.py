#!/usr/bin/env python3
"""Measures the real Pixloom window on Wayland (Weston inside Xvfb) beside the
same program on X11 (a bare Xvfb), in one run (not part of `make test`):

  start    exec to the work screen seen on the X screen (median of the runs)
  idle     CPU of the idle editor over 20 s (/proc/PID/stat utime + stime, and the
           scheduler's nanosecond count), and its wake-ups (context switches of
           all its threads) a second
  memory   peak resident memory (VmHWM) after painting and a resize

The start is timed on a fresh display each run (a fresh weston places its
first window where the last fresh one did), by polling three pixels of the
work screen with XGetImage, a fraction of a millisecond each.
PIXLOOM_SMAPS=PATH keeps the program's /proc/PID/smaps at the peak in PATH.X11
and PATH.Weston.

  python3 bench/wayland_measure.py [--pixloom build/pixloom] [--runs 5] [--idle 20]
"""

import argparse
import ctypes
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "window"))
import pixwin  # noqa: E402


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """Reads the whole X screen as RGB bytes."""

    def __init__(self, display, width, height):
        x = self.x11 = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(_XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = x.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("cannot open " + display)
        self.root = x.XDefaultRootWindow(self.dpy)
        self.width, self.height = width, height

    def rgb(self, x, y):
        """One pixel of the screen."""
        image = self.x11.XGetImage(self.dpy, self.root, x, y, 1, 1, 0xFFFFFFFF, 2)
        b, g, r = ctypes.string_at(image.contents.data, 3)
        self.x11.XDestroyImage(image)
        return r, g, b

    def shot(self):
        image = self.x11.XGetImage(self.dpy, self.root, 0, 0, self.width, self.height, 0xFFFFFFFF, 2)
        if image.contents.bits_per_pixel != 32:
            raise RuntimeError("expected 32-bit pixels")
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * self.height)
        self.x11.XDestroyImage(image)
        # Blue, green, red, pad: taken apart into red, green, blue.
        rgb = bytearray(self.width * self.height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
        return pixwin.Shot(self.width, self.height, bytes(rgb))

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


def threads_stat(pid):
    """CPU seconds (utime + stime), scheduler seconds and context switches of every thread."""
    cpu = sched = switches = 0
    ticks = os.sysconf("SC_CLK_TCK")
    for tid in os.listdir("/proc/%d/task" % pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(base + "stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cpu += (int(fields[11]) + int(fields[12])) / ticks
            with open(base + "schedstat") as f:
                sched += int(f.read().split()[0]) / 1e9
            with open(base + "status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        switches += int(line.split()[1])
        except FileNotFoundError:
            continue  # a thread that ended
    return cpu, sched, switches


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def work_screen_points(app):
    """Three pixels of the work screen on the X screen (weston's output lies
    at its corner, so a place in the output is a place on the screen)."""
    left, top = app.position()
    scale, ox, oy = pixwin.fit(app.width, app.height)
    return [(left + ox + x * scale, top + oy + y * scale, rgb)
            for x, y, rgb in ((1, 20, pixwin.WHITE), (615, 358, pixwin.WHITE), (615, 118, pixwin.PALETTE[3]))]


def start_times(kind, path, runs):
    """Exec to the work screen, each run on a fresh display, where a window
    opens at the same place: its pixels are polled one by one."""
    with kind() as display:
        with display.launch(path) as app:
            app.find_window()
            points = work_screen_points(app)
    times = []
    for _ in range(runs):
        with kind() as display:
            screen = Screen(display.display, display.width, display.height)
            try:
                begin = time.perf_counter()
                with display.launch(path) as app:
                    pixwin.wait_until(lambda: all(screen.rgb(x, y) == rgb for x, y, rgb in points), 10,
                                      "the work screen", 0.0)
                    times.append((time.perf_counter() - begin) * 1000)
                    app.click(40, 104)
                    app.wait_exit()
            finally:
                screen.close()
    return times


def measure(kind, path, runs, idle_seconds):
    results = {}
    starts = start_times(kind, path, runs)
    results["start_ms"] = statistics.median(starts)
    results["start_all_ms"] = starts
    with kind() as display:
        with display.launch(path) as app:
            app.find_window()
            pid = app.pid()
            time.sleep(1.0)  # settle after start-up
            cpu0, sched0, switches0 = threads_stat(pid)
            t0 = time.perf_counter()
            time.sleep(idle_seconds)
            cpu1, sched1, switches1 = threads_stat(pid)
            t1 = time.perf_counter()
            results["idle_percent"] = (cpu1 - cpu0) / (t1 - t0) * 100
            results["idle_sched_percent"] = (sched1 - sched0) / (t1 - t0) * 100
            results["wakeups_per_s"] = (switches1 - switches0) / (t1 - t0)

            # Paint a row of cells in colour 12, then a resize, drawn whole.
            app.click(615, 58 + 20 * 12)
            app.drag([(151 + 11 * c, 81) for c in range(0, 40, 3)])
            app.resize(1500, 1100)
            app.wait_for(lambda s: s.width == 1500 and s.border_black(), 10, "the resized window")
            results["peak_mb"] = status_kb(pid, "VmHWM") / 1024
            results["rss_mb"] = status_kb(pid, "VmRSS") / 1024
            if os.environ.get("PIXLOOM_SMAPS"):
                with open("/proc/%d/smaps" % pid) as f, open(os.environ["PIXLOOM_SMAPS"] + "." + kind.__name__,
                                                             "w") as out:
                    out.write(f.read())
            app.click(40, 104)
            app.wait_exit()
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--pixloom", default=pixwin.program())
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=20.0, help="seconds of idle to measure")
    args = parser.parse_args()
    figures = {}
    for name, kind in (("X11", pixwin.Xvfb), ("Wayland", pixwin.Weston)):
        figures[name] = measure(kind, args.pixloom, args.runs, args.idle)
    x11 = figures["X11"]
    print("%-28s %14s %14s %8s" % ("", "X11", "Wayland", "ratio"))
    rows = [("exec to work screen (ms)", "start_ms", "%.1f"), ("idle CPU (% of a core)", "idle_percent", "%.3f"),
            ("idle, scheduler (%)", "idle_sched_percent", "%.3f"), ("idle wake-ups a second", "wakeups_per_s", "%.1f"),
            ("peak resident (MB)", "peak_mb", "%.1f"), ("resident at the end (MB)", "rss_mb", "%.1f")]
    for label, key, form in rows:
        a, b = x11[key], figures["Wayland"][key]
        ratio = "%.2f" % (b / a) if a else "-"
        print("%-28s %14s %14s %8s" % (label, form % a, form % b, ratio))
    for name in figures:
        print("%s starts (ms): %s" % (name, ", ".join("%.1f" % t for t in figures[name]["start_all_ms"])))


if __name__ == "__main__":
    main()
