#!/usr/bin/env python3
"""Measures the real Pixloom window under Xvfb beside the floor of a window
program (not part of `make test`). The floor is build/bench/sdl_floor: a bare
SDL window surface of the same size, filled once, blocking in SDL_WaitEvent;
its second form wakes every 16 ms as a frame-paced program does. Every figure
is printed with its ratio to the blocking floor.

  start    exec to the first presented frame (its pixels seen on the X screen)
  idle     over 20 s: CPU (the scheduler's count of every thread, from
           /proc/PID/task/*/schedstat) and wake-ups a second (voluntary and
           involuntary context switches of every thread)
  drag     CPU while the same fixed stream of XTest motion events crosses the
           grid with the left button held (Pixloom paints under it)
  memory   peak resident memory (VmHWM) after the session
  latency  a button press (XTest) on a grid cell to the painted cell (Pixloom)

Pixels are read from the X server's root window with XGetImage, a round trip of
a fraction of a millisecond, so the times include that much of probing.

  python3 bench/window_measure.py [--pixloom build/pixloom] [--floor build/bench/sdl_floor]
                                  [--runs 10] [--idle 20] [--wayland] [--screenshot PATH]

--wayland measures again under weston (its X11 backend inside the same Xvfb):
idle and memory, read after the window has settled, since the window is then
inside weston's. --screenshot paints a small icon in a window at scale 1 and
saves it as a PNG (the README's picture) instead of measuring.
"""

import argparse
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "window"))
import pixwin  # noqa: E402

# Goals as ratios to the blocking floor, or absolute where the floor is zero.
GOALS = {"idle_percent": 0.02, "wakeups": 1.0, "drag_ratio": 2.0, "peak_ratio": 1.25, "start_ratio": 1.25,
         "latency_ms": 1000.0 / 60}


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


def tasks(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except FileNotFoundError:
        return []


def counters(pid):
    """{thread: (scheduler seconds, context switches)} of every thread."""
    result = {}
    for tid in tasks(pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(base + "schedstat") as f:
                sched = int(f.read().split()[0]) / 1e9
            switches = 0
            with open(base + "status") as f:
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:")):
                        switches += int(line.split()[1])
            result[tid] = (sched, switches)
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return result


def spent(before, after):
    """Scheduler seconds and context switches between two counts; a thread
    that started meanwhile counts whole, one that ended counts nothing."""
    sched = switches = 0
    for tid, (s1, w1) in after.items():
        s0, w0 = before.get(tid, (0, 0))
        sched += s1 - s0
        switches += w1 - w0
    return sched, switches


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def idle_figures(pid, seconds):
    """CPU percent of a core and wake-ups a second over an idle stretch."""
    before = counters(pid)
    t0 = time.perf_counter()
    time.sleep(seconds)
    sched, switches = spent(before, counters(pid))
    elapsed = time.perf_counter() - t0
    return sched / elapsed * 100, switches / elapsed


def cell_corner(column, row):
    """The top left interior pixel of a grid cell."""
    return 151 + 11 * column, 48 + 11 * row


# The drag: a fixed stream of motion events over the grid, row after row.
DRAG_RATE = 860   # events a second
DRAG_EVENTS = 2000


def drag_points():
    points = []
    row = 0
    while len(points) < DRAG_EVENTS:
        y = 53 + 11 * (row % 35)
        xs = range(152, 589, 2) if row % 2 == 0 else range(588, 151, -2)
        points.extend((x, y) for x in xs)
        row += 1
    return points[:DRAG_EVENTS]


class Subject:
    """One program measured: how it starts, what its first frame shows, how it ends."""

    def __init__(self, name, path, args, title):
        self.name, self.path, self.args, self.title = name, path, args, title

    def first_frame(self, layout):
        if self.title == "Pixloom":
            return [layout.root(1, 20) + (pixwin.WHITE,), layout.root(615, 358) + (pixwin.WHITE,),
                    layout.root(615, 118) + (pixwin.PALETTE[3],)]
        # The floor fills its surface with colour 1.
        return [layout.root(320, 240) + (pixwin.PALETTE[1],), layout.root(2, 2) + (pixwin.PALETTE[1],)]

    def quit(self, app):
        if self.title == "Pixloom":
            app.click(40, 104)
        else:
            app.close_button()
        app.wait_exit()


def drag_cpu(probe, layout, pid, paint):
    """CPU percent while the stream crosses the grid with the button held."""
    points = [layout.root(x, y) for x, y in drag_points()]
    probe.move(*points[0])
    time.sleep(0.3)
    before = counters(pid)
    t0 = time.perf_counter()
    probe.button(True)
    for i, point in enumerate(points):
        target = t0 + i / DRAG_RATE
        while True:
            left = target - time.perf_counter()
            if left <= 0:
                break
            time.sleep(left)
        probe.move(*point)
    probe.button(False)
    if paint is not None:
        # The cell under the last position is painted before the count ends.
        x, y = drag_points()[-1]
        column, row = (x - 151) // 11, (y - 48) // 11
        cx, cy = cell_corner(column, row)
        wait_pixels(probe, [layout.root(cx + 9, cy) + (paint,)])
    time.sleep(0.2)
    sched, _ = spent(before, counters(pid))
    return sched / (time.perf_counter() - t0) * 100


def start_ms(xvfb, probe, layout, subject):
    """Exec to the first frame seen on the X screen."""
    begin = time.perf_counter()
    with xvfb.launch(subject.path, subject.args, title=subject.title) as app:
        shown = wait_pixels(probe, subject.first_frame(layout))
        subject.quit(app)
    return (shown - begin) * 1000


def measure_subject(xvfb, probe, layout, subject, idle_seconds):
    r = {}
    with xvfb.launch(subject.path, subject.args, title=subject.title) as app:
        app.find_window()
        wait_pixels(probe, subject.first_frame(layout))
        pid = app.pid()
        time.sleep(1.0)  # settle after start-up
        r["idle_percent"], r["wakeups"] = idle_figures(pid, idle_seconds)

        paint = None
        if subject.title == "Pixloom":
            app.click(615, 58 + 20 * 12)
            paint = pixwin.PALETTE[12]
            # Paint cells in colour 12 and time each press to its painted cell.
            latencies = []
            for i in range(24):
                sx, sy = cell_corner(2 + (i % 12) * 3, 4 + (i // 12) * 6)
                probe.move(*layout.root(sx, sy))
                wait_pixels(probe, [layout.root(sx + 1, sy + 2) + (pixwin.WHITE,)])  # the arrow is there
                begin = time.perf_counter()
                probe.button(True)
                painted = wait_pixels(probe, [layout.root(sx + 9, sy) + (paint,)])
                latencies.append((painted - begin) * 1000)
                probe.button(False)
            r["latency_ms"] = statistics.median(latencies)
            r["latency_max_ms"] = max(latencies)
        r["drag_percent"] = drag_cpu(probe, layout, pid, paint)
        r["peak_mb"] = status_kb(pid, "VmHWM") / 1024
        subject.quit(app)
    return r


def measure_x11(subjects, runs, idle_seconds):
    results = {}
    with pixwin.Xvfb() as xvfb:
        probe = Probe(xvfb.display)
        try:
            # Where the window opens and how big, from a first run.
            with xvfb.launch(subjects[0].path) as app:
                app.find_window()
                layout = Layout(app)
                size = (app.width, app.height)
                app.click(40, 104)
                app.wait_exit()
            for subject in subjects[1:]:
                subject.args = [str(size[0]), str(size[1])] + subject.args
            # Starts take turns, so that a busy moment of the machine costs each alike.
            starts = {subject.name: [] for subject in subjects}
            for _ in range(runs):
                for subject in subjects:
                    starts[subject.name].append(start_ms(xvfb, probe, layout, subject))
            for subject in subjects:
                results[subject.name] = measure_subject(xvfb, probe, layout, subject, idle_seconds)
                results[subject.name]["start_ms"] = statistics.median(starts[subject.name])
                results[subject.name]["start_all_ms"] = starts[subject.name]
        finally:
            probe.close()
    return results


class Weston:
    """weston with its X11 backend on an Xvfb display, on a socket of its own."""

    def __init__(self, xvfb):
        self.xvfb = xvfb
        self.runtime = tempfile.mkdtemp(prefix="pixloom-weston-")
        os.chmod(self.runtime, 0o700)
        self.socket = "wayland-measure"
        self.proc = None

    def __enter__(self):
        env = self.xvfb.env(XDG_RUNTIME_DIR=self.runtime)
        self.proc = subprocess.Popen(["weston", "--backend=x11-backend.so", "--socket=" + self.socket,
                                      "--width=1500", "--height=1150", "--idle-time=0"], env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pixwin.wait_until(lambda: os.path.exists(os.path.join(self.runtime, self.socket)), 15, "weston's socket")
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        shutil.rmtree(self.runtime, ignore_errors=True)

    def env(self):
        return {"XDG_RUNTIME_DIR": self.runtime, "WAYLAND_DISPLAY": self.socket, "SDL_VIDEODRIVER": "wayland"}


def measure_wayland(subjects, idle_seconds, size):
    """Idle and peak memory of each program on weston, after a settling time."""
    results = {}
    with pixwin.Xvfb() as xvfb, Weston(xvfb) as weston:
        for subject in subjects:
            args = subject.args if subject.title == "Pixloom" else [str(size[0]), str(size[1])] + subject.args[2:]
            with xvfb.launch(subject.path, args, env=weston.env(), title=subject.title) as app:
                time.sleep(3.0)
                pid = app.pid()
                if app.proc.poll() is not None:
                    results[subject.name] = None
                    continue
                idle, wakeups = idle_figures(pid, idle_seconds)
                results[subject.name] = {"idle_percent": idle, "wakeups": wakeups,
                                         "peak_mb": status_kb(pid, "VmHWM") / 1024}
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


def ratio(value, floor):
    if floor <= 0:
        return "(floor 0)"
    return "%.2f x" % (value / floor)


def report(results, wayland):
    names = list(results)
    floor = results["floor"]
    rows = [("exec to first frame, ms", "start_ms", "%.1f"),
            ("idle CPU, % of a core", "idle_percent", "%.4f"),
            ("wake-ups a second while idle", "wakeups", "%.2f"),
            ("drag CPU, % of a core", "drag_percent", "%.2f"),
            ("peak memory, MB", "peak_mb", "%.1f")]
    print("X11 (Xvfb)" + "".join("  | %-24s" % n for n in names))
    for label, key, form in rows:
        line = "%-30s" % label
        for n in names:
            value = results[n][key]
            line += "  | %-24s" % ((form % value) + "  " + ratio(value, floor[key]))
        print(line)
    p = results["pixloom"]
    print("press to painted: median %.2f ms, max %.2f ms" % (p["latency_ms"], p["latency_max_ms"]))
    print("starts (ms): " + "; ".join("%s %s" % (n, ", ".join("%.1f" % t for t in results[n]["start_all_ms"]))
                                     for n in names))
    if wayland is not None:
        print("Wayland (weston)" + "".join("  | %-24s" % n for n in names))
        for label, key, form in rows[1:3] + rows[4:]:
            line = "%-30s" % label
            for n in names:
                w = wayland.get(n)
                line += "  | %-24s" % ("no window" if w is None else form % w[key])
            print(line)
    met = (p["idle_percent"] < GOALS["idle_percent"] and p["wakeups"] <= GOALS["wakeups"]
           and p["drag_percent"] <= GOALS["drag_ratio"] * floor["drag_percent"]
           and p["peak_mb"] <= GOALS["peak_ratio"] * floor["peak_mb"]
           and p["start_ms"] <= GOALS["start_ratio"] * floor["start_ms"]
           and p["latency_ms"] < GOALS["latency_ms"])
    print("goals: idle < %.2f%% and <= %.0f wake-up/s, drag <= %.0f x, memory <= %.2f x, start <= %.2f x the floor:"
          " %s" % (GOALS["idle_percent"], GOALS["wakeups"], GOALS["drag_ratio"], GOALS["peak_ratio"],
                   GOALS["start_ratio"], "all met" if met else "a goal was missed"))
    return met


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--pixloom", default=pixwin.program())
    parser.add_argument("--floor", default=os.path.join(os.path.dirname(pixwin.program()), "bench", "sdl_floor"))
    parser.add_argument("--runs", type=int, default=10, help="starts of each program")
    parser.add_argument("--idle", type=float, default=20.0, help="seconds of idle measured")
    parser.add_argument("--wayland", action="store_true", help="measure on weston as well")
    parser.add_argument("--screenshot")
    args = parser.parse_args()
    pixwin.require_tools()
    if args.screenshot:
        screenshot(args.pixloom, args.screenshot)
        print("wrote", args.screenshot)
        return 0
    if not os.path.exists(args.floor):
        # One run builds what it compares with.
        build = os.path.dirname(os.path.dirname(os.path.abspath(args.floor)))
        subprocess.run(["cmake", "--build", build, "--target", "sdl_floor"], check=True)
    subjects = [Subject("pixloom", args.pixloom, [], "Pixloom"),
                Subject("floor", args.floor, [], "SDL floor"),
                Subject("floor, 16 ms wake", args.floor, ["16"], "SDL floor")]
    results = measure_x11(subjects, args.runs, args.idle)
    wayland = None
    if args.wayland:
        if shutil.which("weston") is None:
            print("weston is not installed: no Wayland figures")
        else:
            size = [int(a) for a in subjects[1].args[:2]]
            wayland = measure_wayland(subjects, args.idle, size)
    return 0 if report(results, wayland) else 1


if __name__ == "__main__":
    sys.exit(main())
