"""Pixloom's page in headless Chromium, driven only by real input events
through the DevTools protocol, with what the page shows read back from
screenshots in device pixels. The expected screens are drawn by the same
model the window tests use (the work screen's layout, the console font and
the pointer's arrow), scaled here by the whole factor that fits the page's
screen area, centred on black.

Run one case:  python3 page_test.py PageTest.test_save_reload_restart_load
Environment: PIXLOOM_SITE (the built site), PIXWIN_ARTIFACTS, PIXWIN_FONT;
CTest sets them.
"""

import base64
import functools
import http.server
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import threading
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "window"))
import cdp  # noqa: E402
import e2e_test  # noqa: E402
import pixwin  # noqa: E402
from e2e_test import LOAD_ITEM, QUIT_ITEM, SAVE_ITEM, cell_point, icon_bytes, swatch, work_screen  # noqa: E402

SITE = os.environ.get("PIXLOOM_SITE", os.path.join(HERE, "..", "..", "build-web", "site"))
CONVERT = os.environ.get("PIXLOOM_CONVERT", os.path.join(HERE, "..", "..", "build", "pixloom-convert"))
# The build step that names a site's files in its service worker.
WEB_SOURCE = os.path.join(HERE, "..", "..", "host", "web")
# Beside it: a page whose program fails at once in the window.
FATAL_SITE = os.path.join(os.path.dirname(os.path.abspath(SITE)), "fatal-site")
DEADLINE = 15
BANNER = "Thank you for using PIXLOOM ICON EDITOR"
BLACK = bytes(pixwin.BLACK)
# The scripts the page runs, each of them in a build.
SCRIPTS = ["drive.js", "panels.js", "page_fit.js", "page_keys.js", "pixloom.js"]
GOOD_FILE = "{timestamp: new Date(), mode: 0o100666, contents: new Uint8Array(1400).fill(60)}"
# Records the drive cannot use: what the test calls each, its key and value
# (JavaScript), and how the console names it.
BAD_RECORDS = [
    ("the drive's folder itself", "'/drive/.'", GOOD_FILE, '"/drive/."'),
    ("the folder above", "'/drive/..'", GOOD_FILE, '"/drive/.."'),
    ("an empty name", "'/drive/'", GOOD_FILE, '"/drive/"'),
    ("a key under a folder", "'/drive/SUB/PIC'", GOOD_FILE, '"/drive/SUB/PIC"'),
    ("a key outside the drive", "'/other/PIC'", GOOD_FILE, '"/other/PIC"'),
    ("a numeric key", "7", GOOD_FILE, "[object Number] 7"),
    ("a string", "'/drive/TEXT'", "'no file'", '"/drive/TEXT"'),
    ("no contents", "'/drive/EMPTY'", "{timestamp: new Date(), mode: 0o100666}", '"/drive/EMPTY"'),
    ("contents not bytes", "'/drive/LIST'", "{timestamp: new Date(), mode: 0o100666, contents: [60, 61]}",
     '"/drive/LIST"'),
    ("a folder", "'/drive/SUB'", "{timestamp: new Date(), mode: 0o40777}", '"/drive/SUB"'),
]

# Keys as the DevTools protocol sends them: key, code, text, virtual key code.
KEYS = {
    "Return": ("Enter", "Enter", "\r", 13),
    "Escape": ("Escape", "Escape", "", 27),
    "BackSpace": ("Backspace", "Backspace", "", 8),
    "Delete": ("Delete", "Delete", "", 46),
    "Left": ("ArrowLeft", "ArrowLeft", "", 37),
    "Right": ("ArrowRight", "ArrowRight", "", 39),
}


def text_screen(lines):
    """The 80 x 25 text screen as the page draws it: light grey on black."""
    screen = e2e_test.Screen()
    for row, line in enumerate(lines, 1):
        screen.text(row, 1, line.encode("ascii"), 7)
    screen.pixels = screen.pixels[:640 * 400]
    return screen


class PageTest(unittest.TestCase):
    width, height, ratio = 800, 600, 1

    def setUp(self):
        self.site = cdp.Site(SITE)
        self.addCleanup(self.site.close)
        self.profile = tempfile.mkdtemp(prefix="pixloom-profile-")
        self.addCleanup(shutil.rmtree, self.profile, True)
        self.browser = None
        self.start_browser()

    def start_browser(self, init_script=None):
        if self.browser is not None:
            self.browser.close()
        self.browser = cdp.Browser(self.profile)
        self.addCleanup(self.browser.close)
        self.page = self.browser.new_page(self.width, self.height, self.ratio)
        if init_script is not None:
            self.page.call("Page.addScriptToEvaluateOnNewDocument", {"source": init_script})

    # -- what the page shows ---------------------------------------------------

    def geometry(self, height=480):
        """Where the screen should be, in device pixels: the largest whole
        scale that fits the stage, centred in it."""
        stage = self.page.evaluate("JSON.stringify(document.getElementById('stage').getBoundingClientRect())")
        stage = json.loads(stage)
        r = self.ratio
        left, top = round(stage["left"] * r), round(stage["top"] * r)
        width, height_px = int(stage["width"] * r), int(stage["height"] * r)
        scale = max(1, min(width // 640, height_px // height))
        return {"left": left, "top": top, "width": width, "height": height_px, "scale": scale,
                "x": left + (width - 640 * scale) // 2, "y": top + (height_px - height * scale) // 2}

    def shows(self, expected_rgb, height, g):
        """Whether the stage shows exactly this screen, each of its pixels a
        scale x scale block, and black all around it."""
        shot = self.page.screenshot()
        s = g["scale"]
        black_row = BLACK * g["width"]
        for y in range(g["top"], g["top"] + g["height"]):
            row = shot.row(y, g["left"], g["left"] + g["width"])
            sy = (y - g["y"]) // s
            if y < g["y"] or sy >= height:
                if row != black_row:
                    return False, shot
                continue
            source = expected_rgb[sy * 640 * 3:(sy + 1) * 640 * 3]
            scaled = b"".join(source[i:i + 3] * s for i in range(0, len(source), 3))
            if row != BLACK * (g["x"] - g["left"]) + scaled + BLACK * (g["width"] - (g["x"] - g["left"]) - 640 * s):
                return False, shot
        return True, shot

    def expect(self, screen, step, height=480):
        expected = screen.rgb()
        deadline = time.monotonic() + DEADLINE
        while True:
            g = self.geometry(height)
            ok, shot = self.shows(expected, height, g)
            if ok:
                return g
            if time.monotonic() > deadline:
                name = "web.%s-%s" % (self._testMethodName[len("test_"):], step)
                folder = pixwin.artifacts_dir()
                pixwin.write_png(os.path.join(folder, name + "-ACTUAL.png"), shot.width, shot.height, shot.rgb)
                pixwin.write_png(os.path.join(folder, name + "-EXPECTED.png"), 640, height, expected)
                self.fail("the page did not show %s within %d s; see %s-ACTUAL.png; page errors %r"
                          % (step, DEADLINE, name, self.page.errors()))
            time.sleep(0.05)

    def load(self, action):
        """Navigates or reloads, and waits until the new document (not the
        one before it) has presented its screen."""
        self.page.evaluate("window.replaced_document = true")
        # The pointer off the screen, on the page's bar: the new page starts
        # with no arrow drawn.
        self.page.mouse("mouseMoved", 1, 1)

        def loaded():
            try:
                return self.page.evaluate("window.replaced_document === undefined && !!window.Module"
                                          " && !!Module.page && Module.page.presents > 0")
            except RuntimeError:  # the document went away while asked
                return False
        action()
        cdp.wait_until(loaded, DEADLINE, "the page to load")

    def open_page(self):
        self.load(lambda: self.page.navigate(self.site.url))
        screen = work_screen()
        screen.pointer = None
        self.expect(screen, "start")
        return screen

    # -- input, in screen pixels -----------------------------------------------

    def client(self, x, y):
        g = self.geometry()
        return ((g["x"] + x * g["scale"] + g["scale"] / 2) / self.ratio,
                (g["y"] + y * g["scale"] + g["scale"] / 2) / self.ratio)

    def move(self, x, y, buttons=0):
        self.page.mouse("mouseMoved", *self.client(x, y), buttons=buttons)

    def click(self, screen, point):
        self.move(*point)
        self.page.mouse("mousePressed", *self.client(*point), button="left", buttons=1)
        self.page.mouse("mouseReleased", *self.client(*point), button="left")
        screen.pointer = point

    def drag(self, points):
        self.move(*points[0])
        self.page.mouse("mousePressed", *self.client(*points[0]), button="left", buttons=1)
        for point in points[1:]:
            self.move(*point, buttons=1)
        self.page.mouse("mouseReleased", *self.client(*points[-1]), button="left")

    def paint(self, screen, cells):
        for (row, column), colour in cells.items():
            self.click(screen, swatch(colour))
            self.click(screen, cell_point(row, column))
        screen.picture(cells)

    def save_and_load_back(self, screen, cells):
        """Paints the cells, SAVEs them as KEEP, paints them over and LOADs
        them back: drive C:, wherever it is kept, holds the picture."""
        self.paint(screen, cells)
        self.command(screen, SAVE_ITEM, "keep")
        self.expect(screen, "saved")
        self.assertEqual(self.drive(), {"KEEP": icon_bytes(cells)})
        self.paint(screen, {cell: 0 for cell in cells})
        self.command(screen, LOAD_ITEM, "keep")
        screen.picture(cells)
        self.expect(screen, "loaded")

    def type(self, text):
        for c in text:
            code = "Key" + c.upper() if c.isalpha() else ""
            self.page.key(c, code, c, ord(c.upper()))

    def keys(self, *names):
        for name in names:
            self.page.key(*KEYS[name])

    def prompt(self, screen, item, step="prompt"):
        self.click(screen, item)
        prompt = screen.copy()
        prompt.prompt()
        self.expect(prompt, step)

    def command(self, screen, item, name):
        """LOAD or SAVE of a name, typed at the prompt with Enter."""
        self.prompt(screen, item, "prompt-" + name)
        self.type(name)
        self.keys("Return")
        screen.pointer = item

    # -- drive C: ----------------------------------------------------------------

    def drive(self):
        """The files on drive C: as the running page has them."""
        return {k: bytes(v) for k, v in self.page.evaluate(
            "Object.fromEntries(FS.readdir('/drive').filter(n => n[0] !== '.')"
            ".map(n => [n, Array.from(FS.readFile('/drive/' + n))]))").items()}

    def stored(self):
        """The files of drive C: in the browser's storage itself."""
        return {k.rsplit("/", 1)[-1]: bytes(v) for k, v in self.page.evaluate("""
            new Promise((resolve, reject) => {
              const open = indexedDB.open('/drive');
              open.onerror = () => reject(open.error);
              open.onsuccess = () => {
                const files = {};
                const store = open.result.transaction('FILE_DATA').objectStore('FILE_DATA');
                const walk = store.openCursor();
                walk.onsuccess = () => {
                  const at = walk.result;
                  if (!at) { open.result.close(); resolve(files); return; }
                  if (at.value.contents) files[at.key] = Array.from(at.value.contents);
                  at.continue();
                };
              };
            })""").items()}

    def button(self, selector):
        """Clicks a page button with the pointer, as a user does."""
        box = json.loads(self.page.evaluate(
            "JSON.stringify(document.querySelector(%s).getBoundingClientRect())" % json.dumps(selector)))
        x, y = box["left"] + box["width"] / 2, box["top"] + box["height"] / 2
        self.page.mouse("mouseMoved", x, y)
        self.page.mouse("mousePressed", x, y, button="left", buttons=1)
        self.page.mouse("mouseReleased", x, y, button="left")

    # -- a phone ------------------------------------------------------------------

    def phone(self, width, height):
        """A phone's window: 3 device pixels to the CSS pixel, laid out as a
        phone lays out a page, with touch."""
        self.ratio = 3
        self.page.call("Emulation.setDeviceMetricsOverride",
                       {"width": width, "height": height, "deviceScaleFactor": 3, "mobile": True})
        self.page.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def box(self, selector):
        return json.loads(self.page.evaluate(
            "JSON.stringify(document.querySelector(%s).getBoundingClientRect())" % json.dumps(selector)))

    def tap(self, x, y):
        """A finger's tap on screen pixel (x, y), wherever the canvas is and
        however large."""
        canvas = self.box("#screen")
        self.tap_at(canvas["left"] + (x + 0.5) * canvas["width"] / 640,
                    canvas["top"] + (y + 0.5) * canvas["height"] / 480)

    def tap_at(self, x, y):
        """A tap at a place in the page's layout, where the page's boxes are.
        The protocol's touch positions start at the corner of what is shown:
        zoomed in, that corner lies wherever the pinch took it, so its
        offset is taken off."""
        left, top = json.loads(self.page.evaluate(
            "JSON.stringify([visualViewport.offsetLeft, visualViewport.offsetTop])"))
        self.page.touch("touchStart", [(x - left, y - top)])
        self.page.touch("touchEnd", [])

    def canvas_shows(self, screen, step):
        """Waits until the canvas holds exactly this screen (whatever the
        scale it is shown at)."""
        expected = screen.rgb()

        def canvas():
            return base64.b64decode(self.page.evaluate("""(() => {
                const c = document.getElementById('screen');
                const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
                const rgb = new Uint8Array(d.length / 4 * 3);
                for (let i = 0, j = 0; i < d.length; i += 4, j += 3) rgb.set(d.subarray(i, i + 3), j);
                let text = '';
                for (let i = 0; i < rgb.length; i += 8192) text += String.fromCharCode(...rgb.subarray(i, i + 8192));
                return btoa(text); })()"""))

        def held():
            data = canvas()
            return data if data == expected else None
        try:
            cdp.wait_until(held, DEADLINE, "the canvas to hold " + step)
        except cdp.WaitTimeout:
            # What is shown (zoomed in, only part of the canvas) and the
            # canvas itself.
            shot = self.page.screenshot()
            name = "web.%s-%s" % (self._testMethodName[len("test_"):], step)
            pixwin.write_png(os.path.join(pixwin.artifacts_dir(), name + "-ACTUAL.png"), shot.width, shot.height,
                             shot.rgb)
            held_now = canvas()
            if len(held_now) == 640 * 480 * 3:
                pixwin.write_png(os.path.join(pixwin.artifacts_dir(), name + "-CANVAS.png"), 640, 480, held_now)
            pixwin.write_png(os.path.join(pixwin.artifacts_dir(), name + "-EXPECTED.png"), 640, 480, expected)
            raise

    def open_phone_page(self):
        self.load(lambda: self.page.navigate(self.site.url))
        screen = work_screen()
        screen.pointer = None
        self.canvas_shows(screen, "start")
        return screen

    # -- the cases ---------------------------------------------------------------

    def test_work_screen_at_each_scale(self):
        """At 1x, at 2x and at a device-pixel ratio of 2 the page shows the
        work screen pixel for pixel, at the largest whole scale in device
        pixels, centred, black around it."""
        for width, height, ratio, scale in ((800, 600, 1, 1), (1400, 1100, 1, 2), (800, 600, 2, 2)):
            with self.subTest(width=width, height=height, ratio=ratio):
                self.ratio = ratio
                self.page.resize(width, height, ratio)
                self.open_page()
                self.assertEqual(self.geometry()["scale"], scale)

    def device_box(self, selector="#screen"):
        """An element's box in device pixels: left, top, width, height."""
        box = self.box(selector)
        return [box[k] * self.ratio for k in ("left", "top", "width", "height")]

    def assert_crisp(self, scale, step):
        """The canvas shown at exactly scale device pixels per screen pixel,
        on whole device pixels, all of it in the window: every device pixel
        of it in the screenshot is its screen pixel's colour, one of the 16."""
        left, top, width, height = self.device_box()
        self.assertEqual((round(width, 3), round(height, 3)), (640 * scale, 480 * scale), step)
        self.assertEqual((round(left, 3) % 1, round(top, 3) % 1), (0, 0), "on whole device pixels: %s" % step)
        left, top = round(left), round(top)
        self.assertTrue(left >= 0 and top >= 0 and left + 640 * scale <= self.page.width * self.ratio
                        and top + 480 * scale <= self.page.height * self.ratio, "all in view: %s" % step)
        held = base64.b64decode(self.page.evaluate("""(() => {
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, 640, 480).data;
            let text = '';
            for (let i = 0; i < d.length; i += 4) text += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
            return btoa(text); })()"""))
        palette = {bytes(c) for c in pixwin.PALETTE}
        self.assertLessEqual({held[i:i + 3] for i in range(0, len(held), 3)}, palette, step)
        shot = self.page.screenshot()
        for y in range(480 * scale):
            source = held[(y // scale) * 640 * 3:(y // scale + 1) * 640 * 3]
            expected = b"".join(source[i:i + 3] * scale for i in range(0, len(source), 3))
            if shot.row(top + y, left, left + 640 * scale) != expected:
                name = "web.%s-%s" % (self._testMethodName[len("test_"):], step)
                pixwin.write_png(os.path.join(pixwin.artifacts_dir(), name + "-ACTUAL.png"), shot.width,
                                 shot.height, shot.rgb)
                self.fail("device row %d of the screen is not its screen row at scale %d (%s); see %s-ACTUAL.png"
                          % (y, scale, step, name))

    def test_desktop_whole_scale(self):
        """With a mouse the screen is shown at the largest whole scale of
        device pixels that the window holds, the page's title and buttons
        above it, beside it or folded away over the letterbox, and every
        device pixel one of the 16 colours; the Crisp button switches to
        the fit and back, and the choice is kept across a reload."""
        # At ratios of 1.25, 1.5 and 1.1 (a float, 1.100000023841858) only
        # every fifth, third or eleventh device pixel is a place CSS reaches.
        sizes = ((1920, 970, 1, 2, "side"), (1400, 1000, 1, 2, "top"), (1280, 720, 1, 1, "top"),
                 (1536, 780, 1.25, 2, "side"), (1280, 640, 1.5, 2, "side"), (1000, 700, 1.1, 1, "top"),
                 (1310, 970, 1, 2, "folded"))  # the last: the fold-away bar is tried next
        for width, height, ratio, scale, room in sizes:
            with self.subTest(width=width, height=height, ratio=ratio):
                self.ratio = ratio
                self.page.resize(width, height, ratio)
                self.open_phone_page()  # the canvas's own pixels, wherever it is
                step = "%dx%d@%s" % (width, height, ratio)
                self.assert_crisp(scale, step)
                self.assertTrue(self.page.evaluate("document.body.classList.contains(%s)" % json.dumps(room)))
                # The title and every button in view, none over the screen.
                s_left, s_top, s_width, s_height = self.device_box()
                for selector in ("#title", "#import", "#export", "#delete", "#help-button", "#crisp"):
                    if room == "folded":
                        break
                    left, top, w, h = self.device_box(selector)
                    self.assertTrue(w > 0 and left >= 0 and top >= 0 and left + w <= width * ratio
                                    and top + h <= height * ratio, (selector, step))
                    self.assertTrue(left + w <= s_left or top + h <= s_top or left >= s_left + s_width
                                    or top >= s_top + s_height, (selector, step))

        # Folded (the last size): the handle shows the bar and its buttons,
        # which fold away again.
        self.assertFalse(self.page.evaluate("!!document.getElementById('import').offsetParent"))
        self.button("#unfold")
        self.button("#help-button")
        self.assertTrue(self.shown("#help"))
        self.button("#help .close")
        self.button("#fold")
        self.assertFalse(self.page.evaluate("!!document.getElementById('import').offsetParent"))
        self.assert_crisp(2, "folded-again")

        # Fit, kept across a reload, and crisp again.
        self.page.resize(1920, 970, 1)
        self.ratio = 1
        cdp.wait_until(lambda: self.page.evaluate("document.body.classList.contains('side')"), DEADLINE,
                       "the buttons beside the screen")
        self.button("#crisp")
        # The fit under the page's lines: 1.9 device pixels to the screen pixel.
        cdp.wait_until(lambda: 1200 < self.device_box()[2] < 1280, DEADLINE, "the screen fitted to the window")
        self.assertEqual(self.page.evaluate("document.getElementById('crisp').getAttribute('aria-pressed')"), "false")
        self.load(self.page.reload)
        self.assertTrue(1200 < self.device_box()[2] < 1280)
        self.button("#crisp")
        cdp.wait_until(lambda: round(self.device_box()[2]) == 1280, DEADLINE, "the screen crisp again")
        self.assert_crisp(2, "crisp-again")

    def test_phone_fit(self):
        """On a phone (390 x 844 CSS pixels, 3 device pixels each) the screen
        takes the whole width upright, and the whole height the page's lines
        leave when turned unless a whole scale nearly fills it. Drawn at a
        scale between whole numbers, every device pixel is one of the 16
        colours and every grid line one or two device pixels wide
        (nearest-neighbour blocks, nothing blended); a tap on the outermost
        pixel of each corner cell paints that cell."""
        palette = {bytes(c) for c in pixwin.PALETTE}
        corners = {(1, 1): ((151, 48), 12), (1, 40): ((589, 48), 9), (35, 1): ((151, 431), 14),
                   (35, 40): ((589, 431), 10)}
        for width, height in ((390, 844), (844, 390)):
            with self.subTest(width=width, height=height):
                self.phone(width, height)
                screen = self.open_phone_page()
                stage, canvas = self.box("#stage"), self.box("#screen")
                self.assertLessEqual(canvas["bottom"], height)  # all of it in the first view
                if width < height:
                    self.assertEqual(round(canvas["width"] * 3), int(stage["width"] * 3))
                    self.assertAlmostEqual(11 * canvas["width"] / 640, 6.7, places=1)  # a cell, CSS px
                else:
                    self.assertGreaterEqual(round(canvas["height"] * 3), 0.95 * int(stage["height"] * 3))
                left, top = round(canvas["left"] * 3), round(canvas["top"] * 3)
                w, h = round(canvas["width"] * 3), round(canvas["height"] * 3)
                scale = w / 640  # device pixels to the screen pixel
                shot = self.page.screenshot()
                for y in range(top, top + h):
                    row = shot.row(y, left, left + w)
                    seen = {row[i:i + 3] for i in range(0, len(row), 3)}
                    self.assertLessEqual(seen, palette, "device row %d" % y)
                # Along a row of cells: white grid lines of one screen pixel,
                # black cell insides of ten.
                row = shot.row(top + int((52 + 0.5) * scale), left + int(150 * scale), left + int(591 * scale))
                runs = [(len(m.group(0)) // 3, m.group(0)[:3])
                        for m in re.finditer(b"(?:%s)+|(?:%s)+" % (re.escape(bytes(pixwin.WHITE)),
                                                                     re.escape(bytes(pixwin.BLACK))), row)]
                self.assertEqual(len(runs), 81, runs)
                for n, colour in runs:
                    pixels = 1 if colour == bytes(pixwin.WHITE) else 10
                    self.assertIn(n, (int(pixels * scale), int(pixels * scale) + 1), (runs, left, scale))

                for cell, (point, colour) in corners.items():
                    self.tap(*swatch(colour))
                    self.tap(*point)
                    screen.cell(*cell, colour)
                screen.pointer = corners[(35, 40)][0]
                self.canvas_shows(screen, "corners-%dx%d" % (width, height))

    def test_phone_pinch_zoom(self):
        """Two fingers zoom the page with the browser's pinch zoom and paint
        nothing; zoomed in, a tap hits the cell under it."""
        self.phone(390, 844)
        screen = self.open_phone_page()
        canvas = self.box("#screen")
        # Two fingers on the grid, moving apart; again if the browser took
        # them for no gesture (a busy machine delays the moves).
        x, y = canvas["left"] + canvas["width"] / 2, canvas["top"] + canvas["height"] / 2
        for _ in range(3):
            self.page.touch("touchStart", [(x - 20, y), (x + 20, y)])
            for d in range(25, 100, 5):
                self.page.touch("touchMove", [(x - d, y), (x + d, y)])
                time.sleep(0.016)
            self.page.touch("touchEnd", [])
            try:
                cdp.wait_until(lambda: self.page.evaluate("visualViewport.scale") > 1.2, 3, "the page zoomed in")
                break
            except cdp.WaitTimeout:
                pass
        self.assertGreater(self.page.evaluate("visualViewport.scale"), 1.2)
        time.sleep(0.5)  # the zoom settles
        self.canvas_shows(screen, "pinched")
        # A tap, zoomed in, on the place in the page's layout that is under
        # the finger.
        self.tap(*swatch(12))
        self.tap(*cell_point(18, 20))
        screen.cell(18, 20, 12)
        screen.pointer = cell_point(18, 20)
        self.canvas_shows(screen, "tapped")

    def test_phone_keyboard_at_the_prompt(self):
        """On a touch device the prompt offers the keyboard: its button
        focuses a field within the tap, and what an on-screen keyboard enters
        there (text inserted, a word composed and changed before it is taken,
        Backspace, Enter) is typed at the prompt, and the file is saved under
        the name typed. Esc has a button of its own; neither shows while no
        key is waited for."""
        self.phone(390, 844)
        screen = self.open_phone_page()
        panel = "document.getElementById('touch-keys').hidden"
        self.assertTrue(self.page.evaluate(panel))
        cells = {(4, 4): 13}
        self.tap(*swatch(13))
        self.tap(*cell_point(4, 4))
        screen.picture(cells)
        self.tap(*SAVE_ITEM)
        cdp.wait_until(lambda: not self.page.evaluate(panel), DEADLINE, "the keyboard's buttons")
        keyboard = self.box("#keyboard")
        self.tap_at(keyboard["left"] + keyboard["width"] / 2, keyboard["top"] + keyboard["height"] / 2)
        self.assertEqual(self.page.evaluate("document.activeElement.id"), "type-in")
        self.page.call("Input.insertText", {"text": "p"})
        self.page.call("Input.imeSetComposition", {"text": "ix", "selectionStart": 2, "selectionEnd": 2})
        self.page.call("Input.imeSetComposition", {"text": "i", "selectionStart": 1, "selectionEnd": 1})
        self.page.call("Input.insertText", {"text": "ic"})
        self.page.call("Input.insertText", {"text": "\u00e9"})  # é, code page 437's 130
        prompt = screen.copy()
        prompt.prompt()
        prompt.text(29, 31, b"pic\x82", 15)
        self.canvas_shows(prompt, "typed")
        self.page.key("Backspace", "Backspace", "", 8)
        self.page.call("Input.insertText", {"text": "t"})
        self.page.key("Enter", "Enter", "\r", 13)
        cdp.wait_until(lambda: self.stored() == {"PICT": icon_bytes(cells)}, DEADLINE, "PICT in storage")
        cdp.wait_until(lambda: self.page.evaluate(panel), DEADLINE, "the keyboard's buttons gone")
        self.assertNotEqual(self.page.evaluate("document.activeElement.id"), "type-in")

        self.tap(*LOAD_ITEM)
        cdp.wait_until(lambda: not self.page.evaluate(panel), DEADLINE, "the keyboard's buttons")
        self.page.call("Input.insertText", {"text": "zz"})
        escape = self.box("#escape")
        self.tap_at(escape["left"] + escape["width"] / 2, escape["top"] + escape["height"] / 2)
        screen.pointer = LOAD_ITEM
        self.canvas_shows(screen, "escaped")
        cdp.wait_until(lambda: self.page.evaluate(panel), DEADLINE, "the keyboard's buttons gone")

    def test_paint_and_drag(self):
        """Clicks paint cells in the picked colours; a drag with the button
        held paints every cell it crosses; a touch paints as the left button."""
        screen = self.open_page()
        self.paint(screen, {(1, 1): 12, (35, 40): 9})
        self.expect(screen, "painted")
        self.click(screen, swatch(4))
        self.drag([cell_point(10, c) for c in range(1, 21)])
        screen.picture({(10, c): 4 for c in range(1, 21)})
        screen.pointer = cell_point(10, 20)
        self.expect(screen, "dragged")
        x, y = self.client(*cell_point(20, 5))
        self.page.touch("touchStart", [(x, y)])
        self.page.touch("touchEnd", [])
        screen.cell(20, 5, 4)
        screen.pointer = cell_point(20, 5)
        self.expect(screen, "touched")

    def test_arrow_only_over_the_canvas(self):
        """Pixloom's arrow is drawn only while the browser's pointer is over
        the canvas: not at start-up with the pointer elsewhere, at the
        pointer's place once it comes over, gone while it is beside the
        screen, and back where it comes in again."""
        screen = self.open_page()
        self.move(*cell_point(10, 10))
        screen.pointer = cell_point(10, 10)
        self.expect(screen, "over")
        g = self.geometry()
        self.page.mouse("mouseMoved", (g["x"] - 20) / self.ratio, (g["y"] + 200) / self.ratio)
        screen.pointer = None
        self.expect(screen, "beside")
        self.move(*cell_point(20, 30))
        screen.pointer = cell_point(20, 30)
        self.expect(screen, "back")

    def test_fast_drag_paints_every_cell(self):
        """A serpentine drag over every row of cells, moves 8 screen pixels
        apart sent 200 a second without waiting for each to be handled (as a
        mouse sends them), paints every cell it crosses."""
        screen = self.open_page()
        self.click(screen, swatch(12))
        points = []
        for row in range(1, 36):
            xs = [151 + round(i * 438 / 55) for i in range(56)]
            points += [(x, 41 + 11 * row) for x in (xs if row % 2 else xs[::-1])]
        self.move(*points[0])
        self.page.mouse("mousePressed", *self.client(*points[0]), button="left", buttons=1)
        start = time.monotonic()
        for i, point in enumerate(points):
            x, y = self.client(*point)
            self.browser.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y, "button": "none",
                                                           "buttons": 1}, self.page.session)
            time.sleep(max(0.0, start + (i + 1) / 200 - time.monotonic()))
        self.page.mouse("mouseReleased", *self.client(*points[-1]), button="left")
        screen.picture({(row, column): 12 for row in range(1, 36) for column in range(1, 41)})
        screen.pointer = points[-1]
        self.expect(screen, "dragged")

    def test_save_reload_restart_load(self):
        """A SAVE is in the browser's storage once its progress bar is gone;
        after a reload and after a browser restart LOAD gives the picture
        back."""
        cells = {(1, 1): 12, (2, 1): 5, (18, 20): 14, (35, 40): 15}
        screen = self.open_page()
        self.paint(screen, cells)
        self.prompt(screen, SAVE_ITEM)
        # "pxc", x overwritten by i, then t at the end: "pict".
        self.type("pxc")
        self.keys("Left", "Left")
        self.type("i")
        self.keys("Right", "Right")
        self.type("zz")
        self.keys("BackSpace", "Left", "Delete", "Left")
        self.type("t")
        self.keys("Return")
        screen.pointer = SAVE_ITEM
        self.expect(screen, "saved")
        self.assertEqual(self.stored(), {"PICT": icon_bytes(cells)})

        self.load(self.page.reload)
        fresh = work_screen()
        fresh.pointer = None
        self.expect(fresh, "reloaded")
        self.command(fresh, LOAD_ITEM, "pict")
        fresh.picture(cells)
        self.expect(fresh, "loaded-after-reload")

        self.start_browser()
        again = self.open_page()
        self.command(again, LOAD_ITEM, "Pict")
        again.picture(cells)
        self.expect(again, "loaded-after-restart")

    def test_start_does_not_wait_for_the_storage(self):
        """The work screen comes while the browser's storage has not answered
        yet; a LOAD given then waits for it and finds the stored file."""
        cells = {(3, 4): 10, (30, 2): 1}
        screen = self.open_page()
        self.paint(screen, cells)
        self.command(screen, SAVE_ITEM, "early")
        self.expect(screen, "saved")
        # Slow storage: the answer to each opening of a database is held
        # until the test lets it through.
        self.start_browser("""
            window.heldOpenings = [];
            window.releaseStorage = () => { const held = heldOpenings; heldOpenings = null; held.forEach((f) => f()); };
            const open = IDBFactory.prototype.open;
            IDBFactory.prototype.open = function() {
              const request = open.apply(this, arguments);
              let handler = null;
              Object.defineProperty(request, "onsuccess", { set: (f) => { handler = f; }, get: () => handler });
              request.addEventListener("success", (event) => {
                const answer = () => { if (handler !== null) handler.call(request, event); };
                if (window.heldOpenings === null) answer(); else window.heldOpenings.push(answer);
              });
              return request;
            };""")
        fresh = self.open_page()
        self.command(fresh, LOAD_ITEM, "early")
        # The drive's one opening, asked for as the page loaded, is answered
        # by the browser within moments, and held.
        cdp.wait_until(lambda: self.page.evaluate("heldOpenings.length") == 1, DEADLINE, "the opening to be held")
        self.page.evaluate("releaseStorage()")
        fresh.picture(cells)
        self.expect(fresh, "loaded")
        self.assertTrue(self.page.evaluate("document.getElementById('notice').hidden"))

    def test_escape_and_failing_load_keep_the_picture(self):
        """Escape at the prompt and a LOAD of a missing file leave the picture
        as it was; the failure is shown in light red with the bell. Without
        touch the prompt offers no on-screen keyboard."""
        screen = self.open_page()
        self.paint(screen, {(12, 12): 10})
        self.prompt(screen, SAVE_ITEM)
        self.assertTrue(self.page.evaluate("document.getElementById('touch-keys').hidden"))
        self.type("pic")
        self.keys("Escape")
        screen.pointer = SAVE_ITEM
        self.expect(screen, "escaped")
        self.command(screen, LOAD_ITEM, "nofile")
        failed = screen.copy()
        failed.message("File not found", LOAD_ITEM)
        self.expect(failed, "failed")
        self.assertEqual(self.page.evaluate("Module.page.beeps"), 1)
        self.assertEqual(self.drive(), {})

    def import_files(self, paths, names):
        """Chooses files for Import and answers the name field of each in
        turn: None takes the offered name, a text replaces it. Returns the
        names offered."""
        offered = []
        self.page.set_files("#import-files", paths)
        for name in names:
            field = cdp.wait_until(lambda: self.page.evaluate(
                "(f => f && document.activeElement === f && !f.dataset.answered"
                " ? (f.dataset.answered = 'yes', f.value) : null)(document.getElementById('import-name'))"),
                DEADLINE, "the name field")
            offered.append(field)
            if name is not None:
                self.page.call("Input.insertText", {"text": name})
            self.keys("Return")
        return offered

    def test_import_export_delete(self):
        """Import offers a DOS name made of a long one, which the user may
        take or change; a name that is still no DOS name is refused, a clash
        asks first. LOAD finds the files; Export links give back their exact
        bytes; Delete takes a file off the drive and out of storage."""
        cells = {(3, 3): 13, (20, 30): 6}
        folder = tempfile.mkdtemp(prefix="pixloom-import-")
        self.addCleanup(shutil.rmtree, folder, True)
        icon = os.path.join(folder, "sunflower.icon")
        other = os.path.join(folder, "my notes.text")
        device = os.path.join(folder, "nul.txt")
        for path, data in ((icon, icon_bytes(cells)), (other, bytes(range(256))), (device, b"no DOS name")):
            with open(path, "wb") as f:
                f.write(data)
        screen = self.open_page()
        # The device's name offered, then one that is no name at all: both
        # refused, the field kept; Skip leaves the file out.
        self.assertEqual(self.import_files([icon, other, device], [None, "notes", None]),
                         ["SUNFLOWE.ICO", "MYNOTES.TEX", "NUL.TXT"])
        cdp.wait_until(lambda: self.browser.pump() or self.browser.dialogs, DEADLINE, "the refusal")
        self.page.call("Input.insertText", {"text": "a*b"})
        self.keys("Return")
        cdp.wait_until(lambda: self.browser.pump() or len(self.browser.dialogs) == 2, DEADLINE, "the refusal")
        self.assertEqual(self.browser.dialogs, ["No DOS name can be made of: NUL.TXT",
                                                "No DOS name can be made of: a*b"])
        self.browser.dialogs.clear()
        self.button("#drive .skip")
        cdp.wait_until(lambda: self.page.evaluate("document.getElementById('drive').hidden"), DEADLINE,
                       "the panel closed after the last file")
        expected = {"SUNFLOWE.ICO": icon_bytes(cells), "NOTES": bytes(range(256))}
        cdp.wait_until(lambda: self.stored() == expected, DEADLINE, "the imported files in storage")
        self.assertEqual(self.drive(), expected)

        with open(other, "wb") as f:
            f.write(b"replaced")
        self.import_files([other], ["notes"])
        expected["NOTES"] = b"replaced"
        cdp.wait_until(lambda: self.drive() == expected, DEADLINE, "the replaced file")
        self.assertEqual(self.browser.dialogs, ["C:\\NOTES is already on drive C:. Replace it?"])

        self.command(screen, LOAD_ITEM, "sunflowe.ico")
        screen.picture(cells)
        self.expect(screen, "loaded")

        self.button("#export")
        cdp.wait_until(lambda: self.page.evaluate("document.querySelectorAll('#drive a:not(.png)').length") == 2,
                       DEADLINE, "the export links")
        links = self.page.evaluate("""Promise.all(Array.from(document.querySelectorAll('#drive a:not(.png)'))
            .map(a => fetch(a.href).then(r => r.arrayBuffer())
            .then(b => [a.download, Array.from(new Uint8Array(b))])))""")
        self.assertEqual({name: bytes(data) for name, data in links}, expected)

        self.button("#delete")
        cdp.wait_until(lambda: self.page.evaluate("document.querySelectorAll('#drive button:not(.close)').length")
                       == 2, DEADLINE, "the delete buttons")
        self.button("#drive button:not(.close)")  # the first: NOTES
        del expected["NOTES"]
        cdp.wait_until(lambda: self.stored() == expected, DEADLINE, "the file gone from storage")
        self.assertEqual(self.drive(), expected)

    def converted(self, *args):
        """pixloom-convert's run on args: its exit status and the reason it
        gave on standard error, past the file's name."""
        run = subprocess.run([CONVERT, *args], capture_output=True, text=True)
        return run.returncode, run.stderr.strip().split(": ", 2)[-1]

    def test_import_png_picture(self):
        """Import takes a PNG picture as the icon file the converter makes of
        it, offered under an icon file's name: one made by pixloom-convert
        --scale 3 LOADs as its picture. A picture the converter refuses is
        refused with the converter's own words, and nothing is stored."""
        from PIL import Image as PILImage
        folder = tempfile.mkdtemp(prefix="pixloom-import-")
        self.addCleanup(shutil.rmtree, folder, True)
        cells = {(1, 1): 12, (2, 5): 9, (35, 40): 14, (18, 21): 15, (30, 2): 6}
        icon = os.path.join(folder, "ICON")
        with open(icon, "wb") as f:
            f.write(icon_bytes(cells))
        picture = os.path.join(folder, "sunflower picture.png")
        self.assertEqual(self.converted("--scale", "3", icon, picture), (0, ""))

        def drawn(name, change):
            """The picture at scale 3 with one change made to it, as RGBA."""
            with PILImage.open(picture) as png:
                image = png.convert("RGBA")
            change(image)
            path = os.path.join(folder, name)
            image.save(path)
            return path
        refused = [drawn("seventeen.png", lambda i: i.putpixel((61, 52), (0x12, 0x34, 0x56, 255))),
                   drawn("seethrough.png", lambda i: i.putpixel((7, 100), (255, 255, 255, 128))),
                   drawn("uneven.png", lambda i: i.putpixel((4, 1), (0xAA, 0, 0, 255))),
                   drawn("size.png", lambda i: None).replace("size.png", "size.png")]
        with PILImage.open(picture) as png:
            png.crop((0, 0, 120, 104)).save(refused[-1])
        not_png = os.path.join(folder, "fake.png")
        with open(not_png, "wb") as f:
            f.write(icon_bytes({}))
        refused.append(not_png)
        reasons = {}
        for path in refused:
            status, reasons[os.path.basename(path)] = self.converted(path, os.path.join(folder, "OUT"))
            self.assertEqual(status, 1, reasons)
        self.assertIn("#123456 at 61,52 is not one of the 16 colours", reasons["seventeen.png"])

        screen = self.open_page()
        self.assertEqual(self.import_files([picture], [None]), ["SUNFLOWE.ICO"])
        cdp.wait_until(lambda: self.stored() == {"SUNFLOWE.ICO": icon_bytes(cells)}, DEADLINE,
                       "the picture's icon file in storage")
        self.command(screen, LOAD_ITEM, "sunflowe.ico")
        screen.picture(cells)
        self.expect(screen, "loaded")

        self.page.set_files("#import-files", refused)
        for path in refused:
            name = os.path.basename(path)
            with self.subTest(picture=name):
                shown = cdp.wait_until(lambda: self.page.evaluate(
                    "(r => r && !r.dataset.seen ? (r.dataset.seen = 'yes', r.textContent) : null)"
                    "(document.querySelector('#drive .refused'))"), DEADLINE, "the refusal of " + name)
                self.assertEqual(shown, name + ": " + reasons[name])
                self.button("#drive .skip")
        cdp.wait_until(lambda: self.page.evaluate("document.getElementById('drive').hidden"), DEADLINE,
                       "the panel closed after the last file")
        self.assertEqual(self.stored(), {"SUNFLOWE.ICO": icon_bytes(cells)})

    def test_export_png_picture(self):
        """Export offers every file as it is and as a PNG, each cell a square
        of the scale chosen (1 to 8); pixloom-convert reads the PNG back into
        exactly the icon file. A file that is no icon has no PNG, and says
        why as the converter does."""
        from PIL import Image as PILImage
        folder = tempfile.mkdtemp(prefix="pixloom-export-")
        self.addCleanup(shutil.rmtree, folder, True)
        short = os.path.join(folder, "short.ico")
        with open(short, "wb") as f:
            f.write(b"<=>?@" * 2)
        cells = {(1, 1): 12, (3, 4): 9, (35, 40): 14, (20, 20): 1, (34, 2): 7}
        screen = self.open_page()
        self.paint(screen, cells)
        self.command(screen, SAVE_ITEM, "pic")
        self.expect(screen, "saved")
        self.import_files([short], [None])
        cdp.wait_until(lambda: len(self.stored()) == 2, DEADLINE, "both files in storage")

        self.button("#export")
        cdp.wait_until(lambda: self.page.evaluate("document.querySelectorAll('#drive a.png').length") == 1,
                       DEADLINE, "the PNG link")
        self.assertEqual(self.page.evaluate("document.getElementById('png-scale').value"), "4")
        # Scale 6: two steps down the list, from the keyboard.
        self.page.evaluate("document.getElementById('png-scale').focus()")
        self.page.key("ArrowDown", "ArrowDown", "", 40)
        self.page.key("ArrowDown", "ArrowDown", "", 40)
        cdp.wait_until(lambda: self.page.evaluate("!!document.querySelector('#drive a.png[data-scale=\"6\"]')"),
                       DEADLINE, "the links at scale 6")
        name, data = self.page.evaluate("""(a => fetch(a.href).then(r => r.arrayBuffer())
            .then(b => [a.download, Array.from(new Uint8Array(b))]))(document.querySelector('#drive a.png'))""")
        self.assertEqual(name, "PIC.png")
        png = os.path.join(folder, name)
        with open(png, "wb") as f:
            f.write(bytes(data))
        with PILImage.open(png) as image:
            self.assertEqual(image.size, (240, 210))
        back = os.path.join(folder, "BACK")
        self.assertEqual(self.converted(png, back), (0, ""))
        with open(back, "rb") as f:
            self.assertEqual(f.read(), icon_bytes(cells))
        _, reason = self.converted(short, os.path.join(folder, "short.png"))
        self.assertIn("(no PNG: %s)" % reason, self.page.evaluate("document.getElementById('drive').textContent"))

    def use(self, page):
        """Makes page the one the helpers drive, in front as a user's tab is."""
        self.page = page
        page.call("Page.bringToFront")

    def second_tab(self):
        tab = self.browser.new_page(self.width, self.height, self.ratio)
        first, self.page = self.page, tab
        screen = self.open_page()
        self.use(first)
        return tab, screen

    def test_tabs_share_the_drive(self):
        """Two tabs of one browser: each SAVE, Import and Delete changes only
        its own file in storage, and each LOAD finds what the other stored,
        so neither undoes the other; a tab opened later sees it all."""
        one, two, three = {(1, 1): 12}, {(2, 2): 10}, {(3, 3): 9}
        a_tab, a = self.page, self.open_page()
        b_tab, b = self.second_tab()
        self.paint(a, one)
        self.command(a, SAVE_ITEM, "one")
        self.expect(a, "a-saved-one")
        self.use(b_tab)
        self.paint(b, two)
        self.command(b, SAVE_ITEM, "two")
        self.expect(b, "b-saved-two")
        self.assertEqual(self.stored(), {"ONE": icon_bytes(one), "TWO": icon_bytes(two)})
        self.command(b, LOAD_ITEM, "one")
        b.picture({**{cell: 0 for cell in two}, **one})
        self.expect(b, "b-loaded-one")

        folder = tempfile.mkdtemp(prefix="pixloom-import-")
        self.addCleanup(shutil.rmtree, folder, True)
        with open(os.path.join(folder, "x.ico"), "wb") as f:
            f.write(icon_bytes(three))
        self.use(a_tab)
        self.import_files([os.path.join(folder, "x.ico")], [None])
        cdp.wait_until(lambda: "X.ICO" in self.stored(), DEADLINE, "the import in storage")
        self.use(b_tab)
        self.command(b, SAVE_ITEM, "three")
        self.expect(b, "b-saved-three")
        self.button("#delete")
        cdp.wait_until(lambda: self.page.evaluate("document.querySelectorAll('#drive button:not(.close)').length")
                       == 4, DEADLINE, "the delete buttons, the import among them")
        self.button("#drive button:not(.close)")  # the first: ONE
        cdp.wait_until(lambda: "ONE" not in self.stored(), DEADLINE, "ONE gone from storage")
        self.use(a_tab)
        self.command(a, SAVE_ITEM, "four")
        self.expect(a, "a-saved-four")
        expected = {"TWO": icon_bytes(two), "THREE": icon_bytes(one), "X.ICO": icon_bytes(three),
                    "FOUR": icon_bytes(one)}
        self.assertEqual(self.stored(), expected)
        # B's list, still open, shows what A stored.
        self.assertIn("Delete FOUR", cdp.wait_until(lambda: b_tab.evaluate(
            "(t => t.includes('FOUR') ? t : null)(document.getElementById('drive').textContent)"), DEADLINE,
            "B's list with A's file"))
        self.command(a, LOAD_ITEM, "one")
        failed = a.copy()
        failed.message("File not found", LOAD_ITEM)
        self.expect(failed, "a-one-is-gone")
        self.assertEqual(self.drive(), expected)

        self.page = self.browser.new_page(self.width, self.height, self.ratio)
        self.open_page()
        self.assertEqual(self.drive(), expected)

    def refused_saves(self, screen, names, message):
        for name in names:
            self.command(screen, SAVE_ITEM, name)
            failed = screen.copy()
            failed.message(message, SAVE_ITEM)
            self.expect(failed, "refused-" + name)

    def test_store_refused_fails_the_save(self):
        """A store over the origin's quota fails the SAVE with "Disk full",
        any other failure of the storage with "Device I/O error": on the
        prompt row, the picture kept, the drive and the storage as they were
        (a file saved over keeps its old bytes), and the next SAVE works once
        storage does."""
        old, new = {(4, 4): 14}, {(4, 4): 13, (30, 30): 11}
        origin = self.site.url.rstrip("/")
        screen = self.open_page()
        self.paint(screen, old)
        self.page.call("Storage.overrideQuotaForOrigin", {"origin": origin, "quotaSize": 2000})
        self.refused_saves(screen, ["pic"], "Disk full")
        self.assertEqual((self.stored(), self.drive()), ({}, {}))
        self.page.call("Storage.overrideQuotaForOrigin", {"origin": origin})
        self.command(screen, SAVE_ITEM, "pic")
        self.expect(screen, "saved")

        self.paint(screen, new)
        self.page.evaluate("window.put = IDBObjectStore.prototype.put;"
                           " IDBObjectStore.prototype.put = function() {"
                           " throw new DOMException('broken', 'UnknownError'); }")
        self.refused_saves(screen, ["pic", "other"], "Device I/O error")
        self.assertEqual((self.stored(), self.drive()), ({"PIC": icon_bytes(old)}, {"PIC": icon_bytes(old)}))
        self.page.evaluate("IDBObjectStore.prototype.put = window.put")
        self.command(screen, SAVE_ITEM, "other")
        self.expect(screen, "saved-again")
        self.assertEqual(self.stored(), {"PIC": icon_bytes(old), "OTHER": icon_bytes({**old, **new})})

    def test_installable_and_offline(self):
        """The page can be installed (no installability errors); once visited
        it starts and saves and loads with the server gone; a new build,
        served again, shows at the next visit and then is the one kept."""
        site, server = self.served_copy()
        self.open_page()
        cdp.wait_until(lambda: self.page.evaluate("!!navigator.serviceWorker.controller"), DEADLINE,
                       "the service worker in charge")
        self.assertEqual(self.page.call("Page.getInstallabilityErrors")["installabilityErrors"], [])

        server.close()
        self.load(self.page.reload)
        screen = work_screen()
        screen.pointer = None
        self.expect(screen, "offline")
        cells = {(7, 7): 5, (8, 9): 12}
        self.paint(screen, cells)
        self.command(screen, SAVE_ITEM, "away")
        self.expect(screen, "saved-offline")
        self.paint(screen, {(7, 7): 0})
        self.command(screen, LOAD_ITEM, "away")
        screen.picture(cells)
        self.expect(screen, "loaded-offline")

        # The next build: one file changed, the worker made again as the
        # build makes it.
        page = os.path.join(site, "index.html")
        with open(page) as f:
            text = f.read()
        with open(page, "w") as f:
            f.write(text.replace("<title>Pixloom</title>", "<title>Pixloom, built again</title>"))
        subprocess.run(["cmake", "-DFOLDER=" + site, "-DTEMPLATE=" + os.path.join(WEB_SOURCE, "worker.js"),
                        "-P", os.path.join(WEB_SOURCE, "make-worker.cmake")], check=True)
        server = Server(site, server.port)
        self.addCleanup(server.close)
        self.load(self.page.reload)
        self.assertEqual(self.page.evaluate("document.title"), "Pixloom, built again")
        with open(os.path.join(site, "worker.js")) as f:
            build = re.search(r'const BUILD = "(\w+)"', f.read()).group(1)
        cdp.wait_until(lambda: self.page.evaluate("caches.keys()") == ["pixloom-" + build], DEADLINE,
                       "the new build's cache alone")
        server.close()
        self.load(self.page.reload)
        self.assertEqual(self.page.evaluate("document.title"), "Pixloom, built again")
        screen = work_screen()
        screen.pointer = None
        self.expect(screen, "offline-again")

    def shown(self, selector):
        return not self.page.evaluate("document.querySelector(%s).hidden" % json.dumps(selector))

    def test_title_help_and_panels(self):
        """On a phone's first view (390 x 844 at a ratio of 3) the page says
        what it is; the help and every panel open beside the screen, each
        closed by its close button and by Escape, the keys then back on the
        screen. The screen stays whole in view and its pixels as they were."""
        self.ratio = 3
        self.page.resize(390, 844, 3)
        self.load(lambda: self.page.navigate(self.site.url))
        self.assertRegex(self.page.evaluate("document.getElementById('title').textContent"), r"^Pixloom \w.*\.$")
        self.assertFalse(self.shown("#help"))
        folder = tempfile.mkdtemp(prefix="pixloom-import-")
        self.addCleanup(shutil.rmtree, folder, True)
        chosen = os.path.join(folder, "a long name.ico")
        with open(chosen, "wb") as f:
            f.write(icon_bytes({}))
        canvas = "(c => c.toDataURL())(document.getElementById('screen'))"
        # The pointer rests on the title before and after, where the arrow is
        # not drawn, whatever the panels did to the layout meanwhile.
        self.page.mouse("mouseMoved", 5, 5)
        before = self.page.evaluate(canvas)
        openers = [("#help", lambda: self.button("#help-button")),
                   ("#drive", lambda: self.button("#export")),
                   ("#drive", lambda: self.button("#delete")),
                   ("#drive", lambda: self.page.set_files("#import-files", [chosen]))]
        for panel, open_it in openers:
            for close in ("button", "Escape"):
                with self.subTest(panel=panel, opener=openers.index((panel, open_it)), close=close):
                    self.button("#help-button")  # the help open too: the most the page can show
                    if panel != "#help":
                        open_it()
                    cdp.wait_until(lambda: self.shown(panel) and self.page.evaluate(
                        "document.activeElement !== document.getElementById('screen')"), DEADLINE, "the panel")
                    box = json.loads(self.page.evaluate(
                        "JSON.stringify(document.getElementById('screen').getBoundingClientRect())"))
                    self.assertTrue(box["top"] >= 0 and box["left"] >= 0 and box["right"] <= 390
                                    and box["bottom"] <= 844, box)
                    if close == "button":
                        self.button(panel + " .close")
                    else:
                        self.keys("Escape")
                    self.assertFalse(self.shown(panel))
                    self.assertTrue(self.page.evaluate(
                        "document.activeElement === document.getElementById('screen')"))
                    if panel != "#help":
                        self.button("#help .close")
        self.page.mouse("mouseMoved", 5, 5)
        cdp.wait_until(lambda: self.page.evaluate(canvas) == before, DEADLINE, "the screen as it was")
        self.assertEqual(self.drive(), {})
        help_text = self.page.evaluate("document.getElementById('help').textContent")
        for word in ("colour", "finger", "SAVE", "LOAD", "DOS name", "this browser", "Import", "Export", "Delete"):
            self.assertIn(word, help_text)

    def test_storage_refused(self):
        """When the browser refuses storage, the page says so above the
        screen, and drive C: still keeps a SAVE for the session."""
        self.start_browser("Object.defineProperty(window, 'indexedDB', {get() {"
                           " throw new DOMException('refused', 'SecurityError'); }});")
        screen = self.open_page()
        notice = json.loads(self.page.evaluate(
            "JSON.stringify([document.getElementById('notice').hidden,"
            " document.getElementById('notice').textContent,"
            " document.getElementById('notice').getBoundingClientRect().bottom"
            " <= document.getElementById('stage').getBoundingClientRect().top])"))
        self.assertFalse(notice[0])
        self.assertIn("drive C: lasts only until the page is closed", notice[1])
        self.assertTrue(notice[2])
        self.save_and_load_back(screen, {(5, 5): 2})

    def test_program_served_as_plain_bytes(self):
        """A server that does not name the program application/wasm: the page
        starts all the same, at the first visit and from the worker's cache."""
        self.site = Server(SITE, types={".wasm": "application/octet-stream"})
        self.addCleanup(self.site.close)
        screen = self.open_page()
        self.paint(screen, {(4, 4): 9})
        self.expect(screen, "painted")
        cdp.wait_until(lambda: self.page.evaluate("!!navigator.serviceWorker.controller"), DEADLINE,
                       "the service worker")
        self.load(self.page.reload)
        fresh = work_screen()
        fresh.pointer = None
        self.expect(fresh, "reloaded")
        self.assertEqual(self.page.errors(), [])

    def test_program_alone_as_measured(self):
        """The program alone, as the start's measurement cuts it out of this
        page (bench/page_measure.py) to compare the page with, starts and
        shows the work screen: the figure it gives is the program's own
        start, not that of a page that fails."""
        sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
        import page_measure
        folder = tempfile.mkdtemp(prefix="pixloom-program-")
        self.addCleanup(shutil.rmtree, folder, True)
        page_measure.write_program_only_site(SITE, folder)
        alone = cdp.Site(folder)
        self.addCleanup(alone.close)
        self.page.navigate(alone.url)
        cdp.wait_until(lambda: self.page.evaluate(page_measure.PIXLOOM_FRAME), DEADLINE, "the program's first frame")
        shown = base64.b64decode(self.page.evaluate("""(() => {
          const canvas = document.getElementById("screen");
          const rgba = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
          let text = "";
          for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
          return btoa(text);
        })()"""))
        screen = work_screen()
        screen.pointer = None  # no pointer ever came over the canvas
        self.assertEqual(shown, screen.rgb())
        self.assertEqual(self.page.errors(), [])

    def test_quit_and_start_again(self):
        """QUIT shows the 80 x 25 text screen with the farewell banner and a
        "Start again" button, which starts the editor afresh."""
        screen = self.open_page()
        self.paint(screen, {(5, 5): 6})
        self.click(screen, QUIT_ITEM)
        self.expect(text_screen([BANNER, ""]), "farewell", height=400)
        self.assertFalse(self.page.evaluate("document.getElementById('start-again').hidden"))
        self.button("#start-again")
        again = work_screen()
        again.pointer = None  # the browser's pointer is on the button, off the screen
        self.expect(again, "started-again")

    def test_fatal_report(self):
        """A fatal error is reported on the screen, waiting for a key; then the
        text screen keeps the message line, and "Start again" runs again."""
        fatal = cdp.Site(FATAL_SITE)
        self.addCleanup(fatal.close)
        self.load(lambda: self.page.navigate(fatal.url))

        def waiting_for_key(since):
            cdp.wait_until(lambda: self.page.evaluate("Module.page.waits") > since, DEADLINE,
                           "the wait for a key")
        waiting_for_key(0)
        self.page.key("a", "KeyA", "a", 65)
        line = cdp.wait_until(lambda: self.page.evaluate("Module.page.terminal[0]"), DEADLINE,
                              "the message line")
        self.assertRegex(line, r"^Disk full in module PIXLOOM1 at address [0-9A-F]{4}:[0-9A-F]{4}$")
        self.expect(text_screen([line]), "text-screen", height=400)

        # Again, now that the message is known: the report on the screen
        # first, and a key ends it.
        waits = self.page.evaluate("Module.page.waits")
        self.button("#start-again")
        report = e2e_test.Screen()
        report.text(1, 1, b"work", 15)
        report.text(3, 1, line.encode(), 15)
        report.text(5, 1, b"Hit any key to return to system", 15)
        self.expect(report, "report")
        waiting_for_key(waits)
        self.page.key("Escape", "Escape", "", 27)
        self.expect(text_screen([line]), "text-screen-again", height=400)

    # -- drive C: and the worker, under faults ------------------------------------

    def served_copy(self):
        """The site copied and served by a Server of the test's own, which
        can be stopped, made to drop files and served again at its port.
        Returns the folder and the server."""
        folder = tempfile.mkdtemp(prefix="pixloom-site-")
        self.addCleanup(shutil.rmtree, folder, True)
        site = os.path.join(folder, "site")
        shutil.copytree(SITE, site)
        server = Server(site)
        self.addCleanup(server.close)
        self.site.url = server.url
        return site, server

    def open_installed_page(self):
        screen = self.open_page()
        cdp.wait_until(lambda: self.page.evaluate("!!navigator.serviceWorker.controller"), DEADLINE,
                       "the service worker in charge")
        return screen

    def test_hanging_server_starts_from_the_cache(self):
        """Once visited, the page starts from the worker's cache while its
        server accepts connections and never answers, and a SAVE and a LOAD
        work."""
        site, server = self.served_copy()
        self.open_installed_page()
        server.close()
        hanging = HangingServer(server.port)
        self.addCleanup(hanging.close)
        self.load(lambda: self.page.navigate(self.site.url))
        screen = work_screen()
        screen.pointer = None
        self.expect(screen, "hanging")
        cells = {(9, 9): 3}
        self.paint(screen, cells)
        self.command(screen, SAVE_ITEM, "kept")
        self.expect(screen, "saved")
        self.paint(screen, {(9, 9): 0})
        self.command(screen, LOAD_ITEM, "kept")
        screen.picture(cells)
        self.expect(screen, "loaded")

    def build_again(self, site):
        """Makes the next build in the folder: a new title, a mark at the end
        of each script that the page runs, a custom section more in the
        program, and the worker and build.json made again as the build makes
        them."""
        page = os.path.join(site, "index.html")
        with open(page) as f:
            text = f.read()
        with open(page, "w") as f:
            f.write(text.replace("<title>Pixloom</title>", "<title>Pixloom, built again</title>"))
        for name in SCRIPTS:
            with open(os.path.join(site, name), "a") as f:
                f.write("\nwindow.builtAgain = (window.builtAgain || []).concat([%s]);\n" % json.dumps(name))
        with open(os.path.join(site, "pixloom.wasm"), "ab") as f:
            f.write(b"\x00\x06\x05again")  # a custom section named "again", empty
        subprocess.run(["cmake", "-DFOLDER=" + site, "-DTEMPLATE=" + os.path.join(WEB_SOURCE, "worker.js"),
                        "-P", os.path.join(WEB_SOURCE, "make-worker.cmake")], check=True)

    def running_build(self):
        """What the page runs: its title, the scripts that ran with the new
        build's mark, and the size of the program the page is given."""
        return json.loads(self.page.evaluate(
            "fetch('pixloom.wasm').then(r => r.arrayBuffer()).then(b => JSON.stringify("
            "[document.title, (window.builtAgain || []).slice().sort(), b.byteLength]))"))

    def test_changed_build_with_a_file_failing(self):
        """A new build served while the network drops one of its files: the
        page starts from the build kept, every file of it; once the file
        comes through, the next visit runs the new build, every file of it."""
        site, server = self.served_copy()
        self.open_installed_page()
        wasm = os.path.getsize(os.path.join(site, "pixloom.wasm"))
        old = ["Pixloom", [], wasm]
        new = ["Pixloom, built again", sorted(SCRIPTS), wasm + 8]
        self.assertEqual(self.running_build(), old)
        self.build_again(site)
        for dropped in ("index.html", "pixloom.js", "pixloom.wasm", "drive.js"):
            with self.subTest(dropped=dropped):
                server.dropped.clear()
                server.dropped.add(dropped)
                self.load(self.page.reload)
                screen = work_screen()
                screen.pointer = None
                self.expect(screen, "old-build-" + dropped)
                self.assertEqual(self.running_build(), old)
        server.dropped.clear()
        self.load(self.page.reload)
        screen = work_screen()
        screen.pointer = None
        self.expect(screen, "new-build")
        self.assertEqual(self.running_build(), new)

    def test_blocked_storage_open(self):
        """Another page of the site holds an older version of the drive's
        database open and never lets go: the page starts all the same, says
        above the screen that drive C: lasts only until it is closed, and
        keeps a SAVE for the session."""
        other = self.browser.new_page(self.width, self.height, self.ratio)
        other.navigate(self.site.url + "pixloom.webmanifest")
        cdp.wait_until(lambda: other.evaluate("location.href.endsWith('webmanifest') && document.readyState"
                                              " === 'complete'"), DEADLINE, "the other page")
        self.assertTrue(other.evaluate("""new Promise((resolve, reject) => {
            const opening = indexedDB.open('/drive', 1);
            opening.onerror = () => reject(opening.error);
            opening.onsuccess = () => { window.held = opening.result; resolve(true); };
        })"""))
        self.use(self.page)
        screen = self.open_page()
        notice = self.page.evaluate("(n => n.hidden ? null : n.textContent)(document.getElementById('notice'))")
        self.assertIn("Another page of this site holds", notice)
        self.assertIn("drive C: lasts only until this page is closed", notice)
        self.save_and_load_back(screen, {(6, 6): 4})

    def plant(self, key, value):
        """Puts a record into the drive's store beside the page's own."""
        self.page.evaluate("""new Promise((resolve, reject) => {
            const opening = indexedDB.open('/drive');
            opening.onerror = () => reject(opening.error);
            opening.onsuccess = () => {
              const t = opening.result.transaction('FILE_DATA', 'readwrite');
              if (%s === undefined) t.objectStore('FILE_DATA').delete(%s);
              else t.objectStore('FILE_DATA').put(%s, %s);
              t.oncomplete = () => { opening.result.close(); resolve(true); };
              t.onabort = () => reject(t.error);
            };
        })""" % (value, key, value, key))

    def warnings(self):
        """The console warnings of the page so far, as their text."""
        self.browser.pump()
        return [" ".join(str(a.get("value", "")) for a in e["params"]["args"]) for e in self.browser.events
                if e.get("sessionId") == self.page.session and e["method"] == "Runtime.consoleAPICalled"
                and e["params"]["type"] == "warning"]

    def test_bad_records_are_skipped(self):
        """A record the drive cannot use, of each kind, stored beside good
        files: it is skipped and named once on the console; every other file
        stays listed, LOADs and SAVEs as before, in the page that was running
        and after a reload, and the record is left as it was."""
        good = {(2, 3): 12}
        screen = self.open_page()
        self.paint(screen, good)
        self.command(screen, SAVE_ITEM, "good")
        self.expect(screen, "saved-good")
        saved = {"GOOD": icon_bytes(good)}
        for i, (kind, key, value, named) in enumerate(BAD_RECORDS):
            with self.subTest(kind=kind):
                self.plant(key, value)
                self.paint(screen, {(2, 3): 0})
                self.command(screen, LOAD_ITEM, "good")
                screen.picture(good)
                self.expect(screen, "loaded-beside-" + str(i))
                self.command(screen, SAVE_ITEM, "s%d" % i)
                self.expect(screen, "saved-beside-" + str(i))
                saved["S%d" % i] = icon_bytes(good)
                self.assertEqual({k: v for k, v in self.stored().items() if k in saved}, saved)
                self.assertEqual(self.drive(), saved)
                self.assertEqual(len([w for w in self.warnings() if named in w]), 1, self.warnings())
        self.button("#export")
        cdp.wait_until(lambda: self.page.evaluate("document.querySelectorAll('#drive a').length") == len(saved),
                       DEADLINE, "an export link for each good file")
        self.button("#drive .close")

        self.load(self.page.reload)
        self.assertTrue(self.page.evaluate("document.getElementById('notice').hidden"))
        screen = work_screen()
        screen.pointer = None
        self.command(screen, LOAD_ITEM, "good")
        screen.picture(good)
        self.expect(screen, "loaded-after-reload")
        self.command(screen, SAVE_ITEM, "after")
        self.expect(screen, "saved-after-reload")
        saved["AFTER"] = icon_bytes(good)
        self.assertEqual({k: v for k, v in self.stored().items() if k in saved}, saved)
        self.assertEqual(self.drive(), saved)
        for kind, key, value, named in BAD_RECORDS:
            self.assertEqual(len([w for w in self.warnings() if named in w]), 2, (kind, self.warnings()))
            self.assertTrue(self.page.evaluate("""new Promise((resolve) => {
                const opening = indexedDB.open('/drive');
                opening.onsuccess = () => {
                  const get = opening.result.transaction('FILE_DATA').objectStore('FILE_DATA').get(%s);
                  get.onsuccess = () => { opening.result.close(); resolve(get.result !== undefined); };
                };
            })""" % key), kind)

    def test_commands_read_only_what_changed(self):
        """A command reads from storage only the records that changed since
        the page last read it: nothing after its own SAVEs, the one file
        another page stored meanwhile."""
        self.start_browser("""
            window.driveReads = [];
            for (const [kind, names] of [[IDBObjectStore, ['get', 'getAll', 'openCursor']],
                                          [IDBIndex, ['get', 'getAll', 'openCursor']]]) {
              for (const name of names) {
                const original = kind.prototype[name];
                kind.prototype[name] = function(key) {
                  window.driveReads.push(name === 'get' ? String(key) : name);
                  return original.apply(this, arguments);
                };
              }
            }""")
        cells = {(1, 2): 9}
        screen = self.open_page()
        self.paint(screen, cells)
        for name in ("one", "two", "three"):
            self.command(screen, SAVE_ITEM, name)
            self.expect(screen, "saved-" + name)
        self.page.evaluate("window.driveReads.length = 0")
        self.command(screen, LOAD_ITEM, "one")
        self.expect(screen, "loaded-one")
        self.assertEqual(self.page.evaluate("window.driveReads"), [])
        self.plant("'/drive/TWO'", "{timestamp: new Date(), mode: 0o100666, contents: new Uint8Array(%s)}"
                   % json.dumps(list(icon_bytes({(5, 5): 14}))))
        self.page.evaluate("window.driveReads.length = 0")
        self.command(screen, LOAD_ITEM, "two")
        screen.picture({(1, 2): 0, (5, 5): 14})
        self.expect(screen, "loaded-two")
        self.command(screen, LOAD_ITEM, "three")
        screen.picture({(1, 2): 9, (5, 5): 0})
        self.expect(screen, "loaded-three")
        self.assertEqual(self.page.evaluate("window.driveReads"), ["/drive/TWO"])

    def test_import_refuses_a_file_too_large(self):
        """Import takes a file of up to 1 MB (1,048,576 bytes) and refuses a
        larger one with a message in its panel, importing the others."""
        folder = tempfile.mkdtemp(prefix="pixloom-import-")
        self.addCleanup(shutil.rmtree, folder, True)
        sizes = {"edge.bin": 1 << 20, "big.bin": (1 << 20) + 1}
        for name, size in sizes.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(bytes(i % 251 for i in range(size)))
        self.open_page()
        self.import_files([os.path.join(folder, name) for name in sizes], [None])
        note = cdp.wait_until(lambda: self.page.evaluate(
            "(p => p && !document.getElementById('import-name') ? p.textContent : null)"
            "(document.querySelector('#drive .refused'))"), DEADLINE, "the refusal left in the panel")
        self.assertIn("big.bin has 1,048,577 bytes", note)
        self.assertIn("up to 1 MB", note)
        cdp.wait_until(lambda: "EDGE.BIN" in self.stored(), DEADLINE, "the file of 1 MB in storage")
        self.assertEqual(sorted(self.stored()), ["EDGE.BIN"])
        self.assertEqual(len(self.drive()["EDGE.BIN"]), 1 << 20)
        self.button("#drive .close")
        self.assertTrue(self.page.evaluate("document.getElementById('drive').hidden"))

    def leave(self, method, params, asks):
        """Leaves the page (a reload or a navigation, a DevTools call);
        asks: whether the page asks first. Answered no, it stays as it was."""
        self.browser.pump()
        seen = len(self.browser.events)

        def asked():
            self.browser.pump()
            return any(e["method"] == "Page.javascriptDialogOpening" and e["params"]["type"] == "beforeunload"
                       for e in self.browser.events[seen:])
        if not asks:
            self.load(lambda: self.page.call(method, params))
            self.assertFalse(asked())
            return
        self.page.evaluate("window.replaced_document = true")
        self.browser.auto_dialog = False
        try:
            # Not waited for: the call is answered once the question is.
            self.browser.send(method, params, self.page.session)
            cdp.wait_until(asked, DEADLINE, "the question before leaving")
            self.page.call("Page.handleJavaScriptDialog", {"accept": False})
        finally:
            self.browser.auto_dialog = True
        self.assertTrue(self.page.evaluate("window.replaced_document === true"))

    def test_leaving_asks_while_the_picture_is_in_no_file(self):
        """Leaving or reloading while the picture is in no file on drive C:
        asks first (the browser's own question), and answered no the page
        stays as it was; at the start, after a SAVE and after a LOAD it does
        not ask."""
        screen = self.open_page()
        self.click(screen, swatch(3))  # a click: the page may ask from now on
        self.leave("Page.reload", {}, False)
        screen = work_screen()
        screen.pointer = None
        self.paint(screen, {(4, 7): 11})
        self.leave("Page.reload", {}, True)
        self.expect(screen, "stayed")
        self.command(screen, SAVE_ITEM, "pic")
        self.expect(screen, "saved")
        self.leave("Page.reload", {}, False)
        screen = work_screen()
        screen.pointer = None
        self.paint(screen, {(8, 8): 2})
        self.leave("Page.navigate", {"url": "about:blank"}, True)
        self.expect(screen, "stayed-again")
        self.command(screen, LOAD_ITEM, "pic")
        screen.picture({(4, 7): 11, (8, 8): 0})
        self.expect(screen, "loaded")
        self.leave("Page.navigate", {"url": self.site.url}, False)


class Server:
    """A folder served on 127.0.0.1 at a given port (0: a free one), so that
    a site can be stopped and served again under the same origin. A request
    for a file named in `dropped` has its connection closed unanswered, as a
    network that drops it. types adds to or changes the content types
    files are served with, by their endings."""

    def __init__(self, folder, port=0, types=None):
        self.dropped = set()
        dropped = self.dropped

        class Handler(cdp.Site.Handler):
            extensions_map = {**cdp.Site.Handler.extensions_map, **(types or {})}

            def do_GET(self):
                if self.path.split("?")[0].lstrip("/") in dropped:
                    self.close_connection = True
                    return
                super().do_GET()
        handler = functools.partial(Handler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), handler)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.port = self.server.server_address[1]
        self.url = "http://127.0.0.1:%d/" % self.port

    def close(self):
        if self.server is not None:
            self.server.shutdown()
            self.server.server_close()
            self.server = None


class HangingServer:
    """Accepts connections on 127.0.0.1 at a port and never answers them."""

    def __init__(self, port):
        self.socket = socket.create_server(("127.0.0.1", port))
        self.held = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.held.append(connection)

    def close(self):
        try:
            self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.socket.close()
        for connection in self.held:
            connection.close()


def require_tools():
    """Skips (exit status 77 for CTest) without a built site or a browser."""
    if not os.path.exists(os.path.join(SITE, "pixloom.wasm")):
        print("no site at %s: run make web" % SITE, file=sys.stderr)
        sys.exit(cdp.SKIP)
    if not os.access(cdp.CHROMIUM, os.X_OK):
        print("chromium is missing", file=sys.stderr)
        sys.exit(cdp.SKIP)


if __name__ == "__main__":
    require_tools()
    unittest.main()
