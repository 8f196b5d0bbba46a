#!/usr/bin/env python3
"""The game in the browser against the desktop game, measured side by side.

The web build is served by wompelcar-server (as ./play --web does) and played
in headless chromium at a phone's size (844 x 390, three device pixels each);
the desktop game runs in an 844 x 390 window with the software renderer on a
virtual X display (xvfb).

  download     everything the page loads on a first visit, as sent (compressed)
  first picture  page start to the game's first WebGL draw, against the desktop
               game's start to its first presented frame (median of --runs each)
  race frame   a brewery race by the autopilot: the work of one frame (the
               page's animation-frame callback; the desktop's frame log) and
               the frame rate, each side over the same stretch of the race
  heap         the page's memory (wasm memory and JS heap) after the first and
               after the tenth race of an autopilot race loop (--races)

usage: bench/web/web_bench.py [--build build] [--site build-web/site] [--runs 5] [--races 10]
"""
import argparse
import csv
import json
import os
import pathlib
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "browser"))
from devtools import Browser, DevToolsError, find_chromium, wait_until  # noqa: E402
from web_game_test import Server  # noqa: E402

# Installed before the page's own scripts: the time of the first WebGL draw
# and the work of each animation-frame callback (the game's main loop).
PAGE_PROBE = r"""
(function () {
  window.__bench = { firstDraw: null, frames: [], recording: false };
  var wrapDraw = function (proto) {
    ['drawArrays', 'drawElements'].forEach(function (name) {
      var real = proto[name];
      proto[name] = function () {
        if (window.__bench.firstDraw === null) window.__bench.firstDraw = performance.now();
        return real.apply(this, arguments);
      };
    });
  };
  if (window.WebGLRenderingContext) wrapDraw(WebGLRenderingContext.prototype);
  if (window.WebGL2RenderingContext) wrapDraw(WebGL2RenderingContext.prototype);
  var realRaf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = function (callback) {
    return realRaf(function (t) {
      var start = performance.now();
      callback(t);
      if (window.__bench.recording) window.__bench.frames.push([t, performance.now() - start]);
    });
  };
})();
"""


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(len(s) * p))] if s else float("nan")


class Xvfb:
    def __init__(self):
        self.display = ":%d" % random.randint(120, 400)
        self.process = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x720x24", "-nolisten", "tcp"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: os.path.exists("/tmp/.X11-unix/X" + self.display[1:]), 10, "the virtual display")

    def stop(self):
        self.process.terminate()
        self.process.wait()


def desktop(game, display, args, work, name):
    """Runs the desktop game in an 844x390 software-rendered window; (stdout+stderr, frame log rows)."""
    log = work / (name + "-frames.csv")
    env = dict(os.environ, DISPLAY=display, WOMPEL_LAUNCH_NS=str(time.time_ns()))
    out = subprocess.run([game, "--window", "844x390", "--renderer", "software", "--data-dir", str(work / name),
                          "--frame-log", str(log)] + args, env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, text=True, timeout=600).stdout
    rows = list(csv.DictReader(open(log))) if log.exists() else []
    return out, rows


def desktop_first_frame(out):
    for line in out.splitlines():
        if "First frame presented" in line:
            return float(line.split("presented")[1].split("ms")[0])
    return None


def page_session(browser, url):
    page = browser.new_page()
    page.send("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_PROBE})
    page.send("Network.setCacheDisabled", {"cacheDisabled": True})
    page.navigate(url)
    return page


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=str(ROOT / "build"))
    ap.add_argument("--site", default=str(ROOT / "build-web" / "site"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--races", type=int, default=10)
    ap.add_argument("--race-seconds", type=float, default=20)
    args = ap.parse_args()
    server_bin = pathlib.Path(args.build) / "bin" / "wompelcar-server"
    game = pathlib.Path(args.build) / "bin" / "wompelcar"
    site = pathlib.Path(args.site)
    chromium = find_chromium()
    for need, what in ((server_bin.exists(), server_bin), (game.exists(), game), ((site / "wompelcar.js").exists(), site),
                       (chromium, "chromium"), (shutil.which("Xvfb"), "Xvfb")):
        if not need:
            sys.exit("web_bench: %s is missing" % what)

    work = pathlib.Path(tempfile.mkdtemp(prefix="wompel-web-bench-"))
    server = Server(str(server_bin), work, site)
    xvfb = Xvfb()
    try:
        with Browser(chromium, work / "profile") as browser:
            # -- download and first picture, cold each time
            firsts, downloads = [], []
            for i in range(args.runs):
                page = page_session(browser, server.origin + "/spielen/")
                try:
                    wait_until(lambda: page.evaluate("window.__bench && window.__bench.firstDraw") or page.errors(),
                               60, "the first draw")
                except DevToolsError:
                    pass
                time.sleep(2)  # what the page loads after its first picture counts too
                if page.evaluate("window.__bench.firstDraw") is not None:
                    firsts.append(page.evaluate("window.__bench.firstDraw"))
                elif page.errors():
                    print("first picture: none, the page failed: %s" % page.errors()[0][1][:200])
                downloads.append(sum(r.get("encodedBytes", 0) for r in page.requests.values()))
                page.send("Page.close")
            desktop_firsts = [desktop_first_frame(desktop(str(game), xvfb.display, ["--frames", "2"], work,
                                                          "first%d" % i)[0]) for i in range(args.runs)]
            desktop_firsts = [d for d in desktop_firsts if d is not None]
            if not firsts:
                print("download: %.2f MB compressed" % (median(downloads) / 1e6))
                print("first picture: desktop window %.0f ms; the page drew nothing, no further figures"
                      % median(desktop_firsts))
                return
            print("download: %.2f MB compressed (everything the page loads on a first visit)"
                  % (median(downloads) / 1e6))
            print("first picture: page %.0f ms (median of %d), desktop window %.0f ms, ratio %.2f"
                  % (median(firsts), len(firsts), median(desktop_firsts), median(firsts) / median(desktop_firsts)))

            # -- a race frame, side by side over the same stretch of the brewery
            page = page_session(browser, server.origin + "/spielen/?autopilot&scene=levelBrauerei")
            wait_until(lambda: page.evaluate("window.__bench && window.__bench.firstDraw"), 60, "the race's first draw")
            time.sleep(3)  # past the loading and the start
            page.evaluate("window.__bench.recording = true")
            time.sleep(args.race_seconds)
            frames = page.evaluate("window.__bench.frames")
            page.send("Page.close")
            work_ms = [w for _, w in frames]
            intervals = [b[0] - a[0] for a, b in zip(frames, frames[1:])]
            fps = 1000 / median(intervals) if intervals else 0
            n = int(100 * (3 + args.race_seconds))
            _, rows = desktop(str(game), xvfb.display, ["--scene", "levelBrauerei", "--autopilot", "--frames", str(n)],
                              work, "race")
            desktop_work = [float(r["work_ms"]) for r in rows[300:]]
            print("race frame: page work %.2f ms median, %.2f ms p95 at %.0f fps (%d frames); desktop software "
                  "renderer %.2f ms median, %.2f ms p95; ratio %.2f"
                  % (median(work_ms), percentile(work_ms, 0.95), fps, len(work_ms), median(desktop_work),
                     percentile(desktop_work, 0.95), median(work_ms) / median(desktop_work)))

            # -- the heap after one race and after ten
            page = page_session(browser, server.origin + "/spielen/?autopilot&race-loop&scene=levelBrauerei")
            heap_js = ("(function(){var a=(window.wompelLog||[]).filter(function(l){return l.indexOf('Race loop: race')"
                       ">=0;}).length;return [a, Module.HEAP8 ? Module.HEAP8.buffer.byteLength : 0];})()")

            def heap_after(races):
                wait_until(lambda: page.evaluate(heap_js)[0] >= races, 240 * races, "race %d" % races)
                page.send("HeapProfiler.collectGarbage")
                js = page.send("Runtime.getHeapUsage")["usedSize"]
                return page.evaluate(heap_js)[1], js

            one = heap_after(1)
            ten = heap_after(args.races)
            page.send("Page.close")
            print("heap: after race 1 wasm %.1f MB + JS %.1f MB; after race %d wasm %.1f MB + JS %.1f MB; ratio %.3f"
                  % (one[0] / 1e6, one[1] / 1e6, args.races, ten[0] / 1e6, ten[1] / 1e6, sum(ten) / sum(one)))
    finally:
        xvfb.stop()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
