"""A user's whole work with Pixloom, end to end: the real build/pixloom in a
real window under Xvfb, driven only by real pointer and key events, with the
window's pixels read back. Every scenario starts the program afresh in a new
start directory, and waits until the whole window shows exactly the screen it
should: that screen is drawn here from the work screen's layout, the console
font and the pointer's arrow, not taken from the program.

Run one scenario:  python3 e2e_test.py EndToEnd.test_save_and_load
Environment: PIXLOOM, PIXLOOM_DUMP (dump_work_screen, which prints the arrow),
PIXLOOM_ECHO (sdl_event_echo, another window of the desktop), PIXWIN_ARTIFACTS,
PIXWIN_FONT (the 8 x 16 PSF font the program was built with); CTest sets them
all.
"""

import gzip
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import pixwin  # noqa: E402

BANNER = "Thank you for using PIXLOOM ICON EDITOR\n\n"
NO_DRIVER = "Microsoft muis NOT found\n"
FONT = os.environ.get("PIXWIN_FONT", "/usr/share/consolefonts/default8x16.psf.gz")
DUMP = os.environ.get("PIXLOOM_DUMP", os.path.join(HERE, "..", "..", "build", "tests", "window", "dump_work_screen"))
ECHO = os.environ.get("PIXLOOM_ECHO", os.path.join(HERE, "..", "..", "build", "tests", "window", "sdl_event_echo"))

# Where the user points, in screen pixels.
LOAD_ITEM = (40, 40)
SAVE_ITEM = (40, 72)
QUIT_ITEM = (40, 104)
START_POINTER = (200, 100)  # where the program puts its pointer; the tests' pointer comes in there
DEADLINE = 15  # seconds for the window to show what a step should give
# The library that holds the program still at one step of a SAVE.
PAUSE_SHIM = os.environ.get("PIXWIN_PAUSE_SHIM", "")
# Every step of a SAVE over a file: before its 1st byte and every 50th, its
# flush, the new file's name, the rename over the old one and the flush of
# the directory.
SAVE_STEPS = ["write:%d" % n for n in [1] + list(range(50, 1401, 50))] + ["fsync", "link", "rename", "dirsync"]


def swatch(colour):
    return 615, 57 + 20 * colour


def cell_point(row, column):
    """The middle of a grid cell's 10 x 10 inside."""
    return 144 + 11 * column, 41 + 11 * row


def icon_bytes(cells):
    """The 1,400-byte icon file of a picture given as {(row, column): colour}."""
    return bytes(cells.get((i // 40 + 1, i % 40 + 1), 0) + 60 for i in range(1400))


def read_glyphs():
    with gzip.open(FONT) as f:
        data = f.read()
    if data[:2] != b"\x36\x04" or data[2] & 1 or data[3] != 16:
        raise RuntimeError(FONT + " is not an 8 x 16 PSF1 font of 256 glyphs")
    return [data[4 + 16 * i:4 + 16 * (i + 1)] for i in range(256)]


def read_arrow():
    """The arrow's rows as the hosts draw it: X black, . white."""
    rows = subprocess.run([DUMP, "--arrow"], check=True, capture_output=True, text=True).stdout.split("\n")[:-1]
    if len(rows) != 16 or any(len(row) != 11 or set(row) - set("X. ") for row in rows):
        raise RuntimeError("cannot read the arrow from " + DUMP)
    return rows


GLYPHS = read_glyphs()
ARROW_ROWS = read_arrow()


class Screen:
    """What the window should show: 640 x 480 colour indices, and the arrow at
    the pointer when it is shown."""

    def __init__(self):
        self.pixels = bytearray(pixwin.SCREEN_WIDTH * pixwin.SCREEN_HEIGHT)
        self.pointer = None

    def copy(self):
        other = Screen()
        other.pixels[:] = self.pixels
        other.pointer = self.pointer
        return other

    def hline(self, x1, x2, y, colour):
        for x in range(max(x1, 0), min(x2, 639) + 1):
            self.pixels[y * 640 + x] = colour

    def vline(self, x, y1, y2, colour):
        for y in range(max(y1, 0), min(y2, 479) + 1):
            self.pixels[y * 640 + x] = colour

    def text(self, row, column, codes, colour):
        """Characters in their 8 x 16 cells, ink on black."""
        for n, code in enumerate(codes):
            left, top = (column - 1 + n) * 8, (row - 1) * 16
            for dy, bits in enumerate(GLYPHS[code]):
                for dx in range(8):
                    self.pixels[(top + dy) * 640 + left + dx] = colour if bits & (0x80 >> dx) else 0

    def cell(self, row, column, colour):
        """A painted cell: its inside on the grid and its preview pixel."""
        for y in range(37 + 11 * row, 47 + 11 * row):
            self.hline(140 + 11 * column, 149 + 11 * column, y, colour)
        self.pixels[(row + 300) * 640 + column + 20] = colour

    def picture(self, cells):
        for (row, column), colour in cells.items():
            self.cell(row, column, colour)

    def prompt(self):
        """The file-name prompt with its empty field; the pointer is hidden."""
        self.text(29, 20, b"FILE NAME: ", 14)
        self.text(29, 31, bytes([250]) * 45, 15)
        self.pointer = None

    def transfer(self, blocks):
        """The prompt row during a transfer: blanked, then the red blocks so far."""
        self.text(29, 20, b" " * 57, 0)
        self.text(29, 20, bytes([219]) * blocks, 4)
        self.pointer = None

    def message(self, text, pointer):
        """A failure's message on the prompt row, the pointer back."""
        self.text(29, 20, b" " * 57, 0)
        self.text(29, 20, text.encode(), 12)
        self.pointer = pointer

    def rgb(self):
        table = [bytes(c) for c in pixwin.PALETTE]
        out = bytearray(b"".join(table[i] for i in self.pixels))
        if self.pointer is not None:
            px, py = self.pointer
            for ay, line in enumerate(ARROW_ROWS):
                for ax, mark in enumerate(line):
                    x, y = px + ax, py + ay
                    if mark != " " and 0 <= x < 640 and 0 <= y < 480:
                        out[(y * 640 + x) * 3:(y * 640 + x) * 3 + 3] = table[0 if mark == "X" else 15]
        return bytes(out)


def work_screen():
    """The work screen as it is drawn at start-up, the arrow where it starts."""
    s = Screen()
    s.text(1, 1, b"PIXLOOM ICON EDITOR", 15)
    for row, word in ((3, b"LOAD"), (5, b"SAVE"), (7, b"QUIT")):
        s.text(row, 2, b"\x10 " + word + b" \x11", 3)
    s.vline(100, 20, 479, 15)
    s.hline(1, 639, 20, 15)
    for k in range(41):
        s.vline(150 + 11 * k, 47, 432, 15)
    for k in range(36):
        s.hline(150, 590, 47 + 11 * k, 15)
    s.hline(600, 630, 47, 15)
    s.vline(600, 47, 368, 15)
    s.vline(630, 47, 368, 15)
    s.hline(600, 630, 368, 15)
    for i in range(16):
        for y in range(48 + 20 * i, 68 + 20 * i):
            s.hline(601, 629, y, i)
    s.pointer = START_POINTER
    return s


def screen_with_blocks(screen, blocks):
    """The RGB of a screen during a transfer, with this many blocks."""
    during = screen.copy()
    during.transfer(blocks)
    return during.rgb()


class EndToEnd(unittest.TestCase):
    def setUp(self):
        self.xvfb = None
        self.directory = tempfile.mkdtemp(prefix="pixloom-e2e-")
        self.addCleanup(shutil.rmtree, self.directory, True)

    def display(self, *extra, **kw):
        if self.xvfb is None:
            self.xvfb = pixwin.desktop(extra_args=extra, **kw)
            self.xvfb.start()
            self.addCleanup(self.xvfb.stop)
        return self.xvfb

    def start(self, prefix=(), xvfb_args=(), env=None, xvfb=None):
        """The program started in the scenario's directory, its window showing
        the work screen; returns the app and the screen it shows."""
        xvfb = xvfb or self.display(*xvfb_args)
        # Out of the new window's way, as a fresh display has it.
        xvfb.xdotool("mousemove", "0", "0")
        app = xvfb.launch(directory=self.directory, prefix=prefix, env=env)
        self.addCleanup(app.__exit__, None, None, None)
        try:
            app.find_window(DEADLINE)
        except pixwin.WaitTimeout:
            raise AssertionError("the Pixloom window did not show within %d s; stdout %r, stderr %r"
                                 % (DEADLINE, app.out, app.err)) from None
        # The arrow shows once the desktop pointer is over the window.
        screen = work_screen()
        bare = screen.copy()
        bare.pointer = None
        self.expect(app, bare, "start-pointer-outside")
        app.move(*START_POINTER)
        self.expect(app, screen, "start")
        return app, screen

    def expect(self, app, screen, step):
        """Waits until the window shows exactly this screen."""
        name = "e2e.%s-%s" % (self._testMethodName[len("test_"):], step)
        return app.wait_screen(screen.rgb(), name, DEADLINE)

    def click(self, app, screen, point):
        app.click(*point)
        screen.pointer = point

    def paint(self, app, screen, cells):
        """Picks each cell's colour and clicks the cell, without waiting."""
        for (row, column), colour in cells.items():
            self.click(app, screen, swatch(colour))
            self.click(app, screen, cell_point(row, column))
        screen.picture(cells)

    def open_prompt(self, app, screen, item, step="prompt"):
        """Clicks LOAD or SAVE and waits for the prompt."""
        app.click(*item)
        prompt = screen.copy()
        prompt.prompt()
        self.expect(app, prompt, step)

    def files(self):
        found = {}
        for name in os.listdir(self.directory):
            with open(os.path.join(self.directory, name), "rb") as f:
                found[name] = f.read()
        return found

    def write_file(self, name, data, mode=0o644):
        path = os.path.join(self.directory, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)

    def take_the_focus(self):
        """Another window that takes the keyboard focus from Pixloom's: on X11
        a small one in the corner, given the focus; on Wayland the desktop
        host's blue echo window, which the compositor gives the focus when it
        shows. Returns it, to be closed."""
        if not pixwin.on_wayland():
            other = self.xvfb.launch("/usr/bin/xmessage", ["-geometry", "+0+0", "another window"],
                                     title="xmessage")
            self.addCleanup(other.__exit__, None, None, None)
            self.xvfb.xdotool("windowfocus", "--sync", other.find_window(DEADLINE))
            return other
        other = self.xvfb.launch(ECHO)
        self.addCleanup(other.__exit__, None, None, None)
        other.wait_output(lambda out: b"ready\n" in out, DEADLINE, "the echo window")
        def shown():
            shot = self.xvfb.output_shot()
            return any(shot.pixel(x, y) == pixwin.PALETTE[1]
                       for x in range(0, shot.width, 16) for y in range(0, shot.height, 16))

        pixwin.wait_until(shown, DEADLINE, "the echo window on weston")
        return other

    def quit(self, app):
        app.click(*QUIT_ITEM)
        status, out, err = app.wait_exit(DEADLINE)
        self.assertEqual((status, out), (0, BANNER), err)

    # -- the scenarios ---------------------------------------------------------

    def test_work_screen(self):
        """The window opens at the largest whole scale that fits, showing the
        work screen exactly, every pixel a crisp block."""
        app, _ = self.start()
        self.assertEqual((app.width, app.height), (1280, 960))
        self.assertTrue(app.shot().crisp())

    def test_every_colour(self):
        """Each of the 16 colours, picked on its swatch, paints a cell on the
        grid and its pixel in the preview; black paints over a colour."""
        app, screen = self.start()
        steps = [(colour, (4, 2 * colour)) for colour in range(1, 16)] + [(0, (4, 30))]
        for colour, cell in steps:
            self.click(app, screen, swatch(colour))
            self.click(app, screen, cell_point(*cell))
            screen.cell(*cell, colour)
            self.expect(app, screen, "colour-%d" % colour)

    def test_drag_across_a_row(self):
        """Moving with the button held paints every cell the pointer is
        reported on, in order: across row 10, on over the palette, which picks
        the swatch there, and back over half the row in that colour."""
        app, screen = self.start()
        self.click(app, screen, swatch(4))
        there = [cell_point(10, c) for c in range(1, 41)]
        palette = (615, cell_point(10, 1)[1])  # swatch 5 at the row's height
        back = [cell_point(10, c) for c in range(40, 20, -1)]
        if pixwin.on_wine():
            # Wine's X driver keeps only the last of the pointer motions that
            # wait together in its queue, before Windows' pointer history sees
            # them (window_test's pointer_burst shows it on a bare window, and
            # drag_in_bursts_on_a_busy_core what the program paints then): so
            # that every move is reported, each is made once the one before it
            # shows.
            steps = [((10, c), 4) for c in range(1, 41)] + [(None, None)] + [((10, c), 5) for c in range(40, 20, -1)]
            step = screen.copy()
            app.press(*there[0])
            for i, (point, (cell, colour)) in enumerate(zip(there + [palette] + back, steps)):
                if i:
                    app.move(*point)
                if cell:
                    step.cell(*cell, colour)
                step.pointer = point
                self.expect(app, step, "drag-%d" % i)
            app.xvfb.xdotool("mouseup", "1")
        else:
            app.drag(there + [palette] + back)
        screen.picture({(10, c): 4 if c <= 20 else 5 for c in range(1, 41)})
        screen.pointer = back[-1]
        self.expect(app, screen, "dragged")

    def test_drag_in_bursts_on_a_busy_core(self):
        """A fast mouse on a busy machine: the program shares its core with
        four busy loops, and each row of a drag (the move to its first cell,
        the press, the moves across the row, the release) comes in one burst,
        so that the program finds the moves queued together. Every cell of
        every row is painted."""
        busy = self.enterContext(pixwin.BusyCore())
        app, screen = self.start(prefix=busy.prefix)
        self.click(app, screen, swatch(9))
        rows = range(12, 17)
        for row in rows:
            app.burst_drag([cell_point(row, c) for c in range(1, 41)])
        screen.pointer = cell_point(rows[-1], 40)

        def painted(shot):
            # Up and left of a cell's middle, where the arrow never is.
            return {(row, column) for row in range(1, 36) for column in range(1, 41)
                    if shot.screen_pixel(cell_point(row, column)[0] - 4, cell_point(row, column)[1] - 4) != pixwin.BLACK}

        if pixwin.on_wine():
            # Wine's X driver keeps only the last of the pointer motions that
            # wait together in its queue, before Windows' pointer history sees
            # them (window_test's pointer_burst shows it on a bare window): of
            # each row the program gets the press and the release where they
            # were made, and whichever moves between them Wine passed on.
            ends = {(row, column) for row in rows for column in (1, 40)}
            shot = app.wait_for(lambda shot: ends <= painted(shot), DEADLINE, "the first and last cell of each row",
                                name="e2e.drag_in_bursts_on_a_busy_core-ends")
            cells = painted(shot)
            self.assertEqual({row for row, _ in cells}, set(rows))
            screen.picture({cell: 9 for cell in cells})
            self.expect(app, screen, "dragged")
            print("Wine: %d of %d cells painted" % (len(cells), 40 * len(rows)), file=sys.stderr)
            return
        screen.picture({(row, c): 9 for row in rows for c in range(1, 41)})
        try:
            self.expect(app, screen, "dragged")
        except pixwin.WaitTimeout as timeout:
            cells = painted(app.shot())
            raise AssertionError("%d of %d cells painted: %s" % (len(cells), 40 * len(rows), timeout)) from None

    @pixwin.runs_on("x11", "wayland")
    def test_focus_taken_in_a_drag(self):
        """Another window takes the focus while the button is held on the
        grid: the press ends there. Moving on over the grid with the button
        still held, releasing it outside Pixloom and coming back with no button
        paint nothing; the next press paints as any."""
        app, screen = self.start()
        self.click(app, screen, swatch(4))
        app.press(*cell_point(5, 5))
        screen.cell(5, 5, 4)
        screen.pointer = cell_point(5, 5)
        self.expect(app, screen, "pressed")
        other = self.take_the_focus()
        for column in range(6, 16):
            app.move(*cell_point(5, column))
        app.move_window(-40, app.height // 2)
        self.xvfb.xdotool("mouseup", "1")
        other.kill()
        back = [cell_point(8, column) for column in range(1, 16)]
        for point in back:
            app.move(*point)
        screen.pointer = back[-1]
        self.expect(app, screen, "back-with-no-button")
        self.click(app, screen, cell_point(12, 12))
        screen.cell(12, 12, 4)
        self.expect(app, screen, "next-press")

    @pixwin.runs_on("x11", "wayland")
    def test_arrow_only_over_the_window(self):
        """Pixloom's arrow is drawn only while the desktop pointer is over the
        window (at the start, once it comes: see start), so that one pointer
        is seen: not while it is outside, on either side, and again at its
        place when it comes back."""
        app, screen = self.start()
        bare = screen.copy()
        bare.pointer = None
        for outside, back in (((-40, app.height // 2), (300, 200)), ((app.width + 40, app.height // 3), (500, 50))):
            app.move_window(*outside)
            self.expect(app, bare, "outside")
            app.move(*back)
            screen.pointer = back
            self.expect(app, screen, "back")

    def test_hold_on_a_cell(self):
        """A button held on a cell repaints it on every poll: the cell and the
        arrow stay on the screen, and the program still follows the pointer."""
        app, screen = self.start()
        self.click(app, screen, swatch(13))
        app.press(*cell_point(20, 20))
        screen.pointer = cell_point(20, 20)
        screen.cell(20, 20, 13)
        self.expect(app, screen, "held")
        # Each repaint hides the arrow for a moment, and a frame presented then
        # (the machine busy) shows the screen without it: under the arrow
        # either is right, everywhere else only the painted screen.
        shown = screen.rgb()
        bare = screen.copy()
        bare.pointer = None
        hidden = bare.rgb()
        under_arrow = [i for i in range(0, len(shown), 3) if shown[i:i + 3] != hidden[i:i + 3]]
        end = time.monotonic() + 1.5
        while time.monotonic() < end:
            shot = app.shot()
            seen = bytearray(shot.screen())
            for i in under_arrow:
                if seen[i:i + 3] == shown[i:i + 3]:
                    seen[i:i + 3] = hidden[i:i + 3]
            if seen != hidden:
                app.save_failure("e2e.hold_on_a_cell-still-held", shot, shown)
                self.fail("the held cell did not stay painted")
        app.move(*cell_point(20, 21))
        screen.pointer = cell_point(20, 21)
        screen.cell(20, 21, 13)
        self.expect(app, screen, "moved-while-held")
        app.xvfb.xdotool("mouseup", "1")
        self.quit(app)

    def test_save_and_load(self):
        """SAVE under a name typed with edits writes the picture's 1,400 bytes
        to that host file; a new run LOADs it back into grid and preview."""
        cells = {(1, 1): 12, (1, 40): 9, (2, 1): 5, (18, 20): 14, (35, 1): 2, (35, 40): 15}
        app, screen = self.start()
        self.paint(app, screen, cells)
        self.open_prompt(app, screen, SAVE_ITEM)
        # "pxc", x overwritten by i; "zz" after a blank, gone by Backspace and
        # Delete; the blank overwritten by t: "pict" and 41 blanks.
        app.type("pxc")
        app.key("Left", "Left")
        app.type("i")
        app.key("Right", "Right")
        app.type("zz")
        app.key("BackSpace", "Left", "Delete", "Left")
        app.type("t")
        app.key("Return")
        screen.pointer = SAVE_ITEM
        self.expect(app, screen, "saved")
        self.assertEqual(self.files(), {"PICT": icon_bytes(cells)})
        self.quit(app)

        app, screen = self.start()
        self.open_prompt(app, screen, LOAD_ITEM)
        app.type("Pict")
        app.key("Return")
        screen.picture(cells)
        screen.pointer = LOAD_ITEM
        self.expect(app, screen, "loaded")

    def test_held_key_repeats(self):
        """A key held at the prompt repeats (on Wayland SDL repeats it itself,
        while the program waits for keys): one press gives a run of letters."""
        self.display(repeat_delay=300, repeat_interval=50)
        app, screen = self.start()
        self.open_prompt(app, screen, SAVE_ITEM)
        empty = screen.copy()
        empty.prompt()
        blank = empty.rgb()

        def typed(shot):
            """How many cells of the field no longer show the empty field's dot."""
            seen = shot.screen()
            count = 0
            for column in range(31, 76):
                left = (column - 1) * 8
                if any(seen[((28 * 16 + dy) * 640 + left) * 3:((28 * 16 + dy) * 640 + left + 8) * 3]
                       != blank[((28 * 16 + dy) * 640 + left) * 3:((28 * 16 + dy) * 640 + left + 8) * 3]
                       for dy in range(16)):
                    count += 1
            return count

        app.focus()
        app.xvfb.xdotool("keydown", "a")
        try:
            app.wait_for(lambda shot: typed(shot) >= 3, DEADLINE, "three letters from one held key",
                         name="e2e.held_key_repeats-typed")
        finally:
            app.xvfb.xdotool("keyup", "a")
        app.key("Escape")
        screen.pointer = SAVE_ITEM
        self.expect(app, screen, "escaped")
        self.quit(app)

    def test_escape_at_both_prompts(self):
        """Escape at either prompt gives the row back blank and the pointer
        back; nothing is opened or created and the picture stays."""
        app, screen = self.start()
        self.paint(app, screen, {(12, 12): 10})
        for item, step in ((SAVE_ITEM, "save"), (LOAD_ITEM, "load")):
            self.open_prompt(app, screen, item, step + "-prompt")
            app.type("pic")
            app.key("Escape")
            screen.pointer = item
            self.expect(app, screen, step + "-escaped")
        self.assertEqual(self.files(), {})

    def failure(self, item, typed, message, files=None):
        """A LOAD or SAVE that fails: its message on the prompt row in light
        red, the picture kept, the pointer back, and the files as they were."""
        files = files or {}
        for name, data in files.items():
            self.write_file(name, data)
        app, screen = self.start()
        self.paint(app, screen, {(3, 3): 10, (30, 35): 13})
        self.open_prompt(app, screen, item)
        app.type(typed)
        app.key("Return")
        screen.message(message, item)
        self.expect(app, screen, "message")
        self.assertEqual(self.files(), files)

    @pixwin.runs_on("x11", "wine")
    def test_bad_name(self):
        self.failure(SAVE_ITEM, "a*b", "Bad file name")

    def test_missing_file(self):
        self.failure(LOAD_ITEM, "nofile", "File not found")

    @pixwin.runs_on("x11", "wine")
    def test_byte_out_of_range(self):
        data = bytearray(icon_bytes({(1, 1): 4}))
        data[700] = 76
        self.failure(LOAD_ITEM, "bad", "Illegal function call", {"BAD": bytes(data)})

    @pixwin.runs_on("x11", "wine")
    def test_short_file(self):
        self.failure(LOAD_ITEM, "short", "Illegal function call", {"SHORT": icon_bytes({(1, 1): 4})[:1399]})

    @pixwin.runs_on("x11", "wine")
    def test_read_only_file(self):
        """A file that no one may write to, as an unprivileged user and as root
        (who could write it): SAVE onto it fails at its first byte and leaves
        it as it was; LOAD of it works. Run by an unprivileged user, who may
        not become another, the program runs as that user."""
        cells = {(7, 7): 1, (8, 8): 14}
        as_nobody = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"]
        users = [("nobody", as_nobody), ("root", [])] if os.geteuid() == 0 else [("user", [])]
        if pixwin.on_wine():
            # Windows has no such user; for it a file with no write bit is one
            # with the read-only attribute, which is what this case checks.
            users = [("owner", [])]
        for user, prefix in users:
            with self.subTest(user):
                self.write_file("ICON", icon_bytes(cells), 0o444)
                os.chmod(self.directory, 0o755)
                app, screen = self.start(prefix=prefix, xvfb_args=["-ac"])
                self.paint(app, screen, {(3, 3): 10})
                self.open_prompt(app, screen, SAVE_ITEM, user + "-prompt")
                app.type("icon")
                app.key("Return")
                saving = screen.copy()
                saving.message("Path/File access error", SAVE_ITEM)
                self.expect(app, saving, user + "-save-refused")
                self.assertEqual(self.files(), {"ICON": icon_bytes(cells)})

                self.open_prompt(app, saving, LOAD_ITEM, user + "-load-prompt")
                app.type("icon")
                app.key("Return")
                loaded = work_screen()
                loaded.picture(cells)
                loaded.pointer = LOAD_ITEM
                self.expect(app, loaded, user + "-loaded")
                app.kill()
                os.remove(os.path.join(self.directory, "ICON"))

    @pixwin.runs_on("x11", "wine")
    def test_clicks_at_the_prompt_are_lost(self):
        """Clicks made while a prompt is open are not acted on afterwards: QUIT
        clicked at the SAVE prompt does not end the run once the file is
        saved, and a cell clicked there is not painted."""
        app, screen = self.start()
        self.click(app, screen, swatch(12))
        self.open_prompt(app, screen, SAVE_ITEM)
        app.click(*QUIT_ITEM)
        app.click(*cell_point(9, 9))
        app.type("pic")
        app.key("Return")
        screen.pointer = SAVE_ITEM
        self.expect(app, screen, "saved")
        self.assertEqual(self.files(), {"PIC": icon_bytes({})})
        # A move made now is shown only after the program has taken in
        # everything before it: by then the late clicks would have acted.
        moved = cell_point(20, 20)
        app.move(*moved)
        screen.pointer = moved
        self.expect(app, screen, "still-running")
        self.assertIsNone(app.proc.poll())
        self.quit(app)

    def blocks_shown(self, shot):
        """The red blocks on the prompt row from column 20, or -1 for anything else there."""
        red = pixwin.PALETTE[4]
        blocks = 0
        while blocks < 40 and shot.screen_pixel(8 * (19 + blocks) + 3, 16 * 28 + 8) == red:
            blocks += 1
        rest = [shot.screen_pixel(8 * (19 + c) + 3, 16 * 28 + 8) for c in range(blocks, 57)]
        return blocks if all(p == pixwin.BLACK for p in rest) else -1

    def skip_pipes_on_windows(self):
        if pixwin.on_wine():
            self.skipTest("Windows has no named pipe in a folder: no name on drive C: is a pipe "
                          "(a pipe as standard input is the Windows tests' own case)")

    @pixwin.runs_on("x11", "wine")
    def test_load_from_a_slow_pipe(self):
        """LOAD of a named pipe: while nobody writes yet, the window is still
        drawn and answered (a resize is shown at once); fed slowly, the blocks
        appear one by one as the bytes come, and the picture loads as from a
        file."""
        cells = {(1, 1): 12, (20, 20): 9, (35, 40): 14}
        self.skip_pipes_on_windows()
        os.mkfifo(os.path.join(self.directory, "PIPEF"))
        app, screen = self.start()
        self.open_prompt(app, screen, LOAD_ITEM)
        app.type("pipef")
        app.key("Return")
        waiting = screen.copy()
        waiting.transfer(0)
        self.expect(app, waiting, "waiting")
        app.resize(1000, 700)
        app.wait_for(lambda s: s.scale == 1 and s.screen() == waiting.rgb(), DEADLINE,
                     "the waiting screen at scale 1", waiting.rgb(), "e2e.load_from_a_slow_pipe-resized")

        data = icon_bytes(cells)

        def feed():
            with open(os.path.join(self.directory, "PIPEF"), "wb", buffering=0) as pipe:
                for at in range(0, len(data), 35):
                    time.sleep(0.1)
                    pipe.write(data[at:at + 35])

        feeder = threading.Thread(target=feed, daemon=True)
        feeder.start()
        loaded = work_screen()
        loaded.picture(cells)
        loaded.pointer = LOAD_ITEM
        seen = set()
        deadline = time.monotonic() + 30
        while True:
            shot = app.shot()
            if shot.screen() == loaded.rgb():
                break
            blocks = self.blocks_shown(shot)
            if 0 < blocks < 40:
                self.assertEqual(shot.screen(), screen_with_blocks(screen, blocks), "blocks %d" % blocks)
                seen.add(blocks)
            if time.monotonic() > deadline:
                app.save_failure("e2e.load_from_a_slow_pipe-loaded", shot, loaded.rgb())
                self.fail("the loaded picture did not show; blocks seen: %s" % sorted(seen))
        feeder.join(5)
        self.assertGreaterEqual(len(seen), 5, "blocks seen on the way: %s" % sorted(seen))
        self.quit(app)

    @pixwin.runs_on("x11", "wine")
    def test_pipe_nobody_writes_to(self):
        """LOAD of a named pipe that nobody writes to gives up after 5 seconds
        with "Device timeout", shown like the other failures; the close button
        pressed during such a wait quits once the command has returned."""
        self.skip_pipes_on_windows()
        os.mkfifo(os.path.join(self.directory, "PIPEF"))
        app, screen = self.start()
        self.open_prompt(app, screen, LOAD_ITEM)
        app.type("pipef")
        asked = time.monotonic()
        app.key("Return")
        failed = screen.copy()
        failed.message("Device timeout", LOAD_ITEM)
        self.expect(app, failed, "timed-out")
        self.assertGreaterEqual(time.monotonic() - asked, 5)
        self.quit(app)

        app, screen = self.start()
        self.open_prompt(app, screen, LOAD_ITEM, "second-prompt")
        app.type("pipef")
        asked = time.monotonic()
        app.key("Return")
        waiting = screen.copy()
        waiting.transfer(0)
        self.expect(app, waiting, "waiting")
        app.close_button()
        status, out, err = app.wait_exit(DEADLINE)
        self.assertEqual((status, out), (0, BANNER), err)
        self.assertGreaterEqual(time.monotonic() - asked, 5)

    # -- a SAVE cut short, or two at once ----------------------------------------

    def paused_at(self, step, until=None):
        """The environment that holds the program still at this step of a SAVE,
        and the file that appears once it is there."""
        if not PAUSE_SHIM:
            self.skipTest("PIXWIN_PAUSE_SHIM names no pause library")
        scratch = tempfile.mkdtemp(prefix="pixloom-pause-")
        self.addCleanup(shutil.rmtree, scratch, True)
        mark = os.path.join(scratch, "paused")
        env = {"LD_PRELOAD": PAUSE_SHIM, "PIXWIN_PAUSE_AT": step, "PIXWIN_PAUSE_MARK": mark,
               # A sanitized build lets the library come before its runtime.
               "ASAN_OPTIONS": (os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0").lstrip(":")}
        if until:
            env["PIXWIN_PAUSE_UNTIL"] = until
        return env, mark

    def wait_paused(self, app, mark, step):
        try:
            pixwin.wait_until(lambda: os.path.exists(mark) or app.proc.poll() is not None, DEADLINE,
                              "the SAVE to reach " + step)
        except pixwin.WaitTimeout:
            app.save_failure("e2e.%s-%s" % (self._testMethodName[len("test_"):], step.replace(":", "-")))
            raise
        self.assertIsNone(app.proc.poll(), "the program ended before %s: %r" % (step, app.err))

    def save_cut_short(self, steps_and_signals, named=False):
        """Kills the program with each signal at its step of a SAVE over an old
        file: the file is the old picture or the new one, whole, with its mode
        kept, and nothing else is left in the directory (but at the rename,
        the new file under its own hidden name; and always where the file
        system makes no file without a name, with named set)."""
        tail = b"bytes after the picture stay\n" * 20
        old = icon_bytes({(r, c): 15 for r in range(1, 36) for c in range(1, 41)}) + tail
        new = icon_bytes({}) + tail  # the start-up picture, all black
        for step, sig in steps_and_signals:
            with self.subTest(step=step, signal=sig.name):
                self.write_file("PIC", old, 0o640)
                env, mark = self.paused_at(step)
                if named:
                    env["PIXWIN_NO_TMPFILE"] = "1"
                app, screen = self.start(env=env)
                self.open_prompt(app, screen, SAVE_ITEM, "prompt-" + step.replace(":", "-"))
                app.type("pic")
                app.key("Return")
                self.wait_paused(app, mark, step)
                os.kill(app.pid(), sig)
                app.proc.wait(DEADLINE)
                self.assertEqual(app.proc.returncode, -sig)
                data = self.files().pop("PIC")
                self.assertIn(data, (old, new), "%d bytes differ from the old file, %d from the new one"
                              % (sum(a != b for a, b in zip(data, old)), sum(a != b for a, b in zip(data, new))))
                self.assertEqual(os.stat(os.path.join(self.directory, "PIC")).st_mode & 0o7777, 0o640)
                others = set(os.listdir(self.directory)) - {"PIC"}
                if step == "rename" or named:
                    self.assertTrue(all(re.fullmatch(r"\.PIC\.[A-Za-z0-9]{6}", n) for n in others), others)
                    self.assertEqual(len(others), 1, others)
                else:
                    self.assertEqual(others, set())
                for name in others:
                    os.remove(os.path.join(self.directory, name))
                app.kill()

    @pixwin.runs_on("x11")
    def test_save_killed_at_any_byte(self):
        self.save_cut_short([(step, signal.SIGKILL) for step in SAVE_STEPS])

    @pixwin.runs_on("x11")
    def test_save_killed_without_unnamed_files(self):
        self.save_cut_short([(step, signal.SIGKILL) for step in ("write:1", "write:700", "fsync", "rename")],
                            named=True)

    @pixwin.runs_on("x11")
    def test_save_terminated_at_any_byte(self):
        rotation = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)
        self.save_cut_short([(step, rotation[i % 3]) for i, step in enumerate(SAVE_STEPS)])

    @pixwin.runs_on("x11")
    def test_two_saves_of_one_name(self):
        """Two programs save one name at once: one holds still half-way through
        its bytes while the other saves the whole picture, then goes on. Both
        succeed, and the file is the picture of the one that finished last,
        whole."""
        self.write_file("PIC", icon_bytes({(r, 1): 15 for r in range(1, 36)}))
        scratch = tempfile.mkdtemp(prefix="pixloom-go-")
        self.addCleanup(shutil.rmtree, scratch, True)
        go = os.path.join(scratch, "go")
        env, mark = self.paused_at("write:700", until=go)
        first, first_screen = self.start(env=env)
        self.paint(first, first_screen, {(20, 20): 9})
        self.open_prompt(first, first_screen, SAVE_ITEM, "first-prompt")
        first.type("pic")
        first.key("Return")
        self.wait_paused(first, mark, "write:700")

        other = pixwin.desktop()
        other.start()
        self.addCleanup(other.stop)
        second, second_screen = self.start(xvfb=other)
        self.paint(second, second_screen, {(1, 1): 12})
        self.open_prompt(second, second_screen, SAVE_ITEM, "second-prompt")
        second.type("pic")
        second.key("Return")
        second_screen.pointer = SAVE_ITEM
        self.expect(second, second_screen, "second-saved")
        self.assertEqual(self.files(), {"PIC": icon_bytes({(1, 1): 12})})

        open(go, "w").close()
        first_screen.pointer = SAVE_ITEM
        self.expect(first, first_screen, "first-saved")
        self.assertEqual(self.files(), {"PIC": icon_bytes({(20, 20): 9})})
        self.quit(first)
        self.quit(second)

    def test_quit(self):
        """QUIT ends the run with the farewell banner; the picture is not kept."""
        app, screen = self.start()
        self.paint(app, screen, {(5, 5): 6})
        self.expect(app, screen, "painted")
        self.quit(app)
        self.assertEqual(self.files(), {})

    def test_close_button_at_the_prompt(self):
        """The window's close button, even with a name half typed, quits like
        QUIT; nothing is saved."""
        app, screen = self.start()
        self.paint(app, screen, {(5, 5): 6})
        self.open_prompt(app, screen, SAVE_ITEM)
        app.type("keep")
        app.close_button()
        status, out, err = app.wait_exit(DEADLINE)
        self.assertEqual((status, out), (0, BANNER), err)
        self.assertEqual(self.files(), {})

    @pixwin.runs_on("x11", "wayland")
    def test_display_lost(self):
        """The display going away under the program (the X server, or the
        Wayland compositor, ends) ends the run, whatever it was waiting for:
        one line on standard error naming the display, no farewell, a status
        of its own. A picture or a name not saved is not saved."""
        def waiting(app, screen):
            pass

        def painting(app, screen):
            self.click(app, screen, swatch(4))
            app.press(*cell_point(3, 3))
            screen.cell(3, 3, 4)
            screen.pointer = cell_point(3, 3)
            self.expect(app, screen, "painting")  # the button held, the program polling once a frame

        def at_the_prompt(app, screen):
            self.open_prompt(app, screen, SAVE_ITEM)
            app.type("keep")

        for moment in (waiting, painting, at_the_prompt):
            with self.subTest(moment.__name__):
                app, screen = self.start()
                moment(app, screen)
                display = self.xvfb
                self.xvfb = None  # the next moment on a display of its own
                display.lose()
                status, out, err = app.wait_exit(DEADLINE)
                self.assertEqual((status, out), (3, ""), err)
                self.assertRegex(err, "^" + display.lost_line() + "$")
                display.stop()
        self.assertEqual(self.files(), {})

    @pixwin.runs_on("x11", "wine")
    def test_no_display(self):
        """Without a display there is no pointer driver: the message, status 1."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        result = subprocess.run([pixwin.program()], cwd=self.directory, env=env, stdin=subprocess.DEVNULL,
                                capture_output=True, text=True, timeout=DEADLINE)
        self.assertEqual((result.returncode, result.stdout), (1, NO_DRIVER), result.stderr)
        self.assertEqual(self.files(), {})


if __name__ == "__main__":
    pixwin.main()
