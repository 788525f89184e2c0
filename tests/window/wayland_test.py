"""The real program on Wayland where it meets the compositor: output scales
of 2 and 3 (a laptop at 200 % or 300 %), an output change while it runs,
and a compositor that holds on to its buffers for a while.

Run one case:  PIXWIN_WAYLAND=1 python3 wayland_test.py WaylandTest.test_crisp_at_output_scale
Environment as for e2e_test.py; CTest sets it all.
"""

import os
import re
import signal
import tempfile
import sys
import time
import unittest

import PIL.Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pixwin  # noqa: E402
from e2e_test import (DEADLINE, LOAD_ITEM, START_POINTER, cell_point, icon_bytes, swatch,  # noqa: E402
                      work_screen)


def foreign_colours(shot):
    """How many of a shot's pixels are none of the 16 colours."""
    image = PIL.Image.frombytes("RGB", (shot.width, shot.height), shot.rgb)
    palette = set(pixwin.PALETTE)
    return sum(count for count, colour in image.getcolors(shot.width * shot.height) if colour not in palette)


def damage_extents(trace):
    """Per commit of a surface in a WAYLAND_DEBUG trace, the area of the one
    box around all the damage it carried (as weston composites a
    subsurface's damage)."""
    pending = {}
    areas = []
    for line in trace.splitlines():
        m = re.search(r"-> wl_surface@(\d+)\.damage(?:_buffer)?\((-?\d+), (-?\d+), (\d+), (\d+)\)", line)
        if m:
            x, y, w, h = (int(v) for v in m.groups()[1:])
            pending.setdefault(m.group(1), []).append((x, y, x + w, y + h))
            continue
        m = re.search(r"-> wl_surface@(\d+)\.commit\(\)", line)
        if m and pending.get(m.group(1)):
            boxes = pending.pop(m.group(1))
            areas.append((max(b[2] for b in boxes) - min(b[0] for b in boxes))
                         * (max(b[3] for b in boxes) - min(b[1] for b in boxes)))
    return areas


def waits_without_limit(pid):
    """Whether the process is blocked in poll() with no time limit: the
    editor waiting for input with nothing left to do."""
    try:
        with open("/proc/%d/syscall" % pid) as f:
            fields = f.read().split()
    except OSError:
        return False
    # poll(fds, count, timeout): system call 7 on x86-64; the timeout an int, -1.
    return len(fields) > 3 and fields[0] == "7" and int(fields[3], 16) & 0xFFFFFFFF == 0xFFFFFFFF


@unittest.skipUnless(pixwin.on_wayland(), "these are Wayland's own cases")
class WaylandTest(unittest.TestCase):
    def weston(self):
        weston = pixwin.Weston()
        weston.start()
        self.addCleanup(weston.stop)
        return weston

    def traced(self, weston):
        """The program on this weston with its Wayland requests and events
        written to a trace file, once its window shows; returns the app and
        the trace's path."""
        trace = os.path.join(self.enterContext(tempfile.TemporaryDirectory()), "trace")
        weston.xdotool("mousemove", "0", "0")
        app = weston.launch(env={"WAYLAND_DEBUG": "client"}, prefix=["sh", "-c", 'exec "$0" "$@" 2>"%s"' % trace])
        self.addCleanup(app.__exit__, None, None, None)
        app.find_window(DEADLINE)
        return app, trace

    def start(self, weston, directory=None):
        """The program on this weston, showing the work screen with the arrow
        where it starts; returns the app and that screen."""
        weston.xdotool("mousemove", "0", "0")
        app = weston.launch(directory=directory)
        self.addCleanup(app.__exit__, None, None, None)
        app.find_window(DEADLINE)
        screen = work_screen()
        app.move(*START_POINTER)
        app.wait_screen(screen.rgb(), "wayland.%s-start" % self._testMethodName[len("test_"):], DEADLINE)
        return app, screen

    def weston_of(self, scale, width, height):
        weston = pixwin.Weston(width, height, scale=scale)
        weston.start()
        self.addCleanup(weston.stop)
        return weston

    def assert_exact(self, app, screen, step):
        """The window shows this screen, each screen pixel a whole block of
        device pixels, every device pixel one of the 16 colours."""
        shot = app.wait_screen(screen.rgb(), "wayland.%s-%s" % (self._testMethodName[len("test_"):], step),
                               DEADLINE)
        self.assertEqual(foreign_colours(shot), 0, step)
        self.assertTrue(shot.crisp(), step)
        self.assertTrue(shot.border_black(), step)
        return shot

    def paint_corners(self, app, screen, colour, step):
        """Picks a colour and clicks the cells in the grid's corners and its
        middle, then the four corner pixels of one cell's inside, next to its
        grid lines: exactly those cells are painted."""
        cells = [(1, 1), (1, 40), (35, 1), (35, 40), (18, 20)]
        app.click(*swatch(colour))
        for cell in cells:
            app.click(*cell_point(*cell))
        screen.picture({cell: colour for cell in cells})
        row, column = 2, 2 + colour % 30
        left, top = 151 + 11 * column - 11, 48 + 11 * row - 11
        corners = [(left, top), (left + 9, top), (left, top + 9), (left + 9, top + 9)]
        for x, y in corners:
            app.click(x, y)
        screen.cell(row, column, colour)
        screen.pointer = corners[-1]
        return self.assert_exact(app, screen, step)

    def test_crisp_at_output_scale(self):
        """At output scales 2 and 3 the window's buffers are drawn in device
        pixels: each screen pixel a whole block of them, every one of the 16
        colours, at the size it opens and at a size whose screen scale is no
        multiple of the output's; clicks paint exactly the cells under them."""
        for scale in (2, 3):
            with self.subTest(scale=scale):
                weston = self.weston_of(scale, 2400, 1800)
                try:
                    app, screen = self.start(weston)
                except pixwin.WaitTimeout:
                    shot = weston.output_shot()
                    raise AssertionError("no crisp work screen at output scale %d: the window is not drawn in the"
                                         " output's device pixels" % scale) from None
                # The largest whole scale of the screen on the desktop, in the
                # clients' units, drawn at the output's scale.
                self.assertEqual((app.width, app.height), (640 * scale, 480 * scale))
                self.assert_exact(app, screen, "%d-start" % scale)
                self.paint_corners(app, screen, 12, "%d-painted" % scale)
                if scale == 2:
                    # 1000 x 750 in the clients' units: the screen at 3 device
                    # pixels a screen pixel, letterboxed.
                    app.resize(2000, 1500)
                    shot = self.assert_exact(app, screen, "2-resized")
                    self.assertEqual((shot.scale, shot.offset_x, shot.offset_y), (3, 40, 30))
                    self.paint_corners(app, screen, 9, "2-resized-painted")
                weston.stop()

    def test_scale_of_the_output_it_is_on(self):
        """With outputs at scales 1 and 2 side by side, the window follows
        the output it is on, not the largest: opened on the first, it is
        drawn at one device pixel a unit once the compositor says it is
        there (until then the largest scale is the best guess), crisp and in
        the 16 colours, and clicks paint the cells under them."""
        weston = pixwin.Weston(1600, 1200, second_scale=2)
        weston.start()
        self.addCleanup(weston.stop)
        app, screen = self.start(weston)
        self.assertEqual((app.width, app.height), (1280, 960))
        self.assert_exact(app, screen, "first-output")
        # At 1000 x 750 a picture drawn for scale 2 would be at three device
        # pixels a screen pixel, which the compositor could only blur down.
        app.resize(1000, 750)
        shot = self.assert_exact(app, screen, "first-output-resized")
        self.assertEqual((shot.scale, shot.offset_x, shot.offset_y), (1, 180, 135))
        self.paint_corners(app, screen, 10, "first-output-painted")

    def test_owed_frame_shown_without_input(self):
        """Frames the program could not show while the compositor held on to
        both its buffers (here a weston stopped in the middle of a LOAD) are
        shown once the compositor gives one back, with no input to wake the
        program."""
        weston = self.weston()
        directory = self.enterContext(pixwin_directory())
        os.mkfifo(os.path.join(directory, "PIPEF"))
        app, screen = self.start(weston, directory)
        app.click(*LOAD_ITEM)
        prompt = screen.copy()
        prompt.prompt()
        app.wait_screen(prompt.rgb(), "wayland.owed_frame-prompt", DEADLINE)
        app.type("pipef")
        app.key("Return")
        waiting = screen.copy()
        waiting.transfer(0)
        app.wait_screen(waiting.rgb(), "wayland.owed_frame-waiting", DEADLINE)

        cells = {(1, 1): 12, (20, 20): 9, (35, 40): 14}
        weston.weston.send_signal(signal.SIGSTOP)
        try:
            with open(os.path.join(directory, "PIPEF"), "wb") as pipe:
                pipe.write(icon_bytes(cells))
            # The program reads it all, drawing as it goes, until it waits
            # for input with nothing left to do: its last frames could not be
            # shown, both buffers being weston's.
            pixwin.wait_until(lambda: waits_without_limit(app.pid()), 30, "the program to wait for input")
        finally:
            weston.weston.send_signal(signal.SIGCONT)
        loaded = work_screen()
        loaded.picture(cells)
        loaded.pointer = LOAD_ITEM
        app.wait_screen(loaded.rgb(), "wayland.owed_frame-loaded", DEADLINE)


    def test_no_gl_driver_loaded(self):
        """The window is shown without a GL driver in the process: no EGL or
        DRI driver, no LLVM, though SDL makes every Wayland window a GL one;
        and its frame without the drawing and font libraries of the system's
        frame (cairo, pango, fontconfig, freetype, harfbuzz, glib). The title
        bar is there and the window works as ever."""
        weston = self.weston()
        app, screen = self.start(weston)
        with open("/proc/%d/maps" % app.pid()) as f:
            mapped = sorted({line.split()[-1] for line in f if "/" in line.split()[-1]})
        # (libgbm is one SDL itself is linked with, mapped on X11 as well.)
        heavy = r"libEGL|_dri\.so|libLLVM|libGL|libcairo|libpango|libfontconfig|libfreetype|libharfbuzz|libglib|libgio"
        self.assertEqual([path for path in mapped if re.search(heavy, os.path.basename(path))], [])
        first, last, _ = app.title_bar(weston.output_shot())
        self.assertGreater(last - first, 8)
        app.click(*swatch(9))
        app.click(*cell_point(3, 3))
        screen.cell(3, 3, 9)
        screen.pointer = cell_point(3, 3)
        app.wait_screen(screen.rgb(), "wayland.no_gl_driver_loaded-painted", DEADLINE)

    def test_system_frame_where_ours_is_not_used(self):
        """The system's frame (libdecor's cairo module), with its title bar,
        where the user names libdecor's directories themselves, and where
        the system refuses to run code from memory, which the program's own
        frame (and its EGL) is loaded from."""
        system = "/usr/lib/x86_64-linux-gnu/libdecor/plugins-1"
        if not os.path.exists(os.path.join(system, "libdecor-cairo.so")):
            self.skipTest("libdecor's cairo module is not installed")
        shim = os.environ.get("PIXWIN_MEMORY_CODE_SHIM", "")
        cases = {"the user's directory": {"LIBDECOR_PLUGIN_DIR": system},
                 "no code from memory": {"LD_PRELOAD": shim,
                                         # A sanitized build lets the library come before its runtime.
                                         "ASAN_OPTIONS": (os.environ.get("ASAN_OPTIONS", "")
                                                          + ":verify_asan_link_order=0").lstrip(":")}}
        weston = self.weston()
        for case, env in cases.items():
            with self.subTest(case):
                if "LD_PRELOAD" in env and not shim:
                    self.skipTest("PIXWIN_MEMORY_CODE_SHIM names no library")
                weston.xdotool("mousemove", "0", "0")
                with weston.launch(env=env) as app:
                    app.find_window(DEADLINE)
                    with open("/proc/%d/maps" % app.pid()) as f:
                        mapped = {os.path.basename(line.split()[-1]) for line in f if "/" in line.split()[-1]}
                    self.assertIn("libdecor-cairo.so", mapped)
                    first, last, _ = app.title_bar(weston.output_shot())
                    self.assertGreater(last - first, 8)

    def frame_drag(self, app, trace, x, y, dx, dy, request):
        """Presses at an output position on the window's frame, moves by (dx,
        dy) and lets go, as a hand does. A frame drawn by the program can
        begin a move or a resize only while the button is held, by asking
        weston for it on the press: the hand moves once that request (in the
        WAYLAND_DEBUG trace) has gone out, as a person moves once the window
        has taken the drag."""
        def asked():
            with open(trace, errors="replace") as f:
                return len(re.findall(r"-> xdg_toplevel@\d+\.%s\(" % request, f.read()))
        before = asked()
        app.xvfb.xdotool("mousemove", "--window", app.window, str(x), str(y))
        app.xvfb.xdotool("mousedown", "1")
        pixwin.wait_until(lambda: asked() > before, DEADLINE, "the program to ask weston for the " + request, 0.02)
        for k in (1, 2, 3, 4):
            app.xvfb.xdotool("mousemove", "--window", app.window, str(x + dx * k // 4), str(y + dy * k // 4))
        app.xvfb.xdotool("mouseup", "1")

    def test_title_bar_moves_resizes_and_closes(self):
        """The window's frame: a drag on the title moves the window, a drag
        on its bottom right corner or its right side, just outside the
        picture, resizes it, and the close button ends the program."""
        weston = self.weston()
        app, trace = self.traced(weston)
        first, last, _ = app.title_bar(weston.output_shot())
        left, top = app.left, app.top
        self.frame_drag(app, trace, left + 100, (first + last) // 2, -50, -40, "move")
        app.settle(left - 50, top - 40, "a drag on the title")
        # Outside the picture: only the frame takes these presses.
        self.frame_drag(app, trace, app.left + app.width + 3, app.top + app.height + 3, 120, 90, "resize")
        app.width, app.height = 1400, 1050
        app.settle(app.left, app.top, "a drag on the bottom right corner")
        self.frame_drag(app, trace, app.left + app.width + 3, app.top + app.height // 2, -200, 0, "resize")
        app.width = 1200
        app.settle(app.left, app.top, "a drag on the right side")
        app.close_button()
        status, _, _ = app.wait_exit(DEADLINE)
        self.assertEqual(status, 0)

    def test_painting_damages_near_what_changed(self):
        """A press that paints a cell changes the cell, its preview pixel far
        away in the left panel and the arrow: no surface's commit carries
        damage whose box spans that distance, so the compositor composites
        about what changed and not the stretch between."""
        weston = self.weston()
        app, trace = self.traced(weston)
        screen = work_screen()
        app.move(*START_POINTER)
        app.wait_screen(screen.rgb(), "wayland.painting_damages-start", DEADLINE)
        # Cells along row 12 and down column 40, each far from its preview
        # pixel, three cells apart: the arrow goes a short way each time
        # (the first, from the swatch, a long way: it is left out).
        cells = [(12, column) for column in range(1, 41, 3)] + [(row, 40) for row in range(1, 36, 3)]
        app.click(*swatch(12))
        app.click(*cell_point(*cells[0]))
        screen.cell(*cells[0], 12)
        screen.pointer = cell_point(*cells[0])
        app.wait_screen(screen.rgb(), "wayland.painting_damages-first", DEADLINE)
        start = os.path.getsize(trace)
        for cell in cells[1:]:
            app.click(*cell_point(*cell))
        screen.picture({cell: 12 for cell in cells})
        screen.pointer = cell_point(*cells[-1])
        app.wait_screen(screen.rgb(), "wayland.painting_damages-painted", DEADLINE)
        with open(trace, errors="replace") as f:
            f.seek(start)
            areas = damage_extents(f.read())
        self.assertGreaterEqual(len(areas), len(cells) - 1)
        # A cell with the arrow over it is 22 x 32 device pixels at scale 2,
        # its preview pixel 2 x 2: the box around any one surface's damage
        # stays within a few cells' worth.
        self.assertLess(max(areas), 20000, sorted(areas)[-5:])


class pixwin_directory:
    """A start directory of the test's own, removed at its end."""

    def __enter__(self):
        import tempfile
        self.path = tempfile.mkdtemp(prefix="pixloom-wayland-")
        return self.path

    def __exit__(self, *exc):
        import shutil
        shutil.rmtree(self.path, ignore_errors=True)


if __name__ == "__main__":
    pixwin.main()
