"""make install into a temporary DESTDIR puts every file where it belongs, in
a form the desktop's tools accept, and make uninstall takes exactly those
files (and the directories made for them) away again.

The programs are built once more in a build tree inside the temporary
directory, as a user's own make install would build them.
"""

import os
import re
import struct
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("PIXLOOM_SOURCE", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
VERSION = os.environ["PIXLOOM_VERSION"]
APP_ID = os.environ["PIXLOOM_APP_ID"]
SIZES = (16, 32, 48, 64, 128, 256)
EXPECTED = {
    "usr/bin/pixloom",
    "usr/bin/pixloom-convert",
    "usr/share/man/man1/pixloom.1",
    "usr/share/man/man1/pixloom-convert.1",
    "usr/share/applications/pixloom.desktop",
    "usr/share/metainfo/%s.metainfo.xml" % APP_ID,
    "usr/share/doc/pixloom/README.md",
    "usr/share/doc/pixloom/LICENSE",
    "usr/share/doc/pixloom/docs/screenshot.png",
    "usr/share/doc/pixloom/docs/sample-icon.png",
} | {"usr/share/icons/hicolor/%dx%d/apps/pixloom.png" % (s, s) for s in SIZES}


def tree(root):
    """Every file and directory under root, as relative paths."""
    found = set()
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            found.add(os.path.relpath(os.path.join(base, name), root))
    return found


def png_header(path):
    with open(path, "rb") as f:
        data = f.read(33)
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", path
    width, height, depth, colour_type = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour_type


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, timeout=kw.pop("timeout", 60), **kw)


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="pixloom-install-")
        cls.build = os.path.join(cls.work.name, "build")

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def make(self, target, destdir):
        result = run(["make", "-C", SOURCE, target, "BUILD_DIR=" + self.build, "PREFIX=/usr", "DESTDIR=" + destdir,
                      "JOBS=2"], timeout=550)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def valid_metainfo(self, path):
        """The metainfo's text, once appstreamcli has found nothing to say of it."""
        result = run(["appstreamcli", "validate", "--no-net", "--pedantic", path])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertNotRegex(result.stdout, r"(?m)^[EWIP]:", result.stdout)
        with open(path) as f:
            return f.read()

    def test_install_then_uninstall(self):
        root = os.path.join(self.work.name, "root")
        os.mkdir(root)
        self.make("install", root)
        files = {p for p in tree(root) if not os.path.isdir(os.path.join(root, p))}
        self.assertEqual(files, EXPECTED)
        usr = os.path.join(root, "usr")

        for program in ("pixloom", "pixloom-convert"):
            path = os.path.join(usr, "bin", program)
            self.assertTrue(os.access(path, os.X_OK), path)
            self.assertEqual(run([path, "--version"]).stdout, "%s %s\n" % (program, VERSION))

        desktop = os.path.join(usr, "share", "applications", "pixloom.desktop")
        result = run(["desktop-file-validate", desktop])
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))
        with open(desktop) as f:
            entry = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
        self.assertEqual(entry["Exec"], "pixloom --home")  # drive C: is the home directory
        self.assertEqual(entry["Icon"], "pixloom")
        self.assertEqual(entry["StartupWMClass"], "pixloom")  # the window's class, so docks match it
        self.assertIn("Graphics;2DGraphics;", entry["Categories"])

        # With no addresses given, the metainfo names none; given, it names
        # them (the build tree's copy, made again by configuring).
        metainfo = os.path.join(usr, "share", "metainfo", APP_ID + ".metainfo.xml")
        text = self.valid_metainfo(metainfo)
        self.assertIn('<launchable type="desktop-id">pixloom.desktop</launchable>', text)
        self.assertIn('<release version="%s"' % VERSION, text)
        self.assertNotIn("<url", text)
        self.assertNotIn("<screenshot", text)
        result = run(["cmake", "-S", SOURCE, "-B", self.build, "-DPIXLOOM_HOMEPAGE=https://pixloom.example/?a&b",
                      "-DPIXLOOM_SCREENSHOT_URL=https://pixloom.example/work-screen.png"])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        text = self.valid_metainfo(os.path.join(self.build, "data", APP_ID + ".metainfo.xml"))
        self.assertIn('<url type="homepage">https://pixloom.example/?a&amp;b</url>', text)
        self.assertRegex(text, r"<image[^>]*>https://pixloom.example/work-screen.png</image>")

        # mandoc finds the pages that one cross-references in the directory
        # it runs in. It looks in the system's manuals first, whatever it is
        # told: a Pixloom installed on the machine, there but not yet in its
        # manual database, is the machine's business, not the pages'.
        man1 = os.path.join(usr, "share", "man", "man1")
        result = run(["mandoc", "-Tlint", "pixloom.1", "pixloom-convert.1"], cwd=man1)
        said = re.sub(r"(?m)^mandoc: outdated mandoc\.db lacks pixloom(-convert)?\(1\) entry, run makewhatis \S+\n",
                      "", result.stdout + result.stderr)
        self.assertEqual((result.returncode, said), (0, ""))
        result = run(["mandoc", "-Tascii", "pixloom.1"], cwd=man1)
        self.assertIn("--home", re.sub(".\b", "", result.stdout))

        for size in SIZES:
            path = os.path.join(usr, "share", "icons", "hicolor", "%dx%d" % (size, size), "apps", "pixloom.png")
            self.assertEqual(png_header(path), (size, size, 8, 6), path)

        # The Debian package carries the same version.
        with open(os.path.join(SOURCE, "debian", "changelog")) as f:
            self.assertRegex(f.readline(), r"^pixloom \(%s-\d+\) " % re.escape(VERSION))

        self.make("uninstall", root)
        self.assertEqual(tree(root), set())

    def test_uninstall_keeps_what_was_there_before(self):
        root = os.path.join(self.work.name, "shared-root")
        os.makedirs(os.path.join(root, "usr", "bin"))
        with open(os.path.join(root, "usr", "bin", "other"), "w") as f:
            f.write("not pixloom's")
        self.make("install", root)
        self.assertTrue(EXPECTED <= tree(root))
        self.make("uninstall", root)
        self.assertEqual(tree(root), {"usr", "usr/bin", "usr/bin/other"})


if __name__ == "__main__":
    unittest.main()
