"""pixloom's command line: each case's exit status, the stream it writes to
and that stream's first line; the other stream stays empty.

Without a display, a command line that starts the editor gets as far as the
pointer-driver test and prints "Microsoft muis NOT found" with status 1: that
is how a case shows the editor would have started, with no window. Standard
error then holds only the one line that says why there is no display.
"""

import os
import subprocess
import tempfile
import unittest

PROGRAM = os.environ.get("PIXLOOM", os.path.join(os.path.dirname(__file__), "..", "..", "build", "pixloom"))
VERSION = os.environ.get("PIXLOOM_VERSION", "")
STARTS = (1, "out", "Microsoft muis NOT found")
# The Windows program under Wine (PIXWIN_WINE=1) has the same command line;
# its home is the profile folder, which its own test checks.
WINE = os.environ.get("PIXWIN_WINE") == "1"
NO_DISPLAY = ("pixloom: no display to open a window on (no desktop takes a window)\n" if WINE else
              "pixloom: no display to open a window on (DISPLAY is not set)\n")
USAGE = "Usage: pixloom [DIRECTORY]"


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)
        self.dir = os.path.join(self.work.name, "icons")
        os.mkdir(self.dir)
        os.mkdir(os.path.join(self.work.name, "-dash"))
        self.file = os.path.join(self.work.name, "plain")
        open(self.file, "w").close()
        self.env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env["SDL_VIDEODRIVER"] = "x11"

    def run_pixloom(self, args, env=None, stdout=subprocess.PIPE):
        result = subprocess.run([PROGRAM] + args, cwd=self.work.name, env=dict(self.env, **(env or {})),
                                stdout=stdout, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, timeout=20)
        return result.returncode, (result.stdout or b"").decode(), result.stderr.decode()

    def test_table(self):
        missing = os.path.join(self.work.name, "missing")
        cases = [
            ([], None, STARTS),
            (["icons"], None, STARTS),
            ([self.dir], None, STARTS),
            (["--home"], {"HOME": self.dir}, STARTS),
            (["--", "-dash"], None, STARTS),
            (["--help"], None, (0, "out", USAGE)),
            (["-h"], None, (0, "out", USAGE)),
            (["icons", "--help"], None, (0, "out", USAGE)),
            (["--version"], None, (0, "out", "pixloom " + VERSION)),
            (["--bogus"], None, (2, "err", "pixloom: unknown option '--bogus'")),
            (["-x", "icons"], None, (2, "err", "pixloom: unknown option '-x'")),
            (["--bogus", "--version"], None, (2, "err", "pixloom: unknown option '--bogus'")),
            (["icons", "icons"], None, (2, "err", "pixloom: one directory at most, not 'icons' as well")),
            (["--home", "icons"], {"HOME": self.dir}, (2, "err", "pixloom: --home and a directory cannot both be given")),
            ([missing], None, (2, "err", "pixloom: %s: No such file or directory" % missing)),
            (["plain"], None, (2, "err", "pixloom: plain: Not a directory")),
            ([""], None, (2, "err", "pixloom: : No such file or directory")),
            (["--home"], {"HOME": missing}, (2, "err", "pixloom: %s: No such file or directory" % missing)),
        ]
        if WINE:
            cases = [case for case in cases if case[1] is None]
        for args, env, (status, stream, first) in cases:
            with self.subTest(args=args, env=env):
                got, out, err = self.run_pixloom(args, env)
                written, other = (out, err) if stream == "out" else (err, out)
                quiet = NO_DISPLAY if (status, stream, first) == STARTS else ""
                self.assertEqual((got, written.split("\n")[0], other), (status, first, quiet), (out, err))
                if status == 2 and any(w in first for w in ("unknown option", "at most", "both")):
                    # A usage error shows the usage after the problem.
                    self.assertIn("\n" + USAGE + "\n", err)

    def test_version_is_the_build_version(self):
        self.assertRegex(VERSION, r"^\d+\.\d+\.\d+$")

    def test_an_answer_that_cannot_be_written_fails(self):
        """--help or --version into a full device or a closed output: one line
        on standard error naming the error, status 1."""
        cases = [("full", "No space left on device"), ("closed", "Bad file descriptor")]
        for option in ("--help", "--version"):
            for output, reason in cases:
                with self.subTest(option=option, output=output):
                    if output == "full":
                        with open("/dev/full", "wb") as full:
                            status, _, err = self.run_pixloom([option], stdout=full)
                    else:
                        result = subprocess.run(["sh", "-c", 'exec "$0" "$@" >&-', PROGRAM, option],
                                                env=self.env, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                                timeout=20)
                        status, err = result.returncode, result.stderr.decode()
                    self.assertEqual((status, err), (1, "pixloom: write error: %s\n" % reason))


if __name__ == "__main__":
    unittest.main()
