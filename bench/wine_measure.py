#!/usr/bin/env python3
"""Measures pixloom.exe under Wine in Xvfb beside the Linux window and beside
the floor of a Windows window program (not part of `make test`). The floor is
build-win/bench/win32_floor.exe: a bare Win32 window of the same size,
painted once, waiting in GetMessage. All Windows programs run in one Wine
prefix whose Wine server is kept running, as a Windows session's system is.

  start    exec to the first presented frame (its pixels seen on the X screen),
           the median of --runs starts
  idle     over --idle seconds: CPU and wake-ups a second of every thread of
           the program's own process (Wine's server and services not counted),
           with the desktop pointer away from the window and then resting on it
  memory   peak resident memory (VmHWM) of the program's process
  size     the programs' files

  python3 bench/wine_measure.py [--linux build/pixloom] [--windows build-win] [--runs 5] [--idle 20]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "window"))
import pixwin  # noqa: E402
import window_measure as wm  # noqa: E402

PREFIX_TOOL = os.path.join(HERE, "..", "tests", "windows", "wine-prefix.sh")
RUN_TOOL = os.path.join(HERE, "..", "tests", "windows", "wine-run.sh")

# Goals: idle wake-ups (absolute), memory against the Linux window's, size.
GOALS = {"wakeups": 0.0, "memory_ratio": 2.5, "exe_kb": 400}


def launcher(folder, name, template, prefix, program):
    """A one-file command that runs a Windows program in the shared prefix."""
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write('#!/bin/sh\nPIXWIN_WINE_PREFIX="%s" exec "%s" "%s" "%s" "%s" "$@"\n'
                % (prefix, RUN_TOOL, template, os.path.join(folder, "runs"), program))
    os.chmod(path, 0o755)
    return path


def measure(subject, xvfb, probe, runs, idle_seconds):
    # Where this program's window opens, from a first run.
    with xvfb.launch(subject.path, subject.args, title=subject.title) as app:
        app.find_window()
        layout = wm.Layout(app)
        wm.wait_pixels(probe, subject.first_frame(layout))
        subject.quit(app)
    starts = [wm.start_ms(xvfb, probe, layout, subject) for _ in range(runs)]
    r = {"start_ms": statistics.median(starts)}
    with xvfb.launch(subject.path, subject.args, title=subject.title) as app:
        app.find_window()
        wm.wait_pixels(probe, subject.first_frame(layout))
        pid = app.pid()
        # Idle with the desktop pointer away from the window, then resting on it.
        probe.move(0, 0)
        time.sleep(2.0)  # settle after start-up
        r["idle_percent"], r["wakeups"] = wm.idle_figures(pid, idle_seconds)
        probe.move(*layout.root(300, 300))
        time.sleep(1.0)
        r["over_percent"], r["over_wakeups"] = wm.idle_figures(pid, idle_seconds)
        r["peak_mb"] = wm.status_kb(pid, "VmHWM") / 1024
        subject.quit(app)
    return r


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = os.path.join(HERE, "..")
    parser.add_argument("--linux", default=os.path.join(root, "build", "pixloom"))
    parser.add_argument("--windows", default=os.path.join(root, "build-win"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--idle", type=float, default=20.0)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="pixloom-wine-bench-")
    template, prefix = os.path.join(work, "template"), os.path.join(work, "prefix")
    try:
        subprocess.run([PREFIX_TOOL, "make", template], check=True)
        os.mkdir(prefix)
        subprocess.run([PREFIX_TOOL, "copy", template, prefix], check=True)
        env = dict(os.environ, WINEPREFIX=prefix)
        # Kept running between the starts; it keeps no output stream open.
        subprocess.run(["wineserver", "-p"], env=env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        exe = launcher(work, "pixloom.exe", template, prefix, os.path.join(args.windows, "pixloom.exe"))
        floor = launcher(work, "win32_floor.exe", template, prefix,
                         os.path.join(args.windows, "bench", "win32_floor.exe"))
        results = {}
        with pixwin.Xvfb() as xvfb:
            probe = wm.Probe(xvfb.display)
            try:
                with xvfb.launch(args.linux) as app:
                    app.find_window()
                    size = (app.width, app.height)
                    app.click(40, 104)
                    app.wait_exit()
                subjects = [wm.Subject("linux", args.linux, [], "Pixloom"),
                            wm.Subject("wine", exe, [], "Pixloom"),
                            wm.Subject("floor", floor, [str(size[0]), str(size[1])], "Win32 floor")]
                for subject in subjects:
                    results[subject.name] = measure(subject, xvfb, probe, args.runs, args.idle)
            finally:
                probe.close()
    finally:
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix))
        shutil.rmtree(work, ignore_errors=True)

    sizes = {name: os.path.getsize(os.path.join(args.windows, name)) / 1024
             for name in ("pixloom.exe", "pixloom-convert.exe")}
    print("%-8s %10s %12s %12s %12s %12s %10s" % ("", "start ms", "idle CPU %", "wake-ups/s", "over: CPU %",
                                                 "wake-ups/s", "peak MB"))
    for name in ("linux", "wine", "floor"):
        r = results[name]
        print("%-8s %10.0f %12.3f %12.2f %12.3f %12.2f %10.1f" % (name, r["start_ms"], r["idle_percent"],
                                                                r["wakeups"], r["over_percent"],
                                                                r["over_wakeups"], r["peak_mb"]))
    wine, linux, floor = results["wine"], results["linux"], results["floor"]
    print("start: %.2f x the Linux window's, %.2f x the Win32 floor's under Wine"
          % (wine["start_ms"] / linux["start_ms"], wine["start_ms"] / floor["start_ms"]))
    memory_ratio = wine["peak_mb"] / linux["peak_mb"]
    print("memory: %.2f x the Linux window's (goal %.1f x), %.2f x the Win32 floor's"
          % (memory_ratio, GOALS["memory_ratio"], wine["peak_mb"] / floor["peak_mb"]))
    print("files: pixloom.exe %.0f kB, pixloom-convert.exe %.0f kB (goal under %d kB)"
          % (sizes["pixloom.exe"], sizes["pixloom-convert.exe"], GOALS["exe_kb"]))
    met = (wine["wakeups"] <= GOALS["wakeups"] and memory_ratio <= GOALS["memory_ratio"]
           and sizes["pixloom.exe"] < GOALS["exe_kb"])
    print("goals %s (idle: the pointer away from the window; resting on it, Wine polls for its leaving)"
          % ("met" if met else "NOT met"))


if __name__ == "__main__":
    main()
