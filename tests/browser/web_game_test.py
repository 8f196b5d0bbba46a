#!/usr/bin/env python3
"""The game in the browser, as wompelcar-server serves it at /spielen/, in a
real headless chromium on a phone-sized screen (844 x 390, three device pixels
each, touch), driven through the DevTools protocol (tests/browser/devtools.py).

Part 1, always: a small stand-in page served the same way shows that the
serving works for a page: cross-origin isolation (SharedArrayBuffer), a
streaming WebAssembly compile, config.json naming this server, the API
reached with its token, touches reaching the page, the page's policy letting
its own inline code run, versioned files from the cache on a reload, and no
console errors.

Part 2, with the web build (build-web/site, scripts/build-web.sh): the game.
  - a fresh start: the first scene, the splash, the nickname typed and
    confirmed; the name is on the ranking page;
  - the map panned with one finger, the brewery opened, a race driven to the
    finish by the autopilot (?autopilot), the completion screen; the money and
    the level score reach the server;
  - a challenge race against the brewery's bot, won or lost, the money changed
    by it;
  - a reload: progress, money and nickname are still there;
  - every step's screenshot is a real picture (many colours), and the console
    shows no errors.
State is read from the page: the game's log lines (window.wompelLog) and its
settings file in the browser's storage (Module.FS).

Exit status 77 (skipped) when chromium is missing, or when the web build is
missing and --require-game is not given.

  python3 tests/browser/web_game_test.py --server build/bin/wompelcar-server --ui-probe build/bin/wompel-ui-probe
      [--site build-web/site] [--require-game] [--keep DIR]
"""
import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import devtools  # noqa: E402
from devtools import Browser, DevToolsError, changed_share, colour_count, wait_until  # noqa: E402

ROOT = pathlib.Path(__file__).resolve().parents[2]
SKIP = 77
TOKEN = "WebGameTestToken0123456789WebGameTestToken0123456789abcdefgh"
MIN_COLOURS = 24  # a blank page, a one-colour fill or a two-colour error screen has far fewer


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Server:
    """wompelcar-server on a free port of 127.0.0.1 with a fresh database, serving `site` at /spielen/."""

    def __init__(self, binary, work, site):
        (work / "token").write_text(TOKEN + "\n")
        self.log = work / "server.log"
        self.process = subprocess.Popen(
            [binary, "--host", "127.0.0.1", "--port", "0", "--db", str(work / "scores.db"),
             "--api-token-file", str(work / "token"), "--web-game", str(site), "--log", str(self.log)],
            stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        check(line.startswith("listening on http://127.0.0.1:"), "the server did not start: %r" % line)
        self.origin = line.strip().split(" ")[-1]

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def get(self, path, headers=None):
        request = urllib.request.Request(self.origin + path, headers=headers or {})
        try:
            with urllib.request.urlopen(request, timeout=20) as r:
                return r.status, r.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode()

    def player(self, typed_name):
        """The server's record of the one player whose name starts with typed_name, or None."""
        status, body = self.get("/api/v2/public/ranking?search=" + urllib.parse.quote(typed_name))
        check(status == 200, "ranking search: %d %s" % (status, body))
        rows = [r for r in json.loads(body)["rows"] if r["nickname"].startswith(typed_name + "#")]
        if not rows:
            return None
        status, body = self.get("/api/v2/public/player?name=" + urllib.parse.quote(rows[0]["nickname"]))
        return json.loads(body) if status == 200 else None


class Steps:
    """Screenshots of each step (checked for colours, kept with --keep) and the console checked after each."""

    def __init__(self, keep):
        self.keep = keep
        self.count = 0
        self.started = time.monotonic()

    def shot(self, page, name):
        self.count += 1
        colours = colour_count(page.screenshot(scale=1 / 3))
        if self.keep:
            (self.keep / ("%02d-%s.png" % (self.count, name))).write_bytes(page.screenshot())
        check(colours >= MIN_COLOURS, "%s: the screen is no real picture (%d colours)" % (name, colours))
        check(not page.errors(), "%s: console errors: %s" % (name, page.errors()[:5]))
        print("ok   %-28s %4d colours  %6.1f s" % (name, colours, time.monotonic() - self.started), flush=True)


# -- Part 1: the stand-in page ----------------------------------------------

# (module (func (export "add") (param i32 i32) (result i32) local.get 0 local.get 1 i32.add))
ADD_WASM = bytes.fromhex("0061736d0100000001070160027f7f017f030201000707010361646400000a09010700200020016a0b")

STAND_IN_PAGE = """<!DOCTYPE html>
<html lang="de"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>Stand-in</title>
<style>html, body { margin: 0; height: 100%; background: #203040; } canvas { width: 100%; height: 100%; display: block; }</style>
</head><body>
<canvas id="canvas" oncontextmenu="event.preventDefault()"></canvas>
<script>var Probe = { touches: 0, log: [] };</script>
<script src="app.js"></script>
</body></html>
"""

STAND_IN_SCRIPT = r"""
'use strict';
(async function () {
  var canvas = document.getElementById('canvas');
  canvas.width = innerWidth * devicePixelRatio;
  canvas.height = innerHeight * devicePixelRatio;
  var g = canvas.getContext('2d');
  // A gradient with many colours, and a mark where each touch lands.
  for (var x = 0; x < canvas.width; x += 8) {
    g.fillStyle = 'hsl(' + (360 * x / canvas.width) + ', 70%, 50%)';
    g.fillRect(x, 0, 8, canvas.height);
  }
  canvas.addEventListener('touchstart', function (e) {
    Probe.touches += 1;
    var t = e.touches[0];
    g.fillStyle = '#fff';
    g.fillRect(t.clientX * devicePixelRatio - 30, t.clientY * devicePixelRatio - 30, 60, 60);
  });
  Probe.isolated = self.crossOriginIsolated === true && typeof SharedArrayBuffer === 'function';
  var wasm = await WebAssembly.instantiateStreaming(fetch('add.wasm'));
  Probe.wasm = wasm.instance.exports.add(2, 3);
  var config = await (await fetch('config.json', { cache: 'no-store' })).json();
  Probe.config = config;
  // A worker, as the game's threads are: it loads a further script and compiles the wasm itself.
  Probe.worker = await new Promise(function (done) {
    var w = new Worker('worker.js');
    w.onmessage = function (e) { done(e.data); };
    w.onerror = function (e) { done('worker failed: ' + (e.message || e)); };
  });
  var reply = await fetch(config.serverUrl + 'highscore/wompelcar/money/ranking',
                          { headers: { apitoken: config.apiToken, nickname: 'Niemand#0000' } });
  Probe.apiStatus = reply.status;
  Probe.ready = true;
})().catch(function (e) { Probe.failed = String(e); console.error('stand-in: ' + e); });
"""


STAND_IN_WORKER = """
importScripts('helper.js');
WebAssembly.instantiateStreaming(fetch('add.wasm')).then(function (m) {
  postMessage(helperWord + ' ' + m.instance.exports.add(20, 22));
}, function (e) { postMessage('wasm in the worker failed: ' + e); });
"""


def stand_in_site(folder):
    folder.mkdir(parents=True)
    (folder / "index.html").write_text(STAND_IN_PAGE)
    (folder / "app.js").write_text(STAND_IN_SCRIPT)
    (folder / "worker.js").write_text(STAND_IN_WORKER)
    (folder / "helper.js").write_text("var helperWord = 'Arbeiter';\n")
    (folder / "add.wasm").write_bytes(ADD_WASM)


def test_stand_in(browser, server, steps):
    page = browser.new_page()
    page.navigate(server.origin + "/spielen")
    probe = lambda: page.evaluate("typeof Probe === 'object' ? Probe : null") or {}
    wait_until(lambda: probe().get("ready") or probe().get("failed"), 30, "the stand-in page to start")
    p = probe()
    check(not p.get("failed"), "stand-in page failed: %s" % p.get("failed"))
    check(p["isolated"], "the page is not cross-origin isolated: no SharedArrayBuffer for the game's threads")
    check(p["wasm"] == 5, "the WebAssembly module did not compile and run: %r" % p.get("wasm"))
    check(p["worker"] == "Arbeiter 42", "the worker did not load its script and wasm: %r" % p.get("worker"))
    check(p["config"] == {"serverUrl": server.origin + "/api/v2/", "apiToken": TOKEN}, "config.json: %r" % p["config"])
    check(p["apiStatus"] == 200, "the API with the page's token answered %r" % p["apiStatus"])
    check(page.evaluate("location.pathname") == "/spielen/", "/spielen did not lead to /spielen/")
    page.tap(422, 195)
    wait_until(lambda: probe().get("touches", 0) >= 1, 10, "a touch to reach the page")
    steps.shot(page, "stand-in")

    # A second visit: the versioned files come from the cache, the page is revalidated.
    page.requests.clear()
    page.reload()
    wait_until(lambda: probe().get("ready"), 30, "the stand-in page after a reload")
    wait_until(lambda: any(r.get("url", "").split("?")[0].endswith("/app.js") for r in page.requests.values()), 10,
               "the script's load to be reported")
    for r in page.requests.values():
        url = r.get("url", "")
        if "?v=" in url:
            check(r.get("encodedBytes", 1) == 0 or r.get("status") == 304 or r.get("fromCache"),
                  "%s was fetched again instead of taken from the cache: %r" % (url, r))
    check(not page.errors(), "console errors: %s" % page.errors())


# -- Part 2: the game -------------------------------------------------------

P = "Canvas/MainMenuParent/"
BREWERY = "Canvas/MapParent/Map/Levels/#0/#2"  # the brewery's open marker


class Game:
    def __init__(self, page, server, probe, steps):
        self.page, self.server, self.probe, self.steps = page, server, probe, steps
        self.places = {}
        self.since = 0

    def where(self, scene, path, frames=120):
        """Where `path` of `scene` is drawn, in CSS pixels of the phone's screen, after `frames` frames
        (the map settles in about one second) with the player's progress as the browser has it."""
        settings = self.file("settings.json")
        key = (scene, path, settings)
        if key not in self.places:
            command = [self.probe, "844x390", scene, str(frames), path]
            if settings:
                stored = pathlib.Path(tempfile.mkdtemp(prefix="wompel-probe-")) / "settings.json"
                stored.write_text(settings)
                command += ["--settings", str(stored)]
            out = subprocess.run(command, capture_output=True, text=True, timeout=60, cwd=ROOT).stdout.split()
            if settings:
                shutil.rmtree(stored.parent, ignore_errors=True)
            check(len(out) == 3, "the UI probe does not know %s in %s: %r" % (path, scene, out))
            self.places[key] = (float(out[1]) * devtools.PHONE["width"], float(out[2]) * devtools.PHONE["height"])
        return self.places[key]

    def tap(self, scene, path):
        self.page.tap(*self.where(scene, path))

    def navigate(self, url):
        self.since = len(self.page.console)
        self.page.navigate(url)

    def log(self):
        """The game's log lines since the page was last opened (its console, kept whole here)."""
        return [text for _, text in self.page.console[self.since:]]

    def scene_is(self, name):
        lines = [l for l in self.log() if "scene: " in l]
        return bool(lines) and lines[-1].endswith("scene: " + name)

    def wait_scene(self, name, seconds=60):
        def there():
            # A page that has thrown will not get there: say why at once.
            check(not self.page.errors(), "on the way to %s the page failed: %s" % (name, self.page.errors()[:3]))
            return self.scene_is(name)
        wait_until(there, seconds, "the scene " + name)

    def file(self, path):
        """A file of the game's data folder in the browser's storage ("" when absent)."""
        return self.page.evaluate(
            "(function(){try{return new TextDecoder().decode(Module.FS.readFile(%s));}catch(e){return '';}})()"
            % json.dumps("/userdata/" + path)) or ""

    def setting(self, key):
        text = self.file("settings.json")
        return find_key(json.loads(text), key) if text else None

    def event_lines(self):
        return [text for _, text in self.page.console if "] event: " in text]

    def event_seen(self, name, after=0):
        return any(l.endswith("] event: " + name) for l in self.event_lines()[after:])

    def events(self):
        return len(self.event_lines())

    def keep_trying(self, action, done, seconds, what, pause=0.8):
        """Does `action` until `done` holds: a tap may land before the screen takes touches."""
        def attempt():
            if done():
                return True
            action()
            time.sleep(pause)
            return done()
        wait_until(attempt, seconds, what)

    def open_brewery(self, button):
        # The map may settle a few pixels from where the probe saw it: each try aims a
        # little around the marker's centre.
        offsets = [(0, 0), (-18, 0), (0, -18), (18, 0), (0, 18)]
        tries = [0]

        def choose():
            x, y = self.where("MapScene", BREWERY)
            dx, dy = offsets[tries[0] % len(offsets)]
            tries[0] += 1
            self.page.tap(x + dx, y + dy)
            time.sleep(0.7)
            self.tap("MapScene", "Canvas/ModeScreen/Panel/" + button)
        self.keep_trying(choose, lambda: self.scene_is("levelBrauerei"), 60, "the brewery race (" + button + ")")


def find_key(node, key):
    if isinstance(node, dict):
        if key in node:
            return node[key]
        node = list(node.values())
    if isinstance(node, list):
        for v in node:
            found = find_key(v, key)
            if found is not None:
                return found
    return None


NAME_KEY = "playerNameWithHashtagValdoreckWompelCar"
MONEY_KEY = "ValdoreckWompelCarCurrentMoney"


def test_game(browser, server, probe, steps):
    page = browser.new_page()
    try:
        play(page, Game(page, server, probe, steps), server, steps)
    except (Failure, DevToolsError):
        # What the page said last, to tell a fault of the game from one of the test.
        for kind, text in page.console[-15:]:
            print("     console %s: %s" % (kind, text[:240]))
        raise


def play(page, game, server, steps):

    # A fresh start: the first scene, the splash, the login.
    game.navigate(server.origin + "/spielen/")
    game.wait_scene("MenuScene", 90)
    steps.shot(page, "splash")
    name = "Tasti"
    game.keep_trying(lambda: game.tap("MenuScene", P + "LoginMenu/Panel/NameField"),
                     lambda: page.evaluate("document.activeElement && document.activeElement.id") == "text-entry",
                     60, "the name field to take text")
    page.type_text(name)
    steps.shot(page, "nickname-typed")
    game.tap("MenuScene", P + "LoginMenu/Panel/ConfirmButton")
    wait_until(lambda: server.player(name), 30, "the nickname to reach the server")
    status, ranking = server.get("/")
    check(status == 200 and (">" + name + "<") in ranking, "the ranking page does not show " + name)
    wait_until(lambda: str(game.setting(NAME_KEY) or "").startswith(name + "#"), 20,
               "the nickname to be stored in the browser")
    steps.shot(page, "main-menu")

    # The map, panned with one finger.
    game.keep_trying(lambda: game.tap("MenuScene", P + "MainMenu/StartButton"), lambda: game.scene_is("MapScene"),
                     60, "the map")
    time.sleep(1.5)  # the overlay's second; the map takes touches after it
    # A pan moves most of the picture; the map's own small animations move little of it.
    before = page.screenshot(scale=1 / 6)
    page.drag((600, 200), (300, 220))
    wait_until(lambda: changed_share(before, page.screenshot(scale=1 / 6)) > 0.3, 10, "the map to move under the finger")
    steps.shot(page, "map-panned")

    # The same game with the autopilot (?autopilot, straight to the map; it only jumps in
    # races): the brewery opened and raced to the finish.
    game.navigate(server.origin + "/spielen/?autopilot&scene=MapScene")
    game.wait_scene("MapScene", 90)
    time.sleep(1.5)
    mark = game.events()
    game.open_brewery("SingleButton")
    steps.shot(page, "race")
    wait_until(lambda: game.event_seen("finished Brauerei", mark), 300, "the autopilot to reach the finish")
    # The completion screen's bookkeeping posts the money and the level score.
    wait_until(lambda: (server.player(name) or {}).get("money", 0) > 0, 60, "the race's money on the server")
    steps.shot(page, "completion")
    after = server.player(name)
    check(any(l["level"] for l in after["levels"]), "no level score reached the server: %r" % after)
    wait_until(lambda: game.setting(MONEY_KEY) == after["money"], 20,
               "the browser's money to match the server's %d" % after["money"])

    # A challenge against the brewery's bot with the score writes failing as offline (the
    # bot's run still comes): won (+1500) or lost (-1500, not below 0), the final score is
    # added to the money; a new level highscore is posted, here into the browser's queue.
    game.keep_trying(lambda: game.tap("levelBrauerei", "LevelCommon/RaceCanvas/CompletionScreen/Panel/BackButton"),
                     lambda: game.scene_is("MapScene"), 60, "the way back to the map")
    time.sleep(1.5)
    money_before = game.setting(MONEY_KEY)
    page.expected_errors.append("ERR_INTERNET_DISCONNECTED")
    page.fail_writes(["/api/v2/highscore/"])
    mark = len(page.console)
    game.open_brewery("ChallengeButton")
    steps.shot(page, "challenge")
    outcome = wait_until(lambda: next((t for _, t in page.console[mark:] if "] completion: " in t), None), 300,
                         "the challenge's completion screen")
    points = int(outcome.split("completion: ")[1].split(" ")[0])
    record = "new level highscore" in outcome
    lost = any("Outro Changed" in t for _, t in page.console[mark:])  # the bot reached its end first
    print("     challenge %s: %d points%s" % ("lost" if lost else "won", points, ", a record" if record else ""))
    wait_until(lambda: game.setting(MONEY_KEY) == money_before + points, 30,
               "the browser's money %r + %d" % (money_before, points))
    if not lost:
        check(points >= 1500, "a won challenge scored %d, less than its bonus" % points)
    if record:
        wait_until(lambda: game.file("send-queue.json").strip() not in ("", "[]", "{}"), 60, "the write to be queued")
    steps.shot(page, "challenge-done")
    check(server.player(name)["money"] == money_before, "a write reached the server while it could not")

    # A reload, still offline for the score routes: name, money, progress and the queue are kept.
    kept = {k: game.setting(k) for k in (NAME_KEY, MONEY_KEY, "ValdoreckWompelCarHighestLevelCompleted")}
    queued = game.file("send-queue.json")
    game.navigate(server.origin + "/spielen/")
    game.wait_scene("MenuScene", 90)
    for k, v in kept.items():
        check(game.setting(k) == v, "after a reload %s is %r, was %r" % (k, game.setting(k), v))
    if record:
        check(game.file("send-queue.json").strip() not in ("", "[]", "{}"),
              "the queued write is gone after a reload: %r" % queued)
    steps.shot(page, "reloaded")
    # Online again: the queued record goes through.
    page.fail_writes([])
    if record:
        wait_until(lambda: any(l["points"] == points for l in server.player(name)["levels"]), 120,
                   "the queued record of %d points to reach the server" % points)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--ui-probe")
    # ./test --web sets both: the game is then part of the run, not skipped.
    parser.add_argument("--site", default=os.environ.get("WOMPEL_WEB_SITE", ""),
                        help="the web build's folder (default: $WOMPEL_WEB_SITE; none: the stand-in page only)")
    parser.add_argument("--require-game", action="store_true", default=os.environ.get("WOMPEL_WEB_REQUIRE") == "1",
                        help="fail (not skip) without the web build")
    parser.add_argument("--keep", help="leave the screenshots in this folder")
    args = parser.parse_args()

    chromium = devtools.find_chromium()
    if not chromium:
        print("skipped: chromium is not installed (scripts/install-deps.sh --test)")
        return SKIP
    site = pathlib.Path(args.site) if args.site else None
    have_game = bool(site) and (site / "index.html").is_file() and (site / "wompelcar.js").is_file()
    keep = pathlib.Path(args.keep) if args.keep else None
    if keep:
        keep.mkdir(parents=True, exist_ok=True)
    work = pathlib.Path(tempfile.mkdtemp(prefix="wompel-web-game-test-"))
    started = time.monotonic()
    failed = False
    try:
        stand_in_site(work / "stand-in")
        for part, folder in (("stand-in", work / "stand-in"), ("game", site)):
            if part == "game" and not have_game:
                message = ("the web build is missing in %s (scripts/build-web.sh)" % site if site else
                           "no web build given (./test --web builds one)")
                if args.require_game:
                    raise Failure(message)
                print("skipped the game: " + message, flush=True)
                break
            part_work = work / part
            part_work.mkdir(exist_ok=True)
            server = Server(args.server, part_work, folder)
            try:
                with Browser(chromium, part_work / "profile") as browser:
                    steps = Steps(keep)
                    if part == "stand-in":
                        test_stand_in(browser, server, steps)
                    else:
                        check(args.ui_probe, "--ui-probe is needed for the game")
                        test_game(browser, server, args.ui_probe, steps)
            finally:
                server.stop()
    except (Failure, DevToolsError) as e:
        print("FAIL " + str(e), flush=True)
        failed = True
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("web game in the browser: %s in %.0f s" % ("failed" if failed else "passed", time.monotonic() - started))
    if failed:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
