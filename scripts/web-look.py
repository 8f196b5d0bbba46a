#!/usr/bin/env python3
"""Opens the browser build in headless chromium and looks at it.

  scripts/web-look.py [--site build-web/site] [--params "scene=MapScene"]
                      [--wait "First frame presented"] [--shot out.png] [--seconds 2]
                      [--tap X,Y] [--eval JS] [--no-storage] [--api HOST:PORT]

Serves the site folder on 127.0.0.1 (with the cross-origin isolation headers
the threads need), opens the page through the DevTools protocol, waits until a
log line containing --wait appears (deadline --timeout), then --seconds more
while frames run, taps, evaluates, and writes a screenshot. Prints the page's
log at the end. Exit code 1 when the line never came.
"""
import argparse
import http.server
import json
import os
import shutil
import socketserver
import subprocess
import sys
import tempfile
import threading
import time
import base64


class Handler(http.server.SimpleHTTPRequestHandler):
    config = None
    api = None  # "127.0.0.1:PORT" of a score server: /api/ is passed on to it (same origin)
    api_down = False  # set by a test: the server is "gone", /api/ answers nothing

    def proxy(self):
        if Handler.api_down:
            self.close_connection = True
            self.connection.shutdown(2)
            return
        import http.client
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else None
        conn = http.client.HTTPConnection(Handler.api, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
        conn.request(self.command, self.path, body=body, headers=headers)
        reply = conn.getresponse()
        data = reply.read()
        self.send_response(reply.status)
        for k, v in reply.getheaders():
            if k.lower() not in ("transfer-encoding", "connection", "content-length"):
                self.send_header(k, v)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        if Handler.api and self.path.startswith("/api/"):
            return self.proxy()
        self.send_error(405)

    def do_HEAD(self):
        if Handler.api and self.path.startswith("/api/"):
            return self.proxy()
        super().do_HEAD()

    isolated = True  # --no-isolation: a server that leaves the headers out

    def end_headers(self):
        if Handler.isolated:
            self.send_header("Cross-Origin-Opener-Policy", "same-origin")
            self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

    def do_GET(self):
        if Handler.api and self.path.startswith("/api/"):
            return self.proxy()
        if self.path.split("?")[0].endswith("/config.json") and Handler.config is not None:
            body = json.dumps(Handler.config).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        super().do_GET()

    def log_message(self, *args):
        pass


class Pipe:
    """The DevTools protocol over --remote-debugging-pipe (fds 3 and 4)."""

    def __init__(self, proc, to_browser, from_browser):
        self.proc, self.w, self.r = proc, to_browser, from_browser
        self.next_id = 1
        self.buffer = b""
        self.events = []

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError("no answer from the browser")
            chunk = os.read(self.r, 1 << 16)
            if not chunk:
                raise EOFError("the browser closed the pipe")
            self.buffer += chunk
        raw, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(raw)

    def call(self, method, params=None, session=None, timeout=30):
        msg_id = self.next_id
        self.next_id += 1
        msg = {"id": msg_id, "method": method, "params": params or {}}
        if session:
            msg["sessionId"] = session
        os.write(self.w, json.dumps(msg).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            m = self._read_message(deadline)
            if m.get("id") == msg_id:
                if "error" in m:
                    raise RuntimeError(f"{method}: {m['error']}")
                return m.get("result", {})
            self.events.append(m)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser()
    ap.add_argument("--site", default=os.path.join(root, "build-web", "site"))
    ap.add_argument("--params", default="")
    ap.add_argument("--wait", default="First frame presented")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--seconds", type=float, default=1.0)
    ap.add_argument("--shot", default="")
    ap.add_argument("--size", default="1280x720")
    ap.add_argument("--do", action="append", default=[],
                    help="after the wait, in order: tap:X,Y (CSS pixels) | press:X,Y,SECONDS | type:TEXT (as a phone's keyboard) "
                         "| turn:WxH@RATIO | wait:SECONDS | until:LOG-TEXT")
    ap.add_argument("--eval", action="append", default=[])
    ap.add_argument("--expect", action="append", default=[], help="JS that must come out true, else exit 1")
    ap.add_argument("--api", default="", help="HOST:PORT of a score server, reached through the page's own /api/")
    ap.add_argument("--api-down-after", type=float, default=-1,
                    help="seconds after the wait: from then on /api/ answers nothing")
    ap.add_argument("--no-storage", action="store_true", help="a page without IndexedDB")
    ap.add_argument("--no-isolation", action="store_true", help="serve without the cross-origin isolation headers")
    ap.add_argument("--phone", default="", help="WxH@RATIO: a touch device of that size, e.g. 400x800@2")
    ap.add_argument("--profile", default="", help="keep the browser profile here (IndexedDB across runs)")
    ap.add_argument("--port", type=int, default=0,
                    help="serve on this port (0: any); IndexedDB is per origin, so runs sharing a profile share a port")
    ap.add_argument("--reload-wait", default="", help="after the rest: reload and wait for this line")
    args = ap.parse_args()

    Handler.isolated = not args.no_isolation
    os.chdir(args.site)
    socketserver.ThreadingTCPServer.allow_reuse_address = True
    server = socketserver.ThreadingTCPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    if args.api:
        Handler.api = args.api
        Handler.config = {"serverUrl": f"http://127.0.0.1:{port}/api/v2/",
                          "apiToken": os.environ.get("WOMPEL_API_TOKEN", "")}
    url = f"http://127.0.0.1:{port}/index.html" + (f"?{args.params}" if args.params else "")

    profile = args.profile or tempfile.mkdtemp(prefix="wompel-chromium-")
    w, h = args.size.split("x")
    to_r, to_w = os.pipe()
    from_r, from_w = os.pipe()
    # The browser reads commands on fd 3 and answers on fd 4.
    # Moved out of the way first, so neither lands on the other's number.
    high_r, high_w = os.dup(to_r) + 100, os.dup(from_w) + 100
    os.dup2(to_r, high_r)
    os.dup2(from_w, high_w)

    def child_fds():
        os.dup2(high_r, 3)
        os.dup2(high_w, 4)
    proc = subprocess.Popen(
        ["chromium", "--headless=new", "--no-sandbox", "--enable-unsafe-swiftshader", "--use-angle=swiftshader",
         "--remote-debugging-pipe", f"--user-data-dir={profile}", f"--window-size={w},{h}",
         "--autoplay-policy=no-user-gesture-required", "about:blank"],
        close_fds=False, preexec_fn=child_fds, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for fd in (to_r, from_w, high_r, high_w):
        os.close(fd)
    cdp = Pipe(proc, to_w, from_r)
    ok = False
    try:
        target = cdp.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = cdp.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        cdp.call("Runtime.enable", session=session)
        cdp.call("Page.enable", session=session)
        if args.no_storage:
            cdp.call("Page.addScriptToEvaluateOnNewDocument",
                     {"source": "Object.defineProperty(window, 'indexedDB', {value: undefined});"}, session=session)
        if args.phone:
            size, _, ratio = args.phone.partition("@")
            pw, ph = (int(v) for v in size.split("x"))
            cdp.call("Emulation.setDeviceMetricsOverride",
                     {"width": pw, "height": ph, "deviceScaleFactor": float(ratio or 1), "mobile": True},
                     session=session)
            cdp.call("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5}, session=session)
        started = time.time()
        cdp.call("Page.navigate", {"url": url}, session=session)

        def log_lines():
            r = cdp.call("Runtime.evaluate", {"expression": "JSON.stringify(window.wompelLog || [])",
                                               "returnByValue": True}, session=session)
            return json.loads(r["result"].get("value") or "[]")

        def wait_for(text):
            deadline = time.time() + args.timeout
            while time.time() < deadline:
                if any(text in line for line in log_lines()):
                    return True
                time.sleep(0.1)
            return False

        ok = wait_for(args.wait)
        print(f"web-look: '{args.wait}' {'after %.1f s' % (time.time() - started) if ok else 'never came'}")
        if args.api_down_after >= 0:
            time.sleep(args.api_down_after)
            Handler.api_down = True
            print("web-look: the score server is gone from now on")
        end = time.time() + args.seconds
        while time.time() < end:
            time.sleep(0.05)
        for action in args.do:
            kind, _, value = action.partition(":")
            if kind == "tap":
                x, y = (float(v) for v in value.split(","))
                point = [{"x": x, "y": y, "id": 1}]
                cdp.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point}, session=session)
                time.sleep(0.1)
                cdp.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []}, session=session)
            elif kind == "press":
                x, y, held = (float(v) for v in value.split(","))
                point = [{"x": x, "y": y, "id": 1}]
                cdp.call("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": point}, session=session)
                time.sleep(held)
                cdp.call("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []}, session=session)
            elif kind == "turn":  # the phone turned: WxH@RATIO
                size, _, ratio = value.partition("@")
                pw, ph = (int(v) for v in size.split("x"))
                cdp.call("Emulation.setDeviceMetricsOverride",
                         {"width": pw, "height": ph, "deviceScaleFactor": float(ratio or 1), "mobile": True},
                         session=session)
            elif kind == "type":
                cdp.call("Input.insertText", {"text": value}, session=session)
            elif kind == "wait":
                time.sleep(float(value))
            elif kind == "until":
                came = wait_for(value)
                print(f"web-look: '{value}' {'came' if came else 'never came'}")
                ok = ok and came
        for expr in args.eval:
            r = cdp.call("Runtime.evaluate", {"expression": expr, "returnByValue": True, "awaitPromise": True},
                         session=session)
            print(f"web-look: {expr} = {json.dumps(r.get('result', {}).get('value'))}")
        for expr in args.expect:
            r = cdp.call("Runtime.evaluate", {"expression": expr, "returnByValue": True, "awaitPromise": True},
                         session=session)
            value = r.get("result", {}).get("value")
            print(f"web-look: expected {expr}: {'yes' if value is True else 'NO (%s)' % json.dumps(value)}")
            ok = ok and value is True
        if args.shot:
            shot = cdp.call("Page.captureScreenshot", {"format": "png"}, session=session)
            with open(args.shot if os.path.isabs(args.shot) else os.path.join(root, args.shot), "wb") as f:
                f.write(base64.b64decode(shot["data"]))
        if args.reload_wait:
            cdp.call("Page.reload", {}, session=session)
            time.sleep(0.5)
            ok = wait_for(args.reload_wait)
            print(f"web-look: after reload '{args.reload_wait}' {'came' if ok else 'never came'}")
        for line in log_lines():
            print("  | " + line)
    finally:
        try:
            cdp.call("Browser.close", timeout=5)
        except Exception:
            pass
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
        if not args.profile:
            shutil.rmtree(profile, ignore_errors=True)
        server.shutdown()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
