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
  latency  a button press (XTest) on a grid cell, 0.1 s after the move there
           showed, to the painted cell (Pixloom)

Pixels are read from the X server's root window with XGetImage, a round trip of
a fraction of a millisecond, so the times include that much of probing.

  python3 bench/window_measure.py [--pixloom build/pixloom] [--floor build/bench/sdl_floor]
                                  [--runs 10] [--idle 20] [--wayland] [--screenshot PATH]

--wayland measures all of it again under weston (pixwin's: its X11 backend,
pixman renderer, inside an Xvfb), each program in its own weston, and adds
weston's own CPU during each program's drag, there at 200 moves a second
(goal: within 1.5 x the floor's); each start is timed on a fresh weston,
where a first window opens where it opened on the last fresh one. Last comes
Pixloom on X11 and on Wayland side by side, with the goal of a peak memory on
Wayland within 1.5 x X11's.
PIXLOOM_SMAPS=PATH keeps Pixloom's /proc/PID/smaps after the drag in PATH.x11
and PATH.wayland. --screenshot paints a small icon in a window at scale 1 and
saves it as a PNG (the README's picture) instead of measuring.
"""

import argparse
import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "window"))
import pixwin  # noqa: E402

# Goals as ratios to the blocking floor, or absolute where the floor is zero;
# on Wayland weston's CPU in the drag against the floor's, and Pixloom's peak
# memory there against its own on X11.
GOALS = {"idle_percent": 0.02, "wakeups": 1.0, "drag_ratio": 2.0, "peak_ratio": 1.25, "start_ratio": 1.25,
         "latency_ms": 1000.0 / 60, "compositor_ratio": 1.5, "wayland_peak_ratio": 1.5}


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


def drag_cpu(probe, layout, pids, paint, rate):
    """CPU percent of each process while the stream crosses the grid with the
    button held."""
    points = [layout.root(x, y) for x, y in drag_points()]
    probe.move(*points[0])
    time.sleep(0.3)
    before = [counters(pid) for pid in pids]
    t0 = time.perf_counter()
    probe.button(True)
    for i, point in enumerate(points):
        target = t0 + i / rate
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
    elapsed = time.perf_counter() - t0
    return [spent(b, counters(pid))[0] / elapsed * 100 for b, pid in zip(before, pids)]


def start_ms(xvfb, probe, layout, subject):
    """Exec to the first frame seen on the X screen."""
    begin = time.perf_counter()
    with xvfb.launch(subject.path, subject.args, title=subject.title) as app:
        shown = wait_pixels(probe, subject.first_frame(layout))
        subject.quit(app)
    return (shown - begin) * 1000


def session(probe, layout, app, subject, idle_seconds, rate, compositor=None):
    """Idle, press to painted cell (Pixloom), the drag and the peak memory of
    a program whose first frame is being shown; with the compositor's pid,
    its CPU during the drag as well."""
    r = {}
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
            # A press comes a moment after the move, as a hand's does: on
            # Wayland the compositor has then shown the move's frame and
            # waits, instead of being half way through its next.
            time.sleep(0.1)
            begin = time.perf_counter()
            probe.button(True)
            painted = wait_pixels(probe, [layout.root(sx + 9, sy) + (paint,)])
            latencies.append((painted - begin) * 1000)
            probe.button(False)
        r["latency_ms"] = statistics.median(latencies)
        r["latency_max_ms"] = max(latencies)
    cpu = drag_cpu(probe, layout, [pid] + ([compositor] if compositor else []), paint, rate)
    r["drag_percent"] = cpu[0]
    if compositor:
        r["compositor_drag_percent"] = cpu[1]
    r["peak_mb"] = status_kb(pid, "VmHWM") / 1024
    if os.environ.get("PIXLOOM_SMAPS") and subject.title == "Pixloom":
        kind = "wayland" if compositor else "x11"
        with open("/proc/%d/smaps" % pid) as f, open(os.environ["PIXLOOM_SMAPS"] + "." + kind, "w") as out:
            out.write(f.read())
    return r


def measure_subject(xvfb, probe, layout, subject, idle_seconds):
    with xvfb.launch(subject.path, subject.args, title=subject.title) as app:
        app.find_window()
        r = session(probe, layout, app, subject, idle_seconds, DRAG_RATE)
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


# On Wayland the drag is the stream of the compositor trace that found the
# whole-window repaints: 200 moves a second for 10 s.
WAYLAND_DRAG_RATE = 200


class Placed:
    """A window's picture found in weston's output: its place on the X screen
    and its size (weston's output is an X window at the screen's corner)."""

    def __init__(self, x, y, width, height):
        self.x, self.y = x, y
        self.scale, self.ox, self.oy = pixwin.fit(width, height)

    def root(self, sx, sy):
        return self.x + self.ox + sx * self.scale, self.y + self.oy + sy * self.scale


def find_fill(shot, rgb):
    """The rectangle (x, y, width, height) of the first run of rows filled with
    one colour, as the floor's window shows: None when there is none."""
    row = bytes(rgb) * 64
    i = shot.rgb.find(row)
    if i < 0 or i % 3:
        return None
    x, y = (i // 3) % shot.width, (i // 3) // shot.width
    width = 0
    while x + width < shot.width and shot.pixel(x + width, y) == rgb:
        width += 1
    height = 0
    while y + height < shot.height and shot.pixel(x, y + height) == rgb:
        height += 1
    return x, y, width, height


def place_on_weston(weston, app, subject):
    """Where the subject's window shows in weston's output: Pixloom's by its
    screen, the floor's by its fill, once two looks agree."""
    if subject.title == "Pixloom":
        app.find_window()
        left, top = app.position()
        return Placed(left, top, app.width, app.height)
    seen = [None]

    def look():
        found, seen[0] = seen[0], find_fill(weston.output_shot(), pixwin.PALETTE[1])
        return seen[0] if seen[0] is not None and seen[0] == found else None

    x, y, width, height = pixwin.wait_until(look, 15, "the floor's window on weston", 0.05)
    return Placed(x, y, width, height)


def wayland_start_ms(probe_of, subject, placed):
    """Exec to the first frame on a fresh weston, where the window opens where
    it opened on the last fresh one."""
    with pixwin.Weston() as weston:
        probe = probe_of(weston)
        try:
            begin = time.perf_counter()
            with weston.launch(subject.path, subject.args, title=subject.title) as app:
                shown = wait_pixels(probe, subject.first_frame(placed))
                app.kill()
        finally:
            probe.close()
    return (shown - begin) * 1000


def measure_wayland(subjects, runs, idle_seconds):
    """The same figures on weston (its X11 backend inside an Xvfb), and
    weston's own CPU during each program's drag."""
    results = {}
    places = {}
    for subject in subjects:
        with pixwin.Weston() as weston:
            with weston.launch(subject.path, subject.args, title=subject.title) as app:
                places[subject.name] = place_on_weston(weston, app, subject)
    starts = {subject.name: [] for subject in subjects}
    for _ in range(runs):
        for subject in subjects:
            starts[subject.name].append(
                wayland_start_ms(lambda w: Probe(w.display), subject, places[subject.name]))
    for subject in subjects:
        with pixwin.Weston() as weston:
            probe = Probe(weston.display)
            try:
                with weston.launch(subject.path, subject.args, title=subject.title) as app:
                    placed = place_on_weston(weston, app, subject)
                    r = session(probe, placed, app, subject, idle_seconds, WAYLAND_DRAG_RATE,
                                weston.weston.pid)
                    app.kill()
            finally:
                probe.close()
        r["start_ms"] = statistics.median(starts[subject.name])
        r["start_all_ms"] = starts[subject.name]
        results[subject.name] = r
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


def table(title, results, rows):
    names = list(results)
    floor = results["floor"]
    print(title + "".join("  | %-24s" % n for n in names))
    for label, key, form in rows:
        line = "%-34s" % label
        for n in names:
            value = results[n][key]
            line += "  | %-24s" % ((form % value) + "  " + ratio(value, floor[key]))
        print(line)
    p = results["pixloom"]
    print("press to painted: median %.2f ms, max %.2f ms" % (p["latency_ms"], p["latency_max_ms"]))
    print("starts (ms): " + "; ".join("%s %s" % (n, ", ".join("%.1f" % t for t in results[n]["start_all_ms"]))
                                     for n in names))


def met(results, compositor=False):
    p, floor = results["pixloom"], results["floor"]
    drag = "compositor_drag_percent" if compositor else "drag_percent"
    ratio_goal = GOALS["compositor_ratio"] if compositor else GOALS["drag_ratio"]
    return (p["idle_percent"] < GOALS["idle_percent"] and p["wakeups"] <= GOALS["wakeups"]
            and p[drag] <= ratio_goal * floor[drag]
            and p["latency_ms"] < GOALS["latency_ms"]
            and (compositor or (p["peak_mb"] <= GOALS["peak_ratio"] * floor["peak_mb"]
                                and p["start_ms"] <= GOALS["start_ratio"] * floor["start_ms"])))


def report(results, wayland):
    rows = [("exec to first frame, ms", "start_ms", "%.1f"),
            ("idle CPU, % of a core", "idle_percent", "%.4f"),
            ("wake-ups a second while idle", "wakeups", "%.2f"),
            ("drag CPU, % of a core", "drag_percent", "%.2f"),
            ("peak memory, MB", "peak_mb", "%.1f")]
    table("X11 (Xvfb)", results, rows)
    ok = met(results)
    print("goals: idle < %.2f%% and <= %.0f wake-up/s, drag <= %.0f x, memory <= %.2f x, start <= %.2f x the floor,"
          " press to painted < %.1f ms: %s" % (GOALS["idle_percent"], GOALS["wakeups"], GOALS["drag_ratio"],
                                               GOALS["peak_ratio"], GOALS["start_ratio"], GOALS["latency_ms"],
                                               "all met" if ok else "a goal was missed"))
    if wayland is not None:
        print()
        table("Wayland (weston)", wayland,
              rows[:4] + [("weston's CPU in that drag, %", "compositor_drag_percent", "%.2f")] + rows[4:])
        wayland_ok = met(wayland, compositor=True)
        print("goals on Wayland: idle as on X11, weston's CPU in the drag <= %.1f x the floor's, press to painted"
              " < %.1f ms: %s" % (GOALS["compositor_ratio"], GOALS["latency_ms"],
                                  "all met" if wayland_ok else "a goal was missed"))
        ok = ok and wayland_ok
        side = [("exec to first frame, ms", "start_ms"), ("peak memory, MB", "peak_mb"),
                ("press to painted, median ms", "latency_ms")]
        print()
        print("Pixloom, X11 and Wayland side by side")
        for label, key in side:
            a, b = results["pixloom"][key], wayland["pixloom"][key]
            print("%-34s  | %10.2f  | %10.2f  | %s" % (label, a, b, ratio(b, a)))
        peak_ok = wayland["pixloom"]["peak_mb"] <= GOALS["wayland_peak_ratio"] * results["pixloom"]["peak_mb"]
        print("goal: peak memory on Wayland <= %.1f x X11's: %s" % (GOALS["wayland_peak_ratio"],
                                                                  "met" if peak_ok else "missed"))
        ok = ok and peak_ok
    return ok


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
            wayland = measure_wayland(subjects, args.runs, args.idle)
    return 0 if report(results, wayland) else 1


if __name__ == "__main__":
    sys.exit(main())
