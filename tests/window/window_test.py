"""The real build/pixloom, and the desktop host by itself, in a real window under
Xvfb, driven by real input events.

Run one case:  python3 window_test.py WindowTest.test_quit_click
Environment: PIXLOOM, PIXLOOM_DUMP (dump_work_screen), PIXLOOM_ECHO
(sdl_event_echo), PIXWIN_ARTIFACTS; CTest sets them all.
"""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pixwin  # noqa: E402

BANNER = "Thank you for using PIXLOOM ICON EDITOR\n\n"
NO_DRIVER = "Microsoft muis NOT found\n"


def tool(name, default):
    path = os.environ.get(name)
    if path:
        return path
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "build", "tests", "window",
                        default)


def expected_screen(*pointer):
    """The work screen as the window should show it, from the editor run
    in-process: 640 x 480 RGB bytes, the arrow at the given place."""
    with tempfile.TemporaryDirectory() as directory:
        path = os.path.join(directory, "screen.rgb")
        subprocess.run([tool("PIXLOOM_DUMP", "dump_work_screen"), path] + [str(p) for p in pointer],
                       check=True, cwd=directory, timeout=30)
        with open(path, "rb") as f:
            return f.read()


class EchoLines:
    """The lines sdl_event_echo has printed, read as they come."""

    def __init__(self, app):
        self.app = app

    def lines(self):
        return self.app.out.decode().splitlines()

    def wait(self, condition, what, timeout=10):
        return self.app.wait_output(lambda out: condition(out.decode().splitlines()), timeout, what)

    def wait_line(self, line, timeout=10):
        self.wait(lambda lines: line in lines, repr(line), timeout)

    def clear(self):
        self.app.out = b""


class WindowTest(unittest.TestCase):
    def setUp(self):
        self.xvfb = pixwin.desktop()
        self.xvfb.start()
        self.addCleanup(lambda: self.xvfb.stop())

    def restart_xvfb(self, *args, **kw):
        """Another X server in place of the default one."""
        self.xvfb.stop()
        self.xvfb = pixwin.desktop(*args, **kw)
        self.xvfb.start()

    def launch(self, path=None, **kw):
        app = self.xvfb.launch(path, **kw)
        self.addCleanup(app.__exit__, None, None, None)
        return app

    def echo(self):
        app = self.launch(tool("PIXLOOM_ECHO", "sdl_event_echo"))
        app.wait_output(lambda out: b"ready\n" in out, 10, "the echo window")
        app.find_window()
        lines = EchoLines(app)
        lines.clear()
        return app, lines

    def pointer_comes(self, app, name):
        """The work screen with no arrow while the desktop pointer is outside
        the window, where a fresh display has it; then, once the pointer comes
        over the window at the program's start place, with the arrow there."""
        app.wait_screen(expected_screen("hidden"), name + "-pointer-outside")
        app.move(200, 100)
        return app.wait_screen(expected_screen(200, 100), name)

    # -- the editor ----------------------------------------------------------

    def test_work_screen(self):
        """The window shows the work screen exactly, crisp at every size, with
        the arrow where the pointer is."""
        self.restart_xvfb(2000, 1500)
        app = self.launch()
        app.find_window()
        # Scale 3 would leave no room for the window's frame on a 2000 x 1500
        # desktop; Windows knows its frame exactly, and scale 3 fits it.
        self.assertEqual((app.width, app.height), (1920, 1440) if pixwin.on_wine() else (1280, 960))
        screen = expected_screen(200, 100)
        shot = self.pointer_comes(app, "work-screen")
        self.assertTrue(shot.crisp())

        # A resize keeps the scale whole and letterboxes in black.
        app.resize(1500, 1000)
        shot = app.wait_for(lambda s: s.width == 1500 and s.screen() == screen and s.border_black(), 10,
                            "the letterboxed screen", screen, "letterbox")
        self.assertEqual((shot.scale, shot.offset_x, shot.offset_y), (2, 110, 20))
        self.assertTrue(shot.crisp())
        app.resize(1000, 700)
        shot = app.wait_for(lambda s: s.scale == 1 and s.screen() == screen and s.border_black(), 10,
                            "the screen at scale 1", screen, "scale-1")
        self.assertEqual((shot.offset_x, shot.offset_y), (180, 110))
        self.xvfb.xdotool("mousemove", "1999", "1499")  # where the larger window will not be
        app.resize(1920, 1440)
        if not pixwin.on_wayland():
            # The pointer is outside now; on Wayland, whose resize is the
            # compositor's drag, the pointer is put back at the arrow after it.
            screen = expected_screen("hidden")
        shot = app.wait_for(lambda s: s.scale == 3 and s.screen() == screen and s.border_black(), 10,
                            "the screen at scale 3", screen, "scale-3")
        self.assertTrue(shot.crisp())

    def test_pointer_follows_and_restores(self):
        """The arrow follows the desktop pointer; where it was, the screen
        shows again; over the window the desktop pointer is hidden."""
        app = self.launch()
        app.find_window()
        self.pointer_comes(app, "pointer-start")
        app.move(300, 200)
        app.wait_screen(expected_screen(300, 200), "pointer-moved")
        # Partly off the right edge: drawn clipped, the screen intact beside it.
        app.move(635, 440)
        app.wait_screen(expected_screen(635, 440), "pointer-edge")
        # The editor keeps the pointer above row 451.
        app.move(100, 470)
        app.wait_screen(expected_screen(100, 450), "pointer-clamped")

    def test_quit_click(self):
        app = self.launch()
        app.find_window()
        self.pointer_comes(app, "before-quit")
        app.click(40, 104)
        status, out, err = app.wait_exit()
        self.assertEqual((status, out), (0, BANNER), err)

    @pixwin.runs_on("x11", "wayland")
    def test_quit_with_a_standard_stream_closed(self):
        """Started with standard input, output or error closed, the program
        still ends at QUIT: the display connection never takes a standard
        descriptor's number, so the farewell cannot go into it."""
        for redirection, banner in ((">&-", ""), ("2>&-", BANNER), ("<&- >&- 2>&-", "")):
            with self.subTest(redirection):
                self.restart_xvfb()  # each start as on a fresh display
                app = self.launch(prefix=["sh", "-c", 'exec "$0" "$@" ' + redirection])
                app.find_window()
                self.pointer_comes(app, "before-quit-closed")
                app.click(40, 104)
                status, out, err = app.wait_exit()
                self.assertEqual((status, out), (0, banner), err)

    def test_close_button(self):
        app = self.launch()
        app.find_window()
        self.pointer_comes(app, "before-close")
        app.close_button()
        status, out, err = app.wait_exit()
        self.assertEqual((status, out), (0, BANNER), err)

    @pixwin.runs_on("wayland")
    @unittest.skipUnless(pixwin.on_wayland(), "the window's frame is the program's own only on Wayland")
    def test_frame_follows_activation(self):
        """While the program waits, its title bar shows it active once it is
        mapped and inactive when another window takes the focus: what the
        frame draws is shown without a new picture from the program."""
        app = self.launch()
        app.find_window()
        self.pointer_comes(app, "frame-active")
        first, last, _ = app.title_bar(self.xvfb.output_shot())
        row = (first + last) // 2
        columns = range(app.left, app.left + app.width)

        def bar():
            shot = self.xvfb.output_shot()
            return [shot.pixel(x, row) for x in columns]

        def settled():
            before = bar()
            time.sleep(0.5)
            return before if bar() == before else None

        active = pixwin.wait_until(settled, 10, "the title bar to settle")

        def changed():
            # Most of the bar: the other window may lie over part of it.
            now = bar()
            return now if sum(a != b for a, b in zip(now, active)) > len(columns) // 2 else None

        other = subprocess.Popen(["weston-simple-shm"], env=self.xvfb.client_env(), stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        try:
            inactive = pixwin.wait_until(changed, 10, "the title bar to turn inactive")
        finally:
            pixwin.end_process(other)
        # The inactive frame is the paler one.
        self.assertGreater(sum(map(sum, inactive)), sum(map(sum, active)))
        app.wait_screen(expected_screen(200, 100), "frame-inactive")

    @pixwin.runs_on("wayland")
    @unittest.skipUnless(pixwin.on_wayland(), "what reaches the compositor is traced on Wayland")
    def test_drag_sends_only_changed_boxes(self):
        """A drag that paints a row reaches the compositor as the small boxes
        it changed: no surface is damaged whole while it goes on."""
        trace = os.path.join(self.enterContext(tempfile.TemporaryDirectory()), "trace")
        app = self.launch(env={"WAYLAND_DEBUG": "client"}, prefix=["sh", "-c", 'exec "$0" "$@" 2>"%s"' % trace])
        app.find_window()
        self.pointer_comes(app, "drag-start")
        app.click(615, 57 + 20 * 12)
        start = os.path.getsize(trace)
        cells = [(144 + 11 * column, 151) for column in range(1, 41)]
        app.drag(cells)
        light_red = pixwin.PALETTE[12]
        app.wait_for(lambda shot: all(shot.screen_pixel(x - 4, y - 4) == light_red for x, y in cells), 15,
                     what="the painted row", name="drag-painted")
        with open(trace, errors="replace") as f:
            f.seek(start)
            damage = [tuple(int(v) for v in m.groups())
                      for m in re.finditer(r"damage(?:_buffer)?\((-?\d+), (-?\d+), (\d+), (\d+)\)", f.read())]
        self.assertGreater(len(damage), 40)
        whole = app.width * app.height
        self.assertLess(max(w * h for _, _, w, h in damage), whole // 16, damage)

    @pixwin.runs_on("x11", "wine")
    def test_window_icon(self):
        """The window carries the icon drawn in Pixloom: 160 x 160, four
        pixels a cell, opaque picture rows between transparent bands."""
        app = self.launch()
        window = app.find_window()
        self.pointer_comes(app, "icon-window")
        prop = subprocess.run(["xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON"],
                              env=self.xvfb.env(), capture_output=True, text=True, timeout=10).stdout
        self.assertIn("=", prop, prop)
        values = [int(v) for v in prop.split("=", 1)[1].replace("\n", "").split(",")]
        if pixwin.on_wine():
            # Windows shows the program's icon resource at its own sizes:
            # each as the build made it from the same icon file.
            self.assert_icon_resource(values)
            return
        self.assertEqual(values[:2], [160, 160])
        with open(os.environ.get("PIXLOOM_ICON", os.path.join(os.path.dirname(__file__), "..", "..", "data",
                                                               "PIXLOOM")), "rb") as f:
            cells = f.read()[:1400]
        expected = []
        for y in range(160):
            for x in range(160):
                if 10 <= y < 150:
                    r, g, b = pixwin.PALETTE[cells[(y - 10) // 4 * 40 + x // 4] - 60]
                    expected.append(0xFF000000 | r << 16 | g << 8 | b)
                else:
                    expected.append(0)
        self.assertEqual([v & 0xFFFFFFFF for v in values[2:2 + 160 * 160]], expected)
        # The class names the desktop entry (StartupWMClass), whose icon a dock shows.
        wm_class = subprocess.run(["xprop", "-id", str(window), "WM_CLASS"], env=self.xvfb.env(),
                                  capture_output=True, text=True, timeout=10).stdout
        self.assertEqual(wm_class.strip(), 'WM_CLASS(STRING) = "pixloom", "pixloom"')

    def assert_icon_resource(self, values):
        from PIL import Image
        while values:
            width, height = values[:2]
            pixels = [v & 0xFFFFFFFF for v in values[2:2 + width * height]]
            values = values[2 + width * height:]
            with self.subTest(size=width):
                made = Image.open(os.path.join(os.environ["PIXLOOM_WINDOWS_BUILD"], "generated",
                                               "icon-%d.png" % width)).convert("RGBA")
                self.assertEqual((width, height), made.size)
                self.assertEqual(pixels, [a << 24 | r << 16 | g << 8 | b for r, g, b, a in made.getdata()])

    @pixwin.runs_on("x11", "wine")
    def test_drive_c_from_the_command_line(self):
        """pixloom DIRECTORY and pixloom --home put drive C: there, wherever
        the program was started: a SAVE lands in that directory."""
        # Windows' home is the profile folder, not HOME: its own test has it.
        cases = ((["DIR"], {}),) + (() if pixwin.on_wine() else ((["--home"], {"HOME": "DIR"}),))
        for args, env in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as drive, \
                    tempfile.TemporaryDirectory() as start:
                args = [drive if a == "DIR" else a for a in args]
                env = {k: drive for k in env}
                app = self.launch(args=args, env=env, directory=start)
                app.find_window()
                app.wait_for(lambda shot: shot.screen_pixel(100, 300) == pixwin.WHITE, what="the work screen")
                app.click(40, 72)
                app.wait_for(lambda shot: any(shot.screen_pixel(x, 456) == pixwin.PALETTE[14]
                                              for x in range(152, 240)), what="the prompt")
                app.type("pic")
                app.key("Return")
                saved = os.path.join(drive, "PIC")
                pixwin.wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) == 1400, 15,
                                  "PIC in drive C:")
                # Done when the prompt is gone: a click before then is not acted on.
                app.wait_for(lambda shot: not any(shot.screen_pixel(x, 456) == pixwin.PALETTE[14]
                                                  for x in range(152, 240)), what="the prompt to close")
                self.assertEqual(os.listdir(start), [])
                app.click(40, 104)
                status, out, err = app.wait_exit()
                self.assertEqual((status, out), (0, BANNER), err)
                with open(os.path.join(drive, "PIC"), "rb") as f:
                    self.assertEqual(f.read(), b"<" * 1400)

    @pixwin.runs_on("x11", "wine")
    def test_no_display(self):
        """Without a display the pointer driver is missing: the message, status
        1, at once, and one line on standard error that says why. SDL's
        stand-in video drivers are no display either."""
        base = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR"):
            base.pop(name, None)
        unreachable = next(":%d" % n for n in range(4242, 5242) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        why = "pixloom: no display to open a window on (%s)\n"
        cases = [
            ("no display", dict(base), why % "DISPLAY and WAYLAND_DISPLAY are not set"),
            ("no display, x11 asked for", dict(base, SDL_VIDEODRIVER="x11"), why % "DISPLAY is not set"),
            ("a display nobody serves", dict(base, DISPLAY=unreachable), why % ("cannot reach X display " + unreachable)),
            ("offscreen driver", self.xvfb.env(SDL_VIDEODRIVER="offscreen"),
             why % "SDL's offscreen video driver has no display"),
            ("dummy driver", self.xvfb.env(SDL_VIDEODRIVER="dummy"), why % "SDL's dummy video driver has no display"),
        ]
        if pixwin.on_wine():
            # No X display for Wine to draw on; SDL's drivers are not Windows'.
            err = "pixloom: no display to open a window on (no desktop takes a window)\n"
            cases = [(name, env, err) for name, env, _ in cases[:3:2]]
        for name, env, err in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as directory:
                result = subprocess.run([pixwin.program()], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                                        capture_output=True, text=True, timeout=10)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (1, NO_DRIVER, err))
        self.assertEqual(self.xvfb.xdotool("search", "--name", "^Pixloom$").split(), [])

    @pixwin.runs_on("x11", "wine")
    def test_output_nobody_reads(self):
        """A standard output whose reader has gone does not end the program:
        without a display it still ends with status 1, and QUIT with 0."""
        # Runs the program with standard output a pipe whose read end is closed,
        # and SIGPIPE as a shell leaves it (Python itself ignores it).
        broken = [sys.executable, "-c",
                  "import os, signal, sys; signal.signal(signal.SIGPIPE, signal.SIG_DFL); r, w = os.pipe(); "
                  "os.close(r); os.dup2(w, 1); os.execv(sys.argv[1], sys.argv[1:])"]
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        with tempfile.TemporaryDirectory() as directory:
            result = subprocess.run(broken + [pixwin.program()], cwd=directory, env=env, stdin=subprocess.DEVNULL,
                                    capture_output=True, timeout=10)
        self.assertEqual(result.returncode, 1, result.stderr)
        app = self.launch(prefix=broken)
        app.find_window()
        self.pointer_comes(app, "broken-output")
        app.click(40, 104)
        status, _, err = app.wait_exit()
        self.assertEqual(status, 0, err)

    # -- the host's input, by itself -----------------------------------------

    @pixwin.runs_on("x11", "wine")
    def test_keys(self):
        """Real key events become the keystrokes of the PC keyboard."""
        self.xvfb.bind_keysyms(["eacute", "udiaeresis", "ntilde", "sterling", "EuroSign"])
        app, echo = self.echo()
        cases = [
            (["Return"], [(13, 0)]),
            (["KP_Enter"], [(13, 0)]),
            (["BackSpace"], [(8, 0)]),
            (["ctrl+BackSpace"], [(127, 0)]),
            (["Tab"], [(9, 0)]),
            (["Escape"], [(27, 0)]),
            (["ctrl+a"], [(1, 0)]),
            (["ctrl+z"], [(26, 0)]),
            (["ctrl+bracketleft"], [(27, 0)]),
            (["Home"], [(0, 71)]),
            (["Up"], [(0, 72)]),
            (["Prior"], [(0, 73)]),
            (["Left"], [(0, 75)]),
            (["Right"], [(0, 77)]),
            (["End"], [(0, 79)]),
            (["Down"], [(0, 80)]),
            (["Next"], [(0, 81)]),
            (["Insert"], [(0, 82)]),
            (["Delete"], [(0, 83)]),
            (["F1"], [(0, 59)]),
            (["F10"], [(0, 68)]),
            (["F11"], [(0, 133)]),
            (["F12"], [(0, 134)]),
            (["KP_Home"], [(0, 71)]),
            (["alt+q"], [(0, 16)]),
            (["alt+a"], [(0, 30)]),
            (["alt+m"], [(0, 50)]),
            (["a"], [(97, 0)]),
            (["shift+a"], [(65, 0)]),
            (["space"], [(32, 0)]),
            (["asciitilde"], [(126, 0)]),
            (["eacute"], [(130, 0)]),
            (["udiaeresis"], [(129, 0)]),
            (["ntilde"], [(164, 0)]),
            (["sterling"], [(156, 0)]),
            (["EuroSign"], []),
            (["ctrl+1"], []),
            (["Pause"], []),
            (["shift+Tab"], [(9, 0)]),
        ]
        if pixwin.on_wine():
            # Wine gives keysyms on spare keycodes no key; characters through
            # a keyboard layout are the Windows tests' own case.
            cases = [case for case in cases if case[0][0] not in ("eacute", "udiaeresis", "ntilde", "sterling")]
        # Each case ends with F9 (scan code 67), so that what a case gave can be told apart.
        keys = []
        for names, _ in cases:
            keys += names + ["F9"]
        app.key(*keys)
        echo.wait(lambda lines: lines.count("key 0 67") >= len(cases), "every case's keys", timeout=20)
        got, current = [], []
        for line in echo.lines():
            if not line.startswith("key "):
                continue
            stroke = tuple(int(v) for v in line.split()[1:])
            if stroke == (0, 67):
                got.append(current)
                current = []
            else:
                current.append(stroke)
        for (names, expected), strokes in zip(cases, got):
            with self.subTest(" ".join(names)):
                self.assertEqual(strokes, expected)

    @pixwin.runs_on("x11", "wine")
    def test_key_repeat(self):
        """A held key repeats."""
        self.restart_xvfb(repeat_delay=150, repeat_interval=30)
        app, echo = self.echo()
        app.focus()
        self.xvfb.xdotool("keydown", "Left")
        try:
            echo.wait(lambda lines: lines.count("key 0 75") >= 4, "repeated Left keystrokes")
        finally:
            self.xvfb.xdotool("keyup", "Left")
        self.assertEqual({l for l in echo.lines() if l.startswith("key")}, {"key 0 75"})

    @pixwin.runs_on("x11", "wine")
    def test_pointer_events(self):
        """Window positions become screen pixels through the scale and the
        letterbox, rounded down and not clamped; buttons 1, 2 and 4."""
        app, echo = self.echo()
        self.assertEqual((app.width, app.height), (1280, 960))
        app.move(10, 20)
        echo.wait_line("motion 10 20")
        app.move_window(21, 41)  # the lower right of screen pixel (10, 20)
        app.move_window(22, 41)
        echo.wait_line("motion 11 20")
        app.move(100, 50)
        echo.wait_line("motion 100 50")
        for xbutton, button in ((1, 1), (3, 2), (2, 4)):
            echo.clear()
            app.click(100, 50, xbutton)
            echo.wait(lambda lines, b=button: lines == ["down %d" % b, "up %d" % b],
                      "button %d down and up" % button)
        app.resize(1500, 1000)  # scale 2, the screen at (110, 20) in the window
        app.move_to(0, 0)
        echo.clear()
        app.move_window(5, 5)
        echo.wait_line("motion -53 -8")
        app.move_window(1499, 999)
        echo.wait_line("motion 694 489")
        echo.clear()
        app.close_button()
        echo.wait_line("close")
        status, _, _ = app.wait_exit()
        self.assertEqual(status, 0)

    @pixwin.runs_on("x11", "wine")
    def test_pointer_burst(self):
        """A press, forty moves and the release come in one burst while the
        window's process is stopped, so that it finds them all queued
        together, as a busy program does: the desktop host hands over every
        move, in order. Under Wine, whose X driver keeps only the last of the
        pointer motions that wait together in its queue, a Windows window
        gets the move before the press and the last one before the release,
        and no history of the others: the Wine drag tests are built on it."""
        app, echo = self.echo()
        app.move(10, 10)
        echo.wait_line("motion 10 10")
        echo.clear()
        points = [(144 + 11 * column, 151) for column in range(1, 41)]
        os.kill(app.pid(), signal.SIGSTOP)
        try:
            app.burst_drag(points)
        finally:
            os.kill(app.pid(), signal.SIGCONT)
        echo.wait(lambda lines: "up 1" in lines, "the release")
        # Wine may repeat the place before the burst once more: no move.
        lines = [line for line in echo.lines() if line != "motion 10 10"]
        motions = ["motion %d %d" % point for point in points]
        if pixwin.on_wine():
            self.assertEqual(lines, [motions[0], "down 1", motions[-1], "up 1"])
        else:
            self.assertEqual(lines, [motions[0], "down 1"] + motions[1:] + ["up 1"])

    @pixwin.runs_on("x11", "wine")
    def test_bell(self):
        """The bell is a square wave of about 900 Hz for a fraction of a second;
        without an audio device it is silent and the program goes on."""
        # Wine here has no audio device to record a tone with: under it the
        # bell is only the silent one.
        if not pixwin.on_wine():
            with tempfile.TemporaryDirectory() as directory:
                wave = os.path.join(directory, "bell.raw")
                app = self.launch(tool("PIXLOOM_ECHO", "sdl_event_echo"),
                                  env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": wave})
                app.wait_output(lambda out: b"ready\n" in out, 10, "the echo window")
                app.key("ctrl+g")
                app.wait_output(lambda out: b"beep\n" in out, 10, "the beep")

                def tone():
                    if not os.path.exists(wave):
                        return None
                    with open(wave, "rb") as f:
                        data = f.read()
                    samples = [int.from_bytes(data[i:i + 2], sys.byteorder, signed=True)
                               for i in range(0, len(data) - 1, 2)]
                    loud = [i for i, v in enumerate(samples) if v != 0]
                    if not loud or len(samples) - loud[-1] < 2205:  # not yet followed by 0.1 s of silence
                        return None
                    part = samples[loud[0]:loud[-1] + 1]
                    flips = sum(1 for a, b in zip(part, part[1:]) if (a < 0) != (b < 0))
                    return len(part), flips

                length, flips = pixwin.wait_until(tone, 10, "the tone in the disk audio file", interval=0.05)
                seconds = length / 22050
                self.assertGreater(seconds, 0.1)
                self.assertLess(seconds, 0.3)
                self.assertAlmostEqual(flips / 2 / seconds, 900, delta=40)
                app.close_button()
                self.assertEqual(app.wait_exit()[0], 0)

        # No audio device: silent, and nothing said about it on standard error,
        # whichever driver SDL tries (ALSA finds no sound card here; an empty
        # name lets SDL try each in turn, as it does for a user).
        for driver in ("no-such-driver", "alsa", ""):
            with self.subTest(driver=driver):
                app = self.launch(tool("PIXLOOM_ECHO", "sdl_event_echo"), env={"SDL_AUDIODRIVER": driver})
                app.wait_output(lambda out: b"ready\n" in out, 10, "the echo window")
                app.key("ctrl+g", "ctrl+g", "Return")
                app.wait_output(lambda out: out.count(b"beep\n") == 2 and b"key 13 0\n" in out, 10,
                                "two beeps and the key after them")
                app.close_button()
                status, _, err = app.wait_exit()
                self.assertEqual((status, err), (0, ""))


if __name__ == "__main__":
    pixwin.main()
