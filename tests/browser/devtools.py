"""Headless chromium driven through its DevTools protocol over a pipe.

chromium --remote-debugging-pipe reads commands on fd 3 and writes replies and
events on fd 4, each a JSON text ended by a NUL byte, so no websocket library
is needed. One Browser, one Page per tab (a flat session of its own).

    with Browser(find_chromium(), profile_dir) as b:
        page = b.new_page(phone=True)
        page.navigate("http://127.0.0.1:8080/spielen/")
        wait_until(lambda: page.evaluate("document.readyState") == "complete", 30, "the page")
        page.tap(400, 200)
        png = page.screenshot()
"""
import base64
import fcntl
import json
import os
import shutil
import struct
import subprocess
import threading
import time
import zlib

# A phone held sideways: 844 x 390 CSS pixels at three device pixels each.
PHONE = {"width": 844, "height": 390, "deviceScaleFactor": 3, "mobile": True}


def find_chromium():
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class DevToolsError(Exception):
    pass


def wait_until(condition, seconds, what):
    """Polls `condition` until it is true; raises DevToolsError naming `what` after `seconds`."""
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise DevToolsError("timed out after %g s waiting for %s" % (seconds, what))
        time.sleep(0.05)


class Browser:
    def __init__(self, binary, profile, extra_args=()):
        to_browser = os.pipe()
        from_browser = os.pipe()
        # Above 4, so placing them at 3 and 4 in the child overwrites none of them.
        theirs_in = fcntl.fcntl(to_browser[0], fcntl.F_DUPFD_CLOEXEC, 10)
        theirs_out = fcntl.fcntl(from_browser[1], fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(to_browser[0])
        os.close(from_browser[1])
        self._write_fd = to_browser[1]
        self._read_fd = from_browser[0]

        def place_pipes():
            os.dup2(theirs_in, 3)
            os.dup2(theirs_out, 4)

        args = [binary, "--headless=new", "--remote-debugging-pipe", "--user-data-dir=" + str(profile),
                "--no-first-run", "--no-default-browser-check", "--hide-scrollbars", "--mute-audio",
                "--enable-unsafe-swiftshader", "--use-angle=swiftshader", "--ignore-gpu-blocklist",
                "--autoplay-policy=no-user-gesture-required", "--disable-background-timer-throttling",
                "--disable-renderer-backgrounding", "--disable-backgrounding-occluded-windows"]
        # Chromium's sandbox refuses to start as root; everywhere else it stays on.
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args += list(extra_args) + ["about:blank"]
        self.stderr_path = str(profile) + ".stderr"
        with open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                            close_fds=False, preexec_fn=place_pipes)
        os.close(theirs_in)
        os.close(theirs_out)
        self._next_id = 0
        self._lock = threading.Condition()
        self._replies = {}
        self._listeners = []  # functions called with every event (method, params, sessionId)
        self._closed = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _read(self):
        buffer = b""
        while True:
            try:
                chunk = os.read(self._read_fd, 1 << 20)
            except OSError:
                chunk = b""
            if not chunk:
                break
            buffer += chunk
            while b"\0" in buffer:
                text, buffer = buffer.split(b"\0", 1)
                message = json.loads(text)
                if "id" in message:
                    with self._lock:
                        self._replies[message["id"]] = message
                        self._lock.notify_all()
                else:
                    for listener in list(self._listeners):
                        listener(message.get("method"), message.get("params", {}), message.get("sessionId"))
        with self._lock:
            self._closed = True
            self._lock.notify_all()

    def send(self, method, params=None, session=None, timeout=60):
        ident = self.post(method, params, session)
        end = time.monotonic() + timeout
        with self._lock:
            while ident not in self._replies:
                if self._closed:
                    raise DevToolsError("chromium ended while waiting for " + method)
                left = end - time.monotonic()
                if left <= 0:
                    raise DevToolsError("no reply to %s within %g s" % (method, timeout))
                self._lock.wait(left)
            reply = self._replies.pop(ident)
        if "error" in reply:
            raise DevToolsError("%s: %s" % (method, reply["error"].get("message")))
        return reply.get("result", {})

    def post(self, method, params=None, session=None):
        """Sends without waiting for the reply (for answers given from an event listener); its id."""
        with self._lock:
            self._next_id += 1
            ident = self._next_id
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        os.write(self._write_fd, json.dumps(message).encode() + b"\0")
        return ident

    def new_page(self, phone=True):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, session, target, phone)

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("Browser.close", timeout=10)
            except DevToolsError:
                pass
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for fd in (self._write_fd, self._read_fd):
            try:
                os.close(fd)
            except OSError:
                pass


class Page:
    def __init__(self, browser, session, target, phone):
        self.browser = browser
        self.session = session
        self.target = target
        self.console = []   # (kind, text): "log", "warning", "error", "exception", ...
        self.requests = {}  # requestId -> {"url", "status", "encodedBytes", "mimeType"}
        self.expected_errors = []  # texts of errors a test brings about on purpose (e.g. blocked loads)
        self.failing = []  # URL parts whose writes (not GET) fail as if offline: fail_writes()
        browser._listeners.append(self._event)
        for domain in ("Page", "Runtime", "Log", "Network"):
            self.send(domain + ".enable")
        if phone:
            self.send("Emulation.setDeviceMetricsOverride", PHONE)
            self.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})

    def send(self, method, params=None, timeout=60):
        return self.browser.send(method, params, self.session, timeout)

    def _event(self, method, params, session):
        if session != self.session:
            return
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append((params.get("type"), text))
        elif method == "Runtime.exceptionThrown":
            d = params.get("exceptionDetails", {})
            self.console.append(("exception", d.get("exception", {}).get("description") or d.get("text", "")))
        elif method == "Log.entryAdded":
            e = params.get("entry", {})
            self.console.append((e.get("level"), "%s %s" % (e.get("text", ""), e.get("url", ""))))
        elif method == "Network.responseReceived":
            r = params["response"]
            self.requests.setdefault(params["requestId"], {}).update(
                {"url": r["url"], "status": r["status"], "mimeType": r.get("mimeType"),
                 "headers": {k.lower(): v for k, v in r.get("headers", {}).items()}})
        elif method == "Fetch.requestPaused":
            # Held-back writes fail as without a connection; everything else goes through.
            request = params["request"]
            if request["method"] != "GET" and any(u in request["url"] for u in self.failing):
                self.browser.post("Fetch.failRequest", {"requestId": params["requestId"],
                                                        "errorReason": "InternetDisconnected"}, self.session)
            else:
                self.browser.post("Fetch.continueRequest", {"requestId": params["requestId"]}, self.session)
        elif method == "Network.loadingFinished":
            self.requests.setdefault(params["requestId"], {})["encodedBytes"] = params.get("encodedDataLength", 0)

    # -- reading the page
    def errors(self):
        """Console errors, uncaught exceptions and refused loads so far."""
        return [(k, t) for k, t in self.console
                if k in ("error", "exception", "assert") and not any(e in t for e in self.expected_errors)]

    def evaluate(self, expression, timeout=60):
        r = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True, "returnByValue": True},
                      timeout)
        if "exceptionDetails" in r:
            raise DevToolsError("page script failed: %s" % r["exceptionDetails"].get("text"))
        return r.get("result", {}).get("value")

    def navigate(self, url):
        self.send("Page.navigate", {"url": url})

    def reload(self):
        self.send("Page.reload", {"ignoreCache": False})

    def screenshot(self, scale=None):
        """A PNG of the viewport; `scale` shrinks it (quick to read back for colour counts)."""
        params = {"format": "png"}
        if scale:
            params["clip"] = {"x": 0, "y": 0, "width": PHONE["width"], "height": PHONE["height"], "scale": scale}
        return base64.b64decode(self.send("Page.captureScreenshot", params)["data"])

    # -- touch, in CSS pixels of the viewport
    def _touch(self, kind, points):
        self.send("Input.dispatchTouchEvent",
                  {"type": kind, "touchPoints": [{"x": x, "y": y, "id": 1} for x, y in points]})

    def tap(self, x, y, hold=0.08):
        self._touch("touchStart", [(x, y)])
        time.sleep(hold)  # a finger rests a moment; the game sees the touch in a frame
        self._touch("touchEnd", [])

    def drag(self, start, end, steps=12, step_seconds=0.025):
        self._touch("touchStart", [start])
        for i in range(1, steps + 1):
            f = i / steps
            self._touch("touchMove", [(start[0] + (end[0] - start[0]) * f, start[1] + (end[1] - start[1]) * f)])
            time.sleep(step_seconds)
        self._touch("touchEnd", [])

    def fail_writes(self, url_parts):
        """From now on, requests other than GET to URLs containing one of `url_parts` fail
        as without a connection (empty: none); reads still go through."""
        self.failing = list(url_parts)
        if self.failing:
            self.send("Fetch.enable", {"patterns": [{"urlPattern": "*" + u + "*"} for u in self.failing]})
        else:
            self.send("Fetch.disable")

    def type_text(self, text):
        self.send("Input.insertText", {"text": text})


# -- pictures
def png_pixels(png):
    """(width, height, rows of RGB(A) bytes) of an 8-bit RGB or RGBA PNG, as chromium writes them."""
    if png[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width, height, channels = 8, b"", 0, 0, 0
    while pos < len(png):
        length, kind = struct.unpack(">I4s", png[pos:pos + 8])
        data = png[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", data[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError("PNG kind %d/%d not read here" % (depth, colour))
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += data
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, channels, rows


def colour_count(png, step=7):
    """Distinct colours on a grid of every step-th pixel (a blank or one-colour picture has few)."""
    width, height, channels, rows = png_pixels(png)
    seen = set()
    for y in range(0, height, step):
        row = rows[y]
        for x in range(0, width, step):
            seen.add(row[x * channels:x * channels + 3])
    return len(seen)


def changed_share(png_a, png_b, step=3):
    """The share of grid pixels that differ between two pictures of the same size (0 to 1)."""
    wa, ha, ca, ra = png_pixels(png_a)
    wb, hb, cb, rb = png_pixels(png_b)
    if (wa, ha) != (wb, hb):
        return 1.0
    changed = total = 0
    for y in range(0, ha, step):
        for x in range(0, wa, step):
            total += 1
            a, b = ra[y][x * ca:x * ca + 3], rb[y][x * cb:x * cb + 3]
            changed += sum(abs(p - q) for p, q in zip(a, b)) > 24
    return changed / max(1, total)
