#!/usr/bin/env python3
"""Measures the page in headless Chromium (not part of `make test`; run by
`make web-bench`), each figure against a blank page with a canvas, the
browser's floor:

  start    navigation to the first presented frame on a warm browser (the
           animation frame after the first putImageData), median of runs
  idle     CPU of all the browser's processes over 10 s with the page open and
           untouched (/proc/PID/stat utime + stime, and the scheduler's
           nanosecond count from /proc/PID/schedstat), and the host's waits a second
  offline  the start again once the site was visited and its server is gone
           (the service worker answers from its cache), median of runs
  transfer what a first visit fetches, gzipped at level 9: pixloom.wasm,
           pixloom.js, the page and its scripts, the manifest and the worker
           (the app icons, fetched for the manifest, counted apart)
  redraw   RedrawImage in the page (its benchmark copy, built as the page is)
           against build/bench/redraw_bench's native figure, measured in turns,
           the fastest of each; frames falling due meanwhile are only noted,
           as natively (redraw_presenting_ns: shown on the canvas as well)

  python3 bench/page_measure.py [--site build-web/site] [--bench-site build-web/bench-site]
                                [--native build/bench/redraw_bench] [--runs 10] [--redraw-only]
                                [--start-only [--against OTHER_SITE]]

--redraw-only measures the redraw alone, in --rounds turns (5 unless told).
--start-only measures the warm start alone, of the site, the blank page, the
blank page answered by the smallest service worker that starts it offline
(blank+sw), and the program alone: the site's page cut down to its canvas,
drive C: and the program, answered by that worker (and of another build of
the site, --against); each in a browser of its own, new each round, in
--rounds rounds in a new order each, --runs starts a turn; with where the
time goes (medians): the navigation's answer, pixloom.wasm asked for and
handed over, the first putImageData and the frame after it. The sites are
served from copies whose files all have one time, a day ago: the server
names a file's time and no lifetime, so the browser takes a script as fresh
for a tenth of its age, and reuses the copy in its memory only while it is
fresh. A site written a minute ago has its scripts asked of its worker again
at every start, several milliseconds slower, which would favour the older
build.
"""

import argparse
import gzip
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))
import cdp  # noqa: E402

GOALS = {"start_ms": 100.0, "offline_start_ms": 100.0, "idle_ratio": 2.0, "transfer_kb": 200.0,
         "redraw_ratio": 1.5}
TRANSFER = ["pixloom.wasm", "pixloom.js", "index.html", "drive.js", "panels.js", "page_fit.js", "page_keys.js",
            "page_pictures.js", "pixloom.webmanifest", "worker.js", "build.json"]
ICONS = ["icon-192.png", "icon-512.png"]

BLANK_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>blank</title></head>
<body style="margin:0;background:#000">
<canvas id="screen" width="640" height="480"></canvas>
<script>
const context = document.getElementById("screen").getContext("2d", { alpha: false });
const image = new ImageData(640, 480);
image.data.fill(255);
context.putImageData(image, 0, 0);
window.firstPresent = performance.now();
requestAnimationFrame(() => { window.firstFrame = performance.now(); });
</script>
</body></html>
"""
# The blank page answered by the smallest service worker that starts a page
# with the server gone (its cache, then the network): the floor of any page
# that starts offline.
BLANK_PAGE_WITH_WORKER = BLANK_PAGE.replace(
    "</script>", 'navigator.serviceWorker.register("worker.js");\n</script>')
SMALLEST_WORKER = """"use strict";
self.addEventListener("install", (event) => event.waitUntil(caches.open("kept").then((cache) => cache.addAll(%s))));
self.addEventListener("activate", (event) => event.waitUntil(self.clients.claim()));
self.addEventListener("fetch", (event) => {
  if (event.request.method === "GET")
    event.respondWith(caches.match(event.request, { ignoreSearch: true }).then((kept) => kept || fetch(event.request)));
});
"""
PROGRAM_FILES = ["drive.js", "pixloom.js", "pixloom.wasm"]


def program_only_page(site):
    """The program alone: the site's page cut down to its head's compile, a
    canvas, drive C: and the screen's object, without the page's own lines,
    styles and scripts, answered by the smallest worker. What the program
    costs whatever the page around it."""
    with open(os.path.join(site, "index.html")) as f:
        html = f.read()

    def cut(first, after):
        start = html.find(first)
        end = html.find(after, start)
        if start < 0 or end < 0:
            sys.exit("page_measure: the site's index.html no longer has %r ... %r" % (first, after))
        return html[start:end]
    head = cut("<script>\n// The program is fetched", "<style>")
    screen = cut("  const page = {", "  const layout = ")
    if "      layout();\n" not in screen:
        sys.exit("page_measure: the screen's object in the site's index.html no longer calls layout()")
    screen = screen.replace("      layout();\n", "")
    module = cut("  window.Module = {", "  canvas.focus(")
    return """<!doctype html>
<html><head><meta charset="utf-8"><title>program</title>
%s</head>
<body style="margin:0;background:#000">
<div id="stage"><canvas id="screen" tabindex="0" width="640" height="480"></canvas></div>
<script src="drive.js"></script>
<script>
"use strict";
(function() {
  const canvas = document.getElementById("screen");
  const context = canvas.getContext("2d", { alpha: false });
  const startAgain = { hidden: true };
  const QUEUE_LIMIT = 4096;
%s
  page.drive = new PixloomDrive("/drive");
  function mountDrive() { page.drive.start(FS); }
%s
  navigator.serviceWorker.register("worker.js");
})();
</script>
<script src="pixloom.js"></script>
</body></html>
""" % (head, screen, module)


def write_program_only_site(site, folder):
    """The program alone as a site of its own in folder (made if need be),
    with the smallest worker."""
    os.makedirs(folder, exist_ok=True)
    for name in PROGRAM_FILES:
        shutil.copy(os.path.join(site, name), folder)
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write(program_only_page(site))
    with open(os.path.join(folder, "worker.js"), "w") as f:
        f.write(SMALLEST_WORKER % json.dumps(["./"] + PROGRAM_FILES))


PIXLOOM_FRAME = "window.Module && Module.page && Module.page.firstFrame"
BLANK_FRAME = "window.firstFrame"


def first_frame(page, url, probe):
    page.evaluate("window.replaced_document = true")
    page.navigate(url)

    def ready():
        try:
            return page.evaluate("window.replaced_document === undefined && (%s) || null" % probe)
        except RuntimeError:
            return None
    return cdp.wait_until(ready, 15, "the first frame of " + url)


def age(folder):
    """Gives every file of folder the time of a day ago (see above)."""
    stamp = time.time() - 86400
    for entry in os.listdir(folder):
        os.utime(os.path.join(folder, entry), (stamp, stamp))


def warm_up(page, url, probe, worker):
    """A new browser's first visit, and with a service worker, the wait for
    it to take charge: until then a start is a first visit's."""
    first_frame(page, url, probe)
    if worker:
        cdp.wait_until(lambda: page.evaluate("!!navigator.serviceWorker.controller"), 15, "the service worker")


def start_times(browser, url, probe, runs, worker=False):
    page = browser.new_page()
    warm_up(page, url, probe, worker)
    first_frame(page, url, probe)  # the first start the worker answers: not counted
    return [first_frame(page, url, probe) for _ in range(runs)]


def offline_start_times(folder, runs):
    """First frames with the server gone, in a browser that visited the site
    once and whose service worker took charge."""
    site = cdp.Site(folder)
    browser = cdp.Browser()
    try:
        page = browser.new_page()
        warm_up(page, site.url, PIXLOOM_FRAME, True)
        site.close()
        site = None
        return [first_frame(page, page.evaluate("location.href"), PIXLOOM_FRAME) for _ in range(runs)]
    finally:
        browser.close()
        if site is not None:
            site.close()


def cpu(pids):
    """Clock ticks and scheduler nanoseconds used so far by these processes."""
    ticks = nanoseconds = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            ticks += int(fields[11]) + int(fields[12])
            with open("/proc/%d/schedstat" % pid) as f:
                nanoseconds += int(f.read().split()[0])
        except OSError:
            pass
    return ticks, nanoseconds


def idle(url, probe, seconds=10.0):
    browser = cdp.Browser()
    try:
        page = browser.new_page()
        first_frame(page, url, probe)
        time.sleep(2.0)  # loading settles
        pids = browser.pids()
        waits = "window.Module && Module.page ? Module.page.waits : 0"
        before, waited, start = cpu(pids), page.evaluate(waits), time.monotonic()
        time.sleep(seconds)
        after, elapsed = cpu(pids), time.monotonic() - start
        hz = os.sysconf("SC_CLK_TCK")
        return (100.0 * (after[0] - before[0]) / hz / elapsed, 100.0 * (after[1] - before[1]) / 1e9 / elapsed,
                (page.evaluate(waits) - waited) / elapsed)
    finally:
        browser.close()


def gzipped(path):
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), 9))


def native_redraw(program):
    """The fastest of a few repetitions of the native benchmark, in ns."""
    out = subprocess.run([program, "--benchmark_filter=^BM_RedrawImage$", "--benchmark_format=json",
                          "--benchmark_repetitions=3", "--benchmark_min_time=0.2"],
                         stdout=subprocess.PIPE, check=True, text=True).stdout
    times = [run["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[run["time_unit"]]
             for run in json.loads(out)["benchmarks"] if run.get("run_type") == "iteration"]
    return min(times)


def redraw_rounds(browser, url, program, rounds=5):
    """The page and the native program in turns, so that other work on the
    machine weighs on both alike; the fastest of each, in ns: the page's with
    the frames that fall due meanwhile only noted (as the native benchmark's
    headless host does), and again with them shown on the canvas."""
    page = browser.new_page()
    first_frame(page, url, PIXLOOM_FRAME)
    page.evaluate("Module._pixloom_bench_redraw(100, 0)")  # warm-up
    in_page, presenting, native = [], [], []
    for _ in range(rounds):
        in_page.append(min(page.evaluate("Module._pixloom_bench_redraw(500, 0)") for _ in range(3)))
        presenting.append(min(page.evaluate("Module._pixloom_bench_redraw(500, 1)") for _ in range(3)))
        native.append(native_redraw(program))
    return min(in_page), min(presenting), min(native)


def redraw_only(args):
    bench = cdp.Site(args.bench_site)
    try:
        browser = cdp.Browser()
        try:
            page_ns, presenting_ns, native_ns = redraw_rounds(browser, bench.url, args.native, args.rounds)
        finally:
            browser.close()
    finally:
        bench.close()
    ratio = page_ns / native_ns
    print("%-26s %.3f" % ("redraw_page_ns", page_ns))
    print("%-26s %.3f" % ("redraw_presenting_ns", presenting_ns))
    print("%-26s %.3f" % ("redraw_native_ns", native_ns))
    print("%-26s %.3f" % ("redraw_ratio", ratio))
    goal = GOALS["redraw_ratio"]
    print("goal %-21s %s (%.3f against %.1f)" % ("redraw_ratio", "met" if ratio < goal else "MISSED", ratio, goal))


BREAKDOWN = """JSON.stringify((() => {
  const navigation = performance.getEntriesByType("navigation")[0];
  const times = {"answer ends": navigation.responseEnd};
  for (const r of performance.getEntriesByType("resource")) {
    if (!r.name.endsWith("/pixloom.wasm")) continue;
    times["pixloom.wasm asked"] = r.startTime;
    times["pixloom.wasm handed"] = r.responseEnd;
  }
  const page = window.Module && Module.page;
  times["first putImageData"] = page ? page.firstPresent : window.firstPresent;
  times["first frame"] = page ? page.firstFrame : window.firstFrame;
  return times;
})())"""


def start_only(args):
    folders = [("site", args.site)] + ([("against", args.against)] if args.against else [])
    scratch = tempfile.mkdtemp(prefix="pixloom-start-")
    copies = []
    for name, folder in folders:
        copy = os.path.join(scratch, name)
        shutil.copytree(folder, copy)
        copies.append((name, copy, PIXLOOM_FRAME))
    program = os.path.join(scratch, "program")
    write_program_only_site(args.site, program)
    copies.append(("program", program, PIXLOOM_FRAME))
    references = (
        ("blank", BLANK_FRAME, {"index.html": BLANK_PAGE}),
        ("blank+sw", BLANK_FRAME, {"index.html": BLANK_PAGE_WITH_WORKER,
                                   "worker.js": SMALLEST_WORKER % json.dumps(["./"])}))
    for name, probe, files in references:
        folder = os.path.join(scratch, name)
        os.mkdir(folder)
        for file_name, text in files.items():
            with open(os.path.join(folder, file_name), "w") as f:
                f.write(text)
        copies.append((name, folder, probe))
    for _, copy, _ in copies:
        age(copy)
    sites, browsers = [], []
    frames = {name: [] for name, _, _ in copies}
    stages = {name: [] for name, _, _ in copies}
    try:
        sites = [cdp.Site(copy) for _, copy, _ in copies]
        order = list(range(len(copies)))
        for round_number in range(args.rounds):
            # New browsers each round, started in a new order: one browser
            # can stay some milliseconds ahead of another for its whole life,
            # which would be taken for a difference between the sites.
            for browser in browsers:
                if browser is not None:
                    browser.close()
            browsers = [None] * len(copies)
            random.shuffle(order)
            for i in order:
                browsers[i] = cdp.Browser()
            pages = [browser.new_page() for browser in browsers]
            for i in order:
                _, folder, probe = copies[i]
                warm_up(pages[i], sites[i].url, probe, os.path.exists(os.path.join(folder, "worker.js")))
            random.shuffle(order)
            for i in order:
                name, _, probe = copies[i]
                first_frame(pages[i], sites[i].url, probe)  # after the other sites' turns: not counted
                for _ in range(args.runs):
                    frames[name].append(first_frame(pages[i], sites[i].url, probe))
                    stages[name].append(json.loads(pages[i].evaluate(BREAKDOWN)))
            print("round %d: %s" % (round_number + 1, ", ".join(
                "%s %.1f ms" % (name, statistics.median(frames[name][-args.runs:])) for name, _, _ in copies)))
    finally:
        for browser in browsers:
            if browser is not None:
                browser.close()
        for site in sites:
            site.close()
        shutil.rmtree(scratch, True)
    blank_ms = statistics.median(frames["blank"])
    for name, _, _ in copies:
        times = frames[name]
        print("%-8s median %.1f ms (%.1f-%.1f), %.2f x the blank page" % (
            name, statistics.median(times), min(times), max(times), statistics.median(times) / blank_ms))
        for stage in stages[name][0]:
            seen = [s[stage] for s in stages[name] if s.get(stage) is not None]
            if seen:
                print("  %-20s %6.1f ms" % (stage, statistics.median(seen)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", default=os.path.join(ROOT, "build-web", "site"))
    parser.add_argument("--bench-site", default=os.path.join(ROOT, "build-web", "bench-site"))
    parser.add_argument("--native", default=os.path.join(ROOT, "build", "bench", "redraw_bench"))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--redraw-only", action="store_true")
    parser.add_argument("--start-only", action="store_true")
    parser.add_argument("--against")
    args = parser.parse_args()
    if args.redraw_only:
        redraw_only(args)
        return
    if args.start_only:
        start_only(args)
        return

    scratch = tempfile.mkdtemp(prefix="pixloom-measure-")
    blank_folder = os.path.join(scratch, "blank")
    os.mkdir(blank_folder)
    with open(os.path.join(blank_folder, "index.html"), "w") as f:
        f.write(BLANK_PAGE)
    site_folder = os.path.join(scratch, "site")
    shutil.copytree(args.site, site_folder)
    age(site_folder)
    age(blank_folder)
    site, blank, bench = cdp.Site(site_folder), cdp.Site(blank_folder), cdp.Site(args.bench_site)
    results = {}
    try:
        browser = cdp.Browser()
        try:
            pixloom_starts = start_times(browser, site.url, PIXLOOM_FRAME, args.runs, worker=True)
            blank_starts = start_times(browser, blank.url, BLANK_FRAME, args.runs)
            (results["redraw_page_ns"], results["redraw_presenting_ns"],
             results["redraw_native_ns"]) = redraw_rounds(browser, bench.url, args.native, args.rounds)
        finally:
            browser.close()
        results["start_ms"] = statistics.median(pixloom_starts)
        results["start_range_ms"] = [min(pixloom_starts), max(pixloom_starts)]
        results["blank_start_ms"] = statistics.median(blank_starts)
        results["start_ratio"] = results["start_ms"] / results["blank_start_ms"]
        offline_starts = offline_start_times(site_folder, args.runs)
        results["offline_start_ms"] = statistics.median(offline_starts)
        results["offline_start_range_ms"] = [min(offline_starts), max(offline_starts)]
        results["offline_start_ratio"] = results["offline_start_ms"] / results["blank_start_ms"]

        pixloom_idle = [idle(site.url, PIXLOOM_FRAME) for _ in range(2)]
        blank_idle = [idle(blank.url, BLANK_FRAME) for _ in range(2)]
        results["idle_percent"] = statistics.mean(p[0] for p in pixloom_idle)
        results["idle_sched_percent"] = statistics.mean(p[1] for p in pixloom_idle)
        results["blank_idle_percent"] = statistics.mean(p[0] for p in blank_idle)
        results["blank_idle_sched_percent"] = statistics.mean(p[1] for p in blank_idle)
        results["idle_waits_per_s"] = statistics.mean(p[2] for p in pixloom_idle)
        results["idle_ratio"] = results["idle_sched_percent"] / results["blank_idle_sched_percent"]
    finally:
        site.close()
        blank.close()
        bench.close()
        shutil.rmtree(scratch, True)

    sizes = {name: gzipped(os.path.join(args.site, name)) for name in TRANSFER + ICONS}
    results["wasm_gz_bytes"], results["js_gz_bytes"] = sizes["pixloom.wasm"], sizes["pixloom.js"]
    results["page_files_gz_bytes"] = sum(sizes[name] for name in TRANSFER[2:])
    results["icons_gz_bytes"] = sum(sizes[name] for name in ICONS)
    results["transfer_kb"] = sum(sizes[name] for name in TRANSFER) / 1000.0
    results["transfer_ratio"] = results["transfer_kb"] / GOALS["transfer_kb"]
    results["transfer_with_icons_kb"] = results["transfer_kb"] + results["icons_gz_bytes"] / 1000.0
    results["redraw_ratio"] = results["redraw_page_ns"] / results["redraw_native_ns"]

    for key, value in results.items():
        print("%-26s %s" % (key, ["%.3f" % v for v in value] if isinstance(value, list) else
                            ("%.3f" % value if isinstance(value, float) else value)))
    for key, goal in GOALS.items():
        print("goal %-21s %s (%.3f against %.1f)" % (key, "met" if results[key] < goal else "MISSED",
                                                    results[key], goal))


if __name__ == "__main__":
    main()
