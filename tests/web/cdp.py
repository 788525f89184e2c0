"""Headless Chromium driven over the DevTools protocol, for the page's tests
and measurements: a browser with its own profile folder, one page in it,
real input events, screenshots in device pixels, and the site served on
127.0.0.1 at a free port.

The protocol runs over a WebSocket (python3-websocket); screenshots are
read with Pillow (python3-pil).
"""

import base64
import functools
import http.server
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

import PIL.Image
import websocket

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
from pixwin import WaitTimeout, wait_until  # noqa: E402  (the window tests' deadlines)

CHROMIUM = os.environ.get("PIXLOOM_CHROMIUM", "/usr/bin/chromium")
SKIP = 77


class Site:
    """A folder served on 127.0.0.1 at a free port, in a thread."""

    class Handler(http.server.SimpleHTTPRequestHandler):
        extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                          ".wasm": "application/wasm", ".js": "text/javascript"}

        def log_message(self, *args):
            pass

    def __init__(self, directory):
        handler = functools.partial(Site.Handler, directory=directory)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class DevTools:
    """The browser's DevTools connection: whole text messages out and in."""

    def __init__(self, url):
        # Chromium refuses a DevTools client that names an origin.
        self.socket = websocket.create_connection(url, timeout=30, suppress_origin=True,
                                                  skip_utf8_validation=True)

    def send(self, text):
        self.socket.send(text)

    def receive(self, timeout):
        """One whole text message, or None when none came within timeout.
        A message cut off by the timeout is kept and finished by the next call."""
        self.socket.settimeout(max(timeout, 0.001))
        try:
            opcode, data = self.socket.recv_data()
        except websocket.WebSocketTimeoutException:
            return None
        except websocket.WebSocketConnectionClosedException as e:
            raise ConnectionError("the browser closed the DevTools connection") from e
        if opcode == websocket.ABNF.OPCODE_CLOSE:
            raise ConnectionError("the browser closed the DevTools connection")
        return data.decode()

    def close(self):
        try:
            self.socket.close()
        except (OSError, websocket.WebSocketException):
            pass


class Browser:
    """Headless Chromium with a profile folder of its own (kept when given,
    so that a second browser on it is a restart)."""

    def __init__(self, profile=None, extra_args=()):
        if not os.access(CHROMIUM, os.X_OK):
            raise FileNotFoundError(CHROMIUM)
        self.own_profile = profile is None
        self.profile = profile or tempfile.mkdtemp(prefix="pixloom-chromium-")
        args = [CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                "--no-default-browser-check", "--disable-background-networking", "--disable-extensions",
                "--disable-component-update", "--disable-sync", "--mute-audio", "--hide-scrollbars",
                "--remote-debugging-port=0", "--user-data-dir=" + self.profile,
                # A desktop's mouse: headless, the browser has no pointer at
                # all ((pointer: none)). Touch emulation makes it a phone's.
                "--blink-settings=primaryPointerType=4,availablePointerTypes=4,primaryHoverType=2,"
                "availableHoverTypes=2", *extra_args, "about:blank"]
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, start_new_session=True)
        url = None
        deadline = time.monotonic() + 30
        while url is None:
            line = self.process.stderr.readline().decode(errors="replace")
            if not line and self.process.poll() is not None:
                raise RuntimeError("chromium ended before it listened for DevTools")
            match = re.search(r"DevTools listening on (ws://\S+)", line)
            if match:
                url = match.group(1)
            elif time.monotonic() > deadline:
                raise WaitTimeout("chromium did not listen for DevTools")
        # Keep reading its chatter so that it never blocks on a full pipe.
        threading.Thread(target=self._drain, daemon=True).start()
        self.socket = DevTools(url)
        self.next_id = 0
        self.events = []
        self.auto_dialog = True
        self.dialogs = []

    def _drain(self):
        for _ in iter(self.process.stderr.readline, b""):
            pass

    def _handle_event(self, message):
        if message.get("method") == "Page.javascriptDialogOpening" and self.auto_dialog:
            self.dialogs.append(message["params"]["message"])
            self.send("Page.handleJavaScriptDialog", {"accept": True}, message.get("sessionId"))
        self.events.append(message)

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session is not None:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        return self.next_id

    def call(self, method, params=None, session=None, timeout=30):
        wanted = self.send(method, params, session)
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise WaitTimeout("no answer to %s within %d s" % (method, timeout))
            text = self.socket.receive(left)
            if text is None:
                continue
            message = json.loads(text)
            if message.get("id") == wanted:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            if "method" in message:
                self._handle_event(message)

    def pump(self, timeout=0.0):
        """Takes in the events that have arrived, waiting up to timeout."""
        text = self.socket.receive(timeout)
        while text is not None:
            message = json.loads(text)
            if "method" in message:
                self._handle_event(message)
            text = self.socket.receive(0.001)

    def new_page(self, width=800, height=600, ratio=1):
        target = self.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, target, session, width, height, ratio)

    def close(self):
        if self.process.returncode is not None:
            return
        try:
            self.call("Browser.close", timeout=5)
        except (WaitTimeout, RuntimeError, ConnectionError, OSError):
            pass
        self.socket.close()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, 9)
            self.process.wait()
        self.process.stderr.close()
        if self.own_profile:
            shutil.rmtree(self.profile, True)

    def pids(self):
        """The browser's processes: its own and every descendant's."""
        children = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                children.setdefault(int(fields[1]), []).append(int(entry))
            except OSError:
                continue
        found, todo = [], [self.process.pid]
        while todo:
            pid = todo.pop()
            found.append(pid)
            todo.extend(children.get(pid, []))
        return found


class Page:
    def __init__(self, browser, target, session, width, height, ratio):
        self.browser = browser
        self.target = target
        self.session = session
        self.call("Page.enable")
        self.call("Runtime.enable")
        self.resize(width, height, ratio)

    def call(self, method, params=None, timeout=30):
        return self.browser.call(method, params, self.session, timeout)

    def resize(self, width, height, ratio=1):
        self.width, self.height, self.ratio = width, height, ratio
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": ratio, "mobile": False})

    def evaluate(self, expression, timeout=30):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def navigate(self, url):
        self.call("Page.navigate", {"url": url})

    def reload(self):
        self.call("Page.reload", {"ignoreCache": False})

    def errors(self):
        """Uncaught exceptions and console errors the page reported."""
        self.browser.pump()
        found = []
        for event in self.browser.events:
            if event.get("sessionId") != self.session:
                continue
            if event["method"] == "Runtime.exceptionThrown":
                found.append(event["params"]["exceptionDetails"].get("exception", {}).get("description", "?"))
        return found

    def screenshot(self):
        data = self.call("Page.captureScreenshot", {"format": "png"})["data"]
        return decode_png(base64.b64decode(data))

    def mouse(self, kind, x, y, button="none", buttons=0):
        self.call("Input.dispatchMouseEvent", {"type": kind, "x": x, "y": y, "button": button,
                                               "buttons": buttons, "clickCount": 1 if kind != "mouseMoved" else 0})

    def touch(self, kind, points):
        self.call("Input.dispatchTouchEvent",
                  {"type": kind, "touchPoints": [{"x": x, "y": y} for x, y in points]})

    def key(self, key, code, text="", vk=0, modifiers=0):
        down = {"type": "keyDown" if text else "rawKeyDown", "key": key, "code": code,
                "windowsVirtualKeyCode": vk, "modifiers": modifiers}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", down)
        self.call("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": code,
                                             "windowsVirtualKeyCode": vk, "modifiers": modifiers})

    def set_files(self, selector, paths):
        root = self.call("DOM.getDocument")["root"]["nodeId"]
        node = self.call("DOM.querySelector", {"nodeId": root, "selector": selector})["nodeId"]
        self.call("DOM.setFileInputFiles", {"nodeId": node, "files": paths})


class Image:
    """RGB pixels, row by row."""

    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def row(self, y, x0=0, x1=None):
        x1 = self.width if x1 is None else x1
        start = (y * self.width) * 3
        return self.rgb[start + x0 * 3:start + x1 * 3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])


def decode_png(data):
    """A PNG as an Image of its RGB pixels."""
    with PIL.Image.open(io.BytesIO(data)) as png:
        rgb = png.convert("RGB")
        return Image(rgb.width, rgb.height, rgb.tobytes())
