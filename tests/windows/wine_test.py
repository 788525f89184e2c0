"""What only the Windows programs have, under Wine in Xvfb: the names Windows
keeps for its devices, characters through a keyboard layout, a folder with a
non-ASCII name as drive C:, --home as the profile folder, standard input from
a pipe, the end of the session, the converter's results beside the Linux
one's, the zip's and the installer's Windows read-me, and the installer
installing and uninstalling silently.

Run one case:  python3 wine_test.py WindowsOnly.test_device_names
Environment (CTest sets it): PIXLOOM, PIXLOOM_ECHO, PIXLOOM_CONVERT (the
programs' Wine launchers), PIXLOOM_WINDOWS_BUILD, PIXLOOM_LINUX_CONVERT,
PIXLOOM_WINE_TEMPLATE, PIXWIN_FONT, PIXWIN_ARTIFACTS.
"""

import getpass
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

sys.dont_write_bytecode = True  # the window tests it imports stay as they are in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "window"))
import pixwin  # noqa: E402
from e2e_test import (BANNER, DEADLINE, LOAD_ITEM, SAVE_ITEM, START_POINTER, EndToEnd, icon_bytes,  # noqa: E402
                      work_screen)

BUILD = os.environ.get("PIXLOOM_WINDOWS_BUILD", "")


def wine_env(prefix, **extra):
    env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEDLLOVERRIDES="mscoree,mshtml,winealsa.drv,winepulse.drv,wineoss.drv=")
    env.pop("DISPLAY", None)
    env.update(extra)
    return env


def chunk(kind, data, bad_crc=False):
    """A PNG chunk, its CRC spoilt when bad_crc."""
    crc = zlib.crc32(kind + data) ^ (1 if bad_crc else 0)
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def ihdr(depth, colour_type, interlace=0, width=40, height=35):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace))


def idat(pixels, interlace=False, width=40, height=35):
    """The image data of pixels (a function of x and y giving the bytes at
    x of row y, width of them a row), in rows or in the seven passes of an
    interlaced image."""
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes if interlace else [(0, 0, 1, 1)]:
        if x0 >= width:
            continue
        for y in range(y0, height, dy):
            raw += b"\0" + b"".join(pixels(x, y) for x in range(x0, width, dx))
    return chunk(b"IDAT", zlib.compress(raw))


SIGNATURE = b"\x89PNG\r\n\x1a\n"
IEND = chunk(b"IEND", b"")
PLTE = chunk(b"PLTE", b"".join(bytes(c) for c in pixwin.PALETTE))


def picture_colour(x, y):
    """The colour of a cell in the test picture: all 16, no two neighbours alike."""
    return (x * 3 + y * 7 + (y * 40 + x) // 97) % 16


def damaged_and_edge_pngs():
    """(what, PNG bytes, the Linux converter's verdict: None for the picture
    converted, else the start of its message), as tests/convert_test.cpp has
    them and a few more kinds of PNG."""
    index = idat(lambda x, y: bytes([picture_colour(x, y)]))
    palette_png = SIGNATURE + ihdr(8, 3) + PLTE + b"%s" + index + b"%s" + IEND
    rgb16 = lambda x, y: b"".join(struct.pack(">H", v * 257) for v in pixwin.PALETTE[picture_colour(x, y)])
    greys = [0, 8, 7, 15]
    grey16 = lambda x, y: struct.pack(">H", pixwin.PALETTE[greys[picture_colour(x, y) % 4]][0] * 257)
    grey2 = lambda x, y: bytes([sum(picture_colour(4 * x + k, y) % 4 << (6 - 2 * k) for k in range(4))])
    off = lambda x, y: b"\xAA\xAA\xAA\xAA\xAA\xAB" if (x, y) == (3, 2) else rgb16(x, y)
    # Two pixels a byte, 15 palette entries: index 15 has none.
    nibbles = lambda x, y: bytes([(15 if (x, y) == (19, 34) else picture_colour(2 * x, y) % 15) << 4 |
                                  picture_colour(2 * x + 1, y) % 15])
    return [
        ("bad CRC in IHDR", SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", 40, 35, 8, 3, 0, 0, 0), True) + PLTE +
         index + IEND, "bad PNG data: IHDR: CRC error"),
        ("bad CRC in IDAT", SIGNATURE + ihdr(8, 3) + PLTE + index[:-4] + bytes([index[-4] ^ 1]) + index[-3:] + IEND,
         "bad PNG data: IDAT: CRC error"),
        ("bad CRC in IEND", palette_png.replace(b"%s", b"")[:-1] + b"\0", "bad PNG data: IEND: CRC error"),
        ("bad CRC in a tEXt after the image", palette_png.replace(b"%s", b"", 1).replace(
            b"%s", chunk(b"tEXt", b"Comment\0made by hand", True)), None),
        ("bad CRC in a tRNS", palette_png.replace(b"%s", chunk(b"tRNS", bytes(16), True), 1).replace(b"%s", b""),
         None),
        ("a tRNS", palette_png.replace(b"%s", chunk(b"tRNS", b"\xFF\x80"), 1).replace(b"%s", b""),
         "pixel at 11,0 is not opaque (alpha 128 of 255)"),
        ("cut inside the image data", (SIGNATURE + ihdr(8, 3) + PLTE + index)[:60 + len(index) // 2],
         "truncated PNG data"),
        ("no IEND", SIGNATURE + ihdr(8, 3) + PLTE + index, "truncated PNG data"),
        ("a critical chunk no PNG has", palette_png.replace(b"%s", chunk(b"ABCD", b"x"), 1).replace(b"%s", b""),
         "bad PNG data: ABCD: unhandled critical chunk"),
        ("no PLTE", SIGNATURE + ihdr(8, 3) + index + IEND, "bad PNG data: IDAT: Missing PLTE before IDAT"),
        ("16 bits in a palette image", SIGNATURE + ihdr(16, 3) + PLTE + index + IEND,
         "bad PNG data: Invalid IHDR data (Invalid color type/bit depth combination in IHDR)"),
        ("width zero", SIGNATURE + ihdr(8, 3, width=0) + PLTE + index + IEND,
         "bad PNG data: Invalid IHDR data (Image width is zero in IHDR)"),
        ("size 41x35", SIGNATURE + ihdr(8, 3, width=41) + PLTE + idat(lambda x, y: b"\1", width=41) + IEND,
         "size 41x35 is not 40x35"),
        ("8-bit index past the palette", SIGNATURE + ihdr(8, 3) + PLTE +
         idat(lambda x, y: bytes([20 if (x, y) == (5, 7) else 3])) + IEND,
         "palette index 20 at 5,7 is not one of the 16 colours"),
        ("4-bit index past the palette", SIGNATURE + ihdr(4, 3) + chunk(b"PLTE", PLTE[8:8 + 45]) +
         idat(nibbles, width=20) + IEND, "palette index 15 at 38,34 is not one of the 16 colours"),
        ("16-bit RGB in exact colours", SIGNATURE + ihdr(16, 2) + idat(rgb16) + IEND, None),
        ("16-bit RGB interlaced", SIGNATURE + ihdr(16, 2, 1) + idat(rgb16, interlace=True) + IEND, None),
        ("16-bit grey in exact greys", SIGNATURE + ihdr(16, 0) + idat(grey16) + IEND, None),
        ("16-bit grey with a transparent grey", SIGNATURE + ihdr(16, 0) + chunk(b"tRNS", b"\xAA\xAA") +
         idat(grey16) + IEND, "pixel at "),
        ("16-bit RGBA", SIGNATURE + ihdr(16, 6) + idat(lambda x, y: rgb16(x, y) + b"\xFF\xFF") + IEND, None),
        ("16-bit grey and alpha", SIGNATURE + ihdr(16, 4) + idat(lambda x, y: grey16(x, y) + b"\xFF\xFE") + IEND,
         "pixel at 0,0 is not opaque (alpha 65534 of 65535)"),
        ("16-bit RGB one sample off", SIGNATURE + ihdr(16, 2) + idat(off) + IEND,
         "colour #AAAAAAAAAAAB at 3,2 is not one of the 16 colours"),
        ("2-bit grey", SIGNATURE + ihdr(2, 0) + idat(grey2, width=10) + IEND, None),
        ("8-bit grey with a transparent grey", SIGNATURE + ihdr(8, 0) + chunk(b"tRNS", b"\0\x55") +
         idat(lambda x, y: bytes([pixwin.PALETTE[greys[picture_colour(x, y) % 4]][0]])) + IEND, "pixel at "),
    ]


def assert_windows_read_me(test, data):
    """The read-me of the Windows programs: Windows' line ends throughout, and
    what a Windows user needs (starting, drive C:, uninstalling), not the
    Linux build's instructions."""
    test.assertNotIn(b"\n", data.replace(b"\r\n", b""), "a line ends without \\r\\n")
    text = data.decode("utf-8")
    for heading in ("Starting it", "Where drive C: is", "Uninstalling"):
        test.assertIn("\r\n%s\r\n" % heading, text)
    test.assertNotIn("make run", text)


class WindowsOnly(EndToEnd):
    def shown(self, app):
        """Waits for the window and the work screen, the pointer moved over it."""
        app.find_window(DEADLINE)
        app.move(*START_POINTER)
        screen = work_screen()
        self.expect(app, screen, "start")
        return screen

    def own_prefix(self, directory=None):
        """A Wine prefix for this test alone, which it may look into: in the
        temporary folder, or in the directory given."""
        prefix = tempfile.mkdtemp(prefix="pixloom-wine-", dir=directory)
        subprocess.run([os.path.join(HERE, "wine-prefix.sh"), "copy", os.environ["PIXLOOM_WINE_TEMPLATE"], prefix],
                       check=True)
        self.addCleanup(shutil.rmtree, prefix, True)
        self.addCleanup(subprocess.run, ["wineserver", "-k"], env=wine_env(prefix))
        return prefix

    def test_device_names(self):
        """The names Windows keeps for its devices, with or without an
        extension and in any folder that exists, are its devices: NUL takes
        a SAVE and reads as empty; the others are there or fail with a DOS
        message; none becomes a file, none holds the window."""
        os.mkdir(os.path.join(self.directory, "SUB"))
        short = "Illegal function call"  # an icon that ends at once
        # AUX and COM1 are the machine's first serial port where it has one
        # (Wine links it whenever it starts): what they do is the port's.
        cases = [
            (SAVE_ITEM, "nul", None),
            (SAVE_ITEM, "nul.txt", None),
            (SAVE_ITEM, "sub\\nul", None),
            (LOAD_ITEM, "nul", short),
            (SAVE_ITEM, "nosuch\\nul", "Path not found"),
            (SAVE_ITEM, "con", "Device unavailable"),
            (SAVE_ITEM, "con.txt", "Device unavailable"),
            (LOAD_ITEM, "prn", "Device unavailable"),
            (SAVE_ITEM, "lpt1", "Device unavailable"),
            (SAVE_ITEM, "lpt2.pic", "Device unavailable"),
            (LOAD_ITEM, "com9", "Device unavailable"),
            (SAVE_ITEM, "con\\pic", "Path not found"),
        ]
        app, screen = self.start()
        for item, typed, message in cases:
            with self.subTest(typed=typed):
                self.open_prompt(app, screen, item, "prompt-" + typed.replace("\\", "-"))
                app.type(typed)
                app.key("Return")
                after = screen.copy()
                if message is None:
                    after.pointer = item
                else:
                    after.message(message, item)
                self.expect(app, after, "after-" + typed.replace("\\", "-"))
                self.assertEqual(sorted(os.listdir(self.directory)), ["SUB"])
                self.assertEqual(os.listdir(os.path.join(self.directory, "SUB")), [])
        self.quit(app)

    def test_save_replaces_in_one_step(self):
        """SAVE over a file puts a new file in its place (ReplaceFileW): the
        picture's 1,400 bytes, then the old file's bytes after them; no other
        file is left beside it. A file with a second name is written in place,
        so that both names keep the new picture."""
        old = icon_bytes({(1, 1): 4}) + b"tail kept"
        cells = {(2, 2): 10}
        for linked in (False, True):
            with self.subTest(linked=linked):
                self.write_file("ICON", old)
                if linked:
                    os.link(os.path.join(self.directory, "ICON"), os.path.join(self.directory, "OTHER"))
                before = os.stat(os.path.join(self.directory, "ICON")).st_ino
                app, screen = self.start()
                self.paint(app, screen, cells)
                self.open_prompt(app, screen, SAVE_ITEM)
                app.type("icon")
                app.key("Return")
                screen.pointer = SAVE_ITEM
                self.expect(app, screen, "saved-%s" % linked)
                new = icon_bytes(cells) + b"tail kept"
                self.assertEqual(self.files(), {"ICON": new, "OTHER": new} if linked else {"ICON": new})
                after = os.stat(os.path.join(self.directory, "ICON")).st_ino
                self.assertEqual(after == before, linked)
                self.quit(app)
                for name in os.listdir(self.directory):
                    os.remove(os.path.join(self.directory, name))

    def test_keyboard_layout(self):
        """Characters come through the active keyboard layout into code page
        437, as on Linux: on a French keyboard, é è ç à and £."""
        xvfb = self.display()
        subprocess.run(["setxkbmap", "-display", xvfb.display, "fr"], check=True, timeout=10)
        app = xvfb.launch(os.environ["PIXLOOM_ECHO"])
        self.addCleanup(app.__exit__, None, None, None)
        app.wait_output(lambda out: b"ready\n" in out, DEADLINE, "the echo window")
        app.find_window()
        app.type("éèçà£")
        expected = [b"key %d 0\n" % code for code in (130, 138, 135, 133, 156)]
        app.wait_output(lambda out: b"".join(l for l in out.splitlines(True) if l.startswith(b"key")) ==
                        b"".join(expected), DEADLINE, "the five characters")

    def test_non_ascii_folder(self):
        """A folder whose name is not ASCII is drive C: (the command line and
        the file calls are wide): SAVE lands in it, LOAD reads it back."""
        drive = os.path.join(self.directory, "Bilder-é-ß")
        os.mkdir(drive)
        cells = {(1, 1): 12, (35, 40): 9}
        xvfb = self.display()
        app = xvfb.launch(args=[drive])
        self.addCleanup(app.__exit__, None, None, None)
        screen = self.shown(app)
        self.paint(app, screen, cells)
        self.open_prompt(app, screen, SAVE_ITEM)
        app.type("pic")
        app.key("Return")
        screen.pointer = SAVE_ITEM
        self.expect(app, screen, "saved")
        with open(os.path.join(drive, "PIC"), "rb") as f:
            self.assertEqual(f.read(), icon_bytes(cells))
        self.quit(app)

    def test_home_is_the_profile_folder(self):
        """--home makes the user's profile folder drive C:, the prefix's own
        wherever the prefix is: in the temporary folder, and on a file system
        other than the prefix it was copied from (a memory one), where it
        cannot share the copied prefix's files by hard links."""
        template = os.environ["PIXLOOM_WINE_TEMPLATE"]
        user = os.path.join("drive_c", "users", getpass.getuser())
        elsewhere = "/dev/shm"
        places = [None]
        if os.path.isdir(elsewhere) and os.stat(elsewhere).st_dev != os.stat(template).st_dev:
            places.append(elsewhere)
        for place in places:
            with self.subTest(place or "the temporary folder"):
                prefix = self.own_prefix(place)
                xvfb = self.display()
                xvfb.xdotool("mousemove", "0", "0")  # out of the new window's way
                app = xvfb.launch(args=["--home"], env={"PIXWIN_WINE_PREFIX": prefix})
                self.addCleanup(app.__exit__, None, None, None)
                screen = self.shown(app)
                self.open_prompt(app, screen, SAVE_ITEM)
                app.type("athome")
                app.key("Return")
                screen.pointer = SAVE_ITEM
                self.expect(app, screen, "saved")
                with open(os.path.join(prefix, user, "ATHOME"), "rb") as f:
                    self.assertEqual(f.read(), b"<" * 1400)
                self.quit(app)
                self.assertFalse(os.path.exists(os.path.join(template, user, "ATHOME")))

    def test_session_ending(self):
        """The Windows session ending (a log-off, a shut-down) takes the
        window's display away: the run ends at once with the line naming
        it and the status of a lost display, no farewell, nothing saved."""
        prefix = self.own_prefix()
        xvfb = self.display()
        app = xvfb.launch(env={"PIXWIN_WINE_PREFIX": prefix}, directory=self.directory)
        self.addCleanup(app.__exit__, None, None, None)
        screen = self.shown(app)
        self.open_prompt(app, screen, SAVE_ITEM)
        app.type("keep")
        # Wine's end of the session: every window of the prefix is asked,
        # then told, that the session ends.
        subprocess.run(["wineboot", "--end-session"], env=wine_env(prefix, DISPLAY=xvfb.display), check=True,
                       timeout=DEADLINE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        status, out, err = app.wait_exit(DEADLINE)
        self.assertEqual((status, out), (3, ""), err)
        self.assertEqual(err, "pixloom: lost the connection to the display (the Windows session is ending)\n")
        self.assertEqual(self.files(), {})

    def test_end_of_redirected_input(self):
        """Standard input from a file: at its end the prompt ends the run at
        once, with the status and output of the Linux program."""
        empty = os.path.join(self.directory, "empty")
        open(empty, "wb").close()
        xvfb = self.display()
        ended = []
        for program in (os.environ["PIXLOOM"], os.environ["PIXLOOM_LINUX"]):
            xvfb.xdotool("mousemove", "0", "0")  # out of the new window's way
            with open(empty, "rb") as stdin:
                app = xvfb.launch(program, stdin=stdin)
                self.addCleanup(app.__exit__, None, None, None)
                self.shown(app)
                app.click(*SAVE_ITEM)
                status, out, _ = app.wait_exit(DEADLINE)
                ended.append((status, out))
        self.assertEqual(ended[0], ended[1])
        self.assertEqual(ended[0][0], 0)

    def test_input_from_a_pipe(self):
        """Standard input a pipe: while nothing comes the window is drawn and
        answered (the prompt waits); a name that comes is typed at the SAVE
        prompt, and the pipe's end ends the run with status 0."""
        xvfb = self.display()
        app = xvfb.launch(stdin=subprocess.PIPE, directory=self.directory)
        self.addCleanup(app.__exit__, None, None, None)
        screen = self.shown(app)
        self.open_prompt(app, screen, SAVE_ITEM)
        app.proc.stdin.write(b"pic\r")
        app.proc.stdin.flush()
        saved = os.path.join(self.directory, "PIC")
        pixwin.wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) == 1400, DEADLINE, "PIC saved")
        app.click(*SAVE_ITEM)  # the next prompt waits on the pipe again
        app.proc.stdin.close()
        status, out, err = app.wait_exit(DEADLINE)
        self.assertEqual(status, 0, err)
        with open(saved, "rb") as f:
            self.assertEqual(f.read(), b"<" * 1400)

    def test_input_from_a_pipe_far_ahead(self):
        """A pipe whose writer is far ahead of the prompts: the program holds
        a bounded part of it, the writer waits in the pipe for the rest, and
        what is held still comes to the next prompt."""
        xvfb = self.display()
        app = xvfb.launch(stdin=subprocess.PIPE, directory=self.directory)
        self.addCleanup(app.__exit__, None, None, None)
        screen = self.shown(app)
        self.open_prompt(app, screen, SAVE_ITEM)  # the pipe is read from the first prompt on
        app.proc.stdin.write(b"pic\r")
        app.proc.stdin.flush()
        saved = os.path.join(self.directory, "PIC")
        pixwin.wait_until(lambda: os.path.exists(saved) and os.path.getsize(saved) == 1400, DEADLINE, "PIC saved")
        # Far more than the program holds, written without waiting: what the
        # pipe (64 KiB) and the program take, until neither takes more for
        # 2 s. A program that held all it could read would take it all.
        offered = 8 << 20
        fd = app.proc.stdin.fileno()
        os.set_blocking(fd, False)
        taken = 0
        while taken < offered and select.select([], [fd], [], 2.0)[1]:
            try:
                taken += os.write(fd, b"n" * min(65536, offered - taken))
            except BlockingIOError:
                pass
        self.assertLess(taken, 1 << 20, "%d bytes taken" % taken)
        # The next prompt takes the first 45 of them, a whole field: the
        # name NNNNNNNN.NNN by the DOS rules.
        app.click(*SAVE_ITEM)
        name = os.path.join(self.directory, "NNNNNNNN.NNN")
        pixwin.wait_until(lambda: os.path.exists(name) and os.path.getsize(name) == 1400, DEADLINE,
                          "NNNNNNNN.NNN saved")

    def test_converter_matches_linux(self):
        """pixloom-convert.exe gives the Linux converter's pictures, pixel for
        pixel, and reads its PNGs back to the same icon; its messages are the
        same."""
        from PIL import Image
        work = self.directory
        icon = os.path.join(work, "ICON")
        with open(icon, "wb") as f:
            f.write(icon_bytes({(1, 1): 12, (2, 3): 9, (35, 40): 14, (18, 20): 15}))
        linux = os.environ["PIXLOOM_LINUX_CONVERT"]
        windows = os.environ["PIXLOOM_CONVERT"]

        def run(program, *args):
            result = subprocess.run([program] + list(args), cwd=work, capture_output=True, text=True, timeout=60,
                                    env=dict(os.environ, DISPLAY=""))
            return result.returncode, result.stdout, result.stderr

        for options in ([], ["--scale", "3"], ["--square", "48"], ["--square", "16"]):
            with self.subTest(options=options):
                self.assertEqual(run(linux, *options, "ICON", "l.png")[0], 0)
                self.assertEqual(run(windows, *options, "ICON", "w.png"), (0, "", ""))
                made = [Image.open(os.path.join(work, n)) for n in ("l.png", "w.png")]
                self.assertEqual(made[1].size, made[0].size)
                self.assertEqual(list(made[1].convert("RGBA").getdata()), list(made[0].convert("RGBA").getdata()))
                if not options or options[0] == "--scale":
                    self.assertEqual(run(windows, "w.png", "BACK"), (0, "", ""))
                    with open(os.path.join(work, "BACK"), "rb") as back, open(icon, "rb") as original:
                        self.assertEqual(back.read(), original.read())
        with open(os.path.join(work, "bad.png"), "wb") as f:
            f.write(b"hello")
        for args in (["bad.png", "X"], ["missing.png", "X"], ["ICON", "X"], ["--scale", "0", "ICON", "x.png"]):
            with self.subTest(args=args):
                self.assertEqual(run(windows, *args), run(linux, *args))

    def test_converter_checks_damaged_pngs(self):
        """pixloom-convert.exe gives each damaged or unusual PNG the Linux
        converter's verdict, message and icon: a bad CRC in a critical chunk,
        a cut-off file, a palette index past the palette and IHDR's faults
        refused; 16-bit images read; a bad ancillary chunk passed over."""
        work = self.directory
        linux = os.environ["PIXLOOM_LINUX_CONVERT"]
        windows = os.environ["PIXLOOM_CONVERT"]
        # One Wine prefix for every run, so that each does not copy its own.
        env = dict(os.environ, DISPLAY="", PIXWIN_WINE_PREFIX=self.own_prefix())

        def run(program, name):
            # The output goes to files, not pipes: the Wine server a run
            # starts keeps them open for a while after the run has ended.
            with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
                status = subprocess.run([program, "in.png", name], cwd=work, stdout=out, stderr=err, timeout=60,
                                        env=env).returncode
                out.seek(0)
                err.seek(0)
                result = (status, out.read().decode().replace("\r\n", "\n"), err.read().decode().replace("\r\n", "\n"))
            icon = None
            if os.path.exists(os.path.join(work, name)):
                with open(os.path.join(work, name), "rb") as f:
                    icon = f.read()
                os.remove(os.path.join(work, name))
            return result + (icon,)

        for what, png, verdict in damaged_and_edge_pngs():
            with self.subTest(what):
                with open(os.path.join(work, "in.png"), "wb") as f:
                    f.write(png)
                expected = run(linux, "LINUX")
                # The table says what Linux does, so that a change there is seen.
                if verdict is None:
                    self.assertEqual(expected[:3], (0, "", ""))
                else:
                    self.assertEqual(expected[0], 1)
                    self.assertTrue(expected[2].startswith("pixloom-convert: in.png: " + verdict), expected[2])
                self.assertEqual(run(windows, "WINDOWS"), expected)

    def test_zip(self):
        """The zip holds both programs, the Windows read-me and the licence in
        one folder, the texts with Windows' line ends."""
        name = "pixloom-%s" % os.environ["PIXLOOM_VERSION"]
        with zipfile.ZipFile(os.path.join(BUILD, name + "-windows.zip")) as archive:
            files = sorted(n for n in archive.namelist() if not n.endswith("/"))
            self.assertEqual(files, [name + "/" + f for f in
                                     ("LICENSE.txt", "README.txt", "pixloom-convert.exe", "pixloom.exe")])
            assert_windows_read_me(self, archive.read(name + "/README.txt"))
            licence = archive.read(name + "/LICENSE.txt")
            self.assertNotIn(b"\n", licence.replace(b"\r\n", b""))

    def test_converter_names_outside_the_code_page(self):
        """pixloom-convert.exe reads and writes files whose names its code
        page cannot spell, and a second run replaces the picture it made."""
        work = self.directory
        icon, picture = "Ωμέγα", "рисунок-Ω.png"
        with open(os.path.join(work, icon), "wb") as f:
            f.write(icon_bytes({(1, 1): 12, (35, 40): 14}))
        env = dict(os.environ, DISPLAY="", LC_ALL="C.UTF-8")
        for _ in range(2):
            result = subprocess.run([os.environ["PIXLOOM_CONVERT"], icon, picture], cwd=work, capture_output=True,
                                    text=True, errors="replace", timeout=60, env=env)
            self.assertEqual((result.returncode, result.stdout, result.stderr), (0, "", ""))
        self.assertEqual(sorted(os.listdir(work)), sorted([icon, picture]))
        result = subprocess.run([os.environ["PIXLOOM_LINUX_CONVERT"], picture, "BACK"], cwd=work, capture_output=True,
                                text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(work, "BACK"), "rb") as back, open(os.path.join(work, icon), "rb") as original:
            self.assertEqual(back.read(), original.read())

    def test_installer(self):
        """The installer installs for the user alone, silently, with a Start
        menu entry and an uninstaller; the installed program runs; the
        uninstaller takes all of it away again."""
        prefix = self.own_prefix()
        env = wine_env(prefix)
        setup = os.path.join(BUILD, "pixloom-%s-setup.exe" % os.environ["PIXLOOM_VERSION"])
        subprocess.run(["wine", setup, "/S"], env=env, check=True, timeout=120)
        subprocess.run(["wineserver", "-w"], env=env, timeout=120)
        user = os.path.join(prefix, "drive_c", "users", getpass.getuser())
        folder = os.path.join(user, "AppData", "Local", "Programs", "Pixloom")
        entry = os.path.join(user, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                             "Pixloom.lnk")
        self.assertEqual(sorted(os.listdir(folder)),
                         ["LICENSE.txt", "README.txt", "pixloom-convert.exe", "pixloom.exe", "uninstall.exe"])
        with open(os.path.join(folder, "README.txt"), "rb") as f:
            assert_windows_read_me(self, f.read())
        self.assertTrue(os.path.exists(entry))
        with open(os.path.join(prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
            self.assertIn("CurrentVersion\\\\Uninstall\\\\Pixloom", f.read())
        version = subprocess.run(["wine", os.path.join(folder, "pixloom.exe"), "--version"], env=env,
                                 capture_output=True, text=True, timeout=60)
        self.assertEqual(version.stdout, "pixloom %s\n" % os.environ["PIXLOOM_VERSION"])

        subprocess.run(["wine", os.path.join(folder, "uninstall.exe"), "/S"], env=env, check=True, timeout=120)
        subprocess.run(["wineserver", "-w"], env=env, timeout=120)
        self.assertFalse(os.path.exists(folder))
        self.assertFalse(os.path.exists(entry))
        with open(os.path.join(prefix, "user.reg"), encoding="utf-8", errors="replace") as f:
            self.assertNotIn("CurrentVersion\\\\Uninstall\\\\Pixloom", f.read())


if __name__ == "__main__":
    pixwin.main()
