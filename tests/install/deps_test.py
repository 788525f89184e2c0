"""What a make target asks of the system before it builds: the Debian
packages it needs, installed (as root) or named in one command (as a user)
as its first step, and a configure step that warns of nothing.

The package database and the user are stand-ins (dpkg-query, id and apt-get
on PATH), so the script's answers are seen for a system that has none of
the packages, whoever runs the test.

Run:  python3 deps_test.py   (PIXLOOM_SOURCE: the source tree)
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.environ.get("PIXLOOM_SOURCE", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SCRIPT = os.path.join(SOURCE, "tools", "install-deps.sh")
# The package sets each target uses, no more and no fewer: the programs'
# build (build), the tests' libraries (testlibs), the window tests on X11 and
# Wayland (window), the install check (install), the page's build (web) and
# tests (page), the cross-build (windows) and its tests under Wine (wine),
# clang-format and clang-tidy (style).
USES = {
    "run": {"build"},
    "install": {"build"},
    "build": {"build", "testlibs"},
    "test": {"build", "testlibs", "window", "install", "page", "web"},
    "deps": {"build", "testlibs", "window", "install", "page", "web"},
    "check-sanitize": {"build", "testlibs", "window"},
    "check-fuzz": {"build", "fuzz"},
    "deb": {"build", "deb"},
    "web": {"build", "web"},
    "web-run": {"build", "web"},
    "web-bench": {"build", "testlibs", "web", "page"},
    "windows": {"build", "windows"},
    "check-windows": {"build", "testlibs", "windows", "wine"},
    "check-style": {"build", "testlibs", "style"},
    "format": {"style"},
}


def dry_run(target, build_dir):
    """The commands make would run for a target, one a line."""
    result = subprocess.run(["make", "-n", "--no-print-directory", target, "BUILD_DIR=" + build_dir,
                             "WEB_DIR=" + build_dir + "-web", "WIN_DIR=" + build_dir + "-win"],
                            cwd=SOURCE, capture_output=True, text=True, check=True)
    return [line for line in result.stdout.splitlines() if line.strip()]


def install_sets(line):
    """The package sets of an install-deps.sh command line, or None."""
    if "tools/install-deps.sh" not in line:
        return None
    words = shlex.split(line)
    for i, word in enumerate(words):
        if word.endswith("tools/install-deps.sh"):
            return set(words[i + 1:])
    return None


class Stand:
    """A PATH whose dpkg-query knows no package, whose id says uid, and whose
    apt-get prints a progress line of its own and notes its arguments."""

    def __init__(self, uid):
        self.folder = tempfile.mkdtemp(prefix="pixloom-deps-")
        self.calls = os.path.join(self.folder, "apt-calls")
        self.write("dpkg-query", "exit 1")
        self.write("id", 'if [ "$1" = -u ]; then echo %d; else exec /usr/bin/id "$@"; fi' % uid)
        self.write("apt-get", 'echo "$*" >> "%s"\necho "Setting up a-package (1.0) ..."' % self.calls)

    def write(self, name, body):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)

    def run(self, *sets):
        env = dict(os.environ, PATH=self.folder + ":" + os.environ["PATH"])
        return subprocess.run(["sh", SCRIPT] + list(sets), capture_output=True, text=True, env=env)

    def apt_calls(self):
        if not os.path.exists(self.calls):
            return []
        with open(self.calls) as f:
            return f.read().splitlines()


def packages_of(*sets):
    """The packages the script names for the sets, from its own lists."""
    with open(SCRIPT) as f:
        text = f.read()
    names = []
    for name in sets:
        match = re.search(r'^%s_packages="([^"]*)"' % name, text, re.M)
        names += [p for p in match.group(1).split() if p not in names]
    return names


class Dependencies(unittest.TestCase):
    def test_first_step_installs_everything(self):
        """For every target the first command make runs installs the package
        sets it uses, and only those; no later command asks for a set the
        first did not, so a user is told everything at once, before anything
        builds."""
        with tempfile.TemporaryDirectory() as build:
            for target, uses in USES.items():
                with self.subTest(target=target):
                    lines = dry_run(target, os.path.join(build, "b"))
                    first = install_sets(lines[0])
                    self.assertEqual(first, uses, "make %s starts with %r" % (target, lines[0]))
                    for line in lines[1:]:
                        later = install_sets(line)
                        if later is not None:
                            self.assertLessEqual(later, first, "make %s asks again later: %s" % (target, line))

    def test_a_user_is_given_one_command(self):
        """As a user, for a system missing everything: one command that
        installs every package of every set asked for, without the
        recommended extras (as root installs), and a failure, with nothing
        run."""
        stand = Stand(uid=1000)
        sets = ["build", "testlibs", "window", "install", "page", "web"]
        result = stand.run(*sets)
        self.assertEqual(result.returncode, 1)
        commands = [line for line in result.stderr.splitlines() if "apt-get" in line]
        self.assertEqual(len(commands), 1, result.stderr)
        words = commands[0].split("sudo ", 1)[1].split()
        self.assertEqual(words[:4], ["apt-get", "install", "-y", "--no-install-recommends"])
        self.assertEqual(words[4:], packages_of(*sets))
        self.assertEqual(stand.apt_calls(), [])

    def test_root_installs_with_apt_showing(self):
        """As root: it says what it installs, and apt's own lines show while
        it works, without the recommended extras."""
        stand = Stand(uid=0)
        result = stand.run("build")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Installing the Debian packages Pixloom needs: " + " ".join(packages_of("build")), result.stdout)
        self.assertIn("Setting up a-package (1.0) ...", result.stdout)
        installs = [call for call in stand.apt_calls() if call.startswith("install") and "--simulate" not in call]
        self.assertEqual(installs, ["install -y --no-install-recommends " + " ".join(packages_of("build"))])

    def test_configure_warns_of_nothing(self):
        """The configure steps of `make run` (the programs alone) and `make
        build` (the tests too), in a fresh folder: not one warning."""
        for target in ("run", "build"):
            with self.subTest(target=target), tempfile.TemporaryDirectory() as build:
                commands = [line for line in dry_run(target, os.path.join(build, "b"))
                            if line.startswith("cmake -S")]
                self.assertTrue(commands)
                for command in commands:
                    result = subprocess.run(command.replace(">/dev/null", ""), shell=True, cwd=SOURCE,
                                            capture_output=True, text=True)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, "", command)


if __name__ == "__main__":
    unittest.main()
