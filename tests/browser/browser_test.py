#!/usr/bin/env python3
"""The score server's web pages in a real browser (headless chromium).

Starts wompelcar-server on 127.0.0.1 with a fresh database, fills it through
the game's API, and checks with chromium's --dump-dom and --screenshot:
  - the ranking lists the players in the order of their money;
  - a nickname made of <script> is shown as text, never run;
  - a level page's replay advances when played (sample and drawn picture change);
  - no page writes to the console (script errors, refused resources, 404s);
  - the page's ghost reader reads the shipped bot runs (and some broken
    texts) exactly as the game's reader does (ghost_dump).

Exit status 77 (skipped) when chromium is not installed.

  python3 tests/browser/browser_test.py --server build/bin/wompelcar-server --ghost-dump build/bin/ghost_dump
      [--keep DIR]   # leave the screenshots there to look at
"""
import argparse
import html
import json
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from devtools import find_chromium  # noqa: E402
SKIP = 77
TOKEN = "BrowserTestToken0123456789BrowserTestToken0123456789abcdefgh"
SCRIPT_NAME = "<script>alert(1)</script>"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Browser:
    def __init__(self, binary, profile):
        self.base = [binary, "--headless", "--disable-gpu", "--hide-scrollbars", "--no-first-run",
                     "--no-default-browser-check", "--user-data-dir=" + str(profile), "--window-size=1200,900",
                     "--enable-logging=stderr", "--v=0"]
        # Chromium's sandbox refuses to start as root; everywhere else it stays on.
        if os.geteuid() == 0:
            self.base.append("--no-sandbox")
        self.console = []  # (url, line) of every console message

    def run(self, url, *args, budget=None):
        cmd = list(self.base)
        if budget is not None:
            cmd.append("--virtual-time-budget=%d" % budget)
        cmd += list(args) + [url]
        # Headless chromium now and then never finishes a run with a virtual time
        # budget (the page is done, the browser hangs); one fresh try, then fail.
        for attempt in (1, 2):
            try:
                p = subprocess.run(cmd, capture_output=True, text=True, timeout=90)
                break
            except subprocess.TimeoutExpired:
                if attempt == 2:
                    raise
                print("note chromium hung on %s; trying once more" % url, flush=True)
        for line in p.stderr.splitlines():
            if ":CONSOLE" in line:
                self.console.append((url, line))
        return p

    def dom(self, url, budget=None):
        p = self.run(url, "--dump-dom", budget=budget)
        check(p.returncode == 0 and "<html" in p.stdout, "chromium could not load %s: %s" % (url, p.stderr[-500:]))
        return p.stdout

    def screenshot(self, url, path, budget=None):
        p = self.run(url, "--screenshot=" + str(path), budget=budget)
        check(p.returncode == 0 and path.exists(), "no screenshot of %s: %s" % (url, p.stderr[-500:]))
        return path.read_bytes()


class Server:
    def __init__(self, binary, workdir):
        env = dict(os.environ, WOMPEL_API_TOKEN=TOKEN)
        self.proc = subprocess.Popen([binary, "--host", "127.0.0.1", "--port", "0", "--db", str(workdir / "scores.db"),
                                      "--log", str(workdir / "server.log"), "--no-verify"],
                                     stdout=subprocess.PIPE, text=True, env=env)
        line = self.proc.stdout.readline()
        m = re.search(r"http://127\.0\.0\.1:(\d+)", line)
        if not m:
            self.stop()
            raise Failure("server did not start: %r" % line)
        self.url = "http://127.0.0.1:%s" % m.group(1)

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()

    def post(self, path, body, secret=None):
        body = dict(body, apitoken=TOKEN)
        req = urllib.request.Request(self.url + path, data=json.dumps(body).encode(), method="POST",
                                     headers={"Content-Type": "application/json"})
        if secret:
            req.add_header("X-Player-Secret", secret)
        with urllib.request.urlopen(req, timeout=30) as r:
            return r.read().decode(), r.headers.get("X-Player-Secret")

    def player(self, name, money):
        nickname, secret = self.post("/api/v2/nickname", {"nickname": name})
        self.post("/api/v2/highscore/wompelcar/money/update", {"nickname": nickname, "money": str(money)}, secret)
        return nickname, secret


def shipped_ghost(name):
    return (ROOT / "assets" / "ghosts" / name).read_text(encoding="utf-8").rstrip()


def ranking_names(dom):
    return [html.unescape(m) for m in re.findall(r'<a class="spieler" href="[^"]*">(.*?)<span class="kennung">', dom)]


def test_ranking_and_escaping(browser, server, expected):
    dom = browser.dom(server.url + "/")
    check(ranking_names(dom) == expected, "ranking order: %s, expected %s" % (ranking_names(dom), expected))
    check("&lt;script&gt;alert(1)&lt;/script&gt;" in dom, "the <script> nickname is not shown as text")
    check("<script" not in dom.lower(), "the ranking page holds a script element")


def test_replay_advances(browser, server, shots):
    url = server.url + "/level/Trier1#abspielen"
    early = browser.dom(url, budget=1500)
    late = browser.dom(url, budget=6000)
    attrs = []
    for dom in (early, late):
        m = re.search(r'<canvas id="bahn"[^>]*data-sample="(\d+)"[^>]*data-car-x="([-0-9.]+)"', dom)
        check(m, "the replay did not draw: %s" % re.findall(r"<canvas[^>]*>", dom))
        attrs.append((int(m.group(1)), float(m.group(2))))
    check(attrs[1][0] > attrs[0][0], "the replay did not advance: samples %s" % [a[0] for a in attrs])
    check(attrs[1][1] != attrs[0][1], "the car did not move: x %s" % [a[1] for a in attrs])
    a = browser.screenshot(url, shots / "replay_early.png", budget=1500)
    b = browser.screenshot(url, shots / "replay_late.png", budget=6000)
    check(a != b, "the two screenshots of the replay are the same")
    check("Bestfahrt von <b>Bruno</b>" in late, "the level page does not replay the player's run")


def test_other_pages(browser, server, shots, player):
    for name, path in (("rangliste", "/"), ("level", "/level"), ("spieler", "/spieler?name=" + urllib.parse.quote(player)),
                       ("suche", "/?suche=" + urllib.parse.quote("<b>"))):
        browser.screenshot(server.url + path, shots / ("%s.png" % name), budget=1000)
    levels = browser.dom(server.url + "/level")
    check(levels.count('class="karte level"') == 9, "the level page does not show nine levels")


def float32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


READER_PAGE = """<!DOCTYPE html><html><head><meta charset="utf-8"><script src="%s"></script></head><body><pre id="out"></pre>
<script>
var TEXTS = %s;
var out = TEXTS.map(function (t) {
  try {
    var g = WompelGhost.parse(t);
    return {ok: true, reload: g.reload,
            equipment: g.equipment && [g.equipment.wheels, g.equipment.spoiler, g.equipment.exhaust, g.equipment.skin],
            positions: g.positions.map(function (p) { return [p.x, p.y, p.z]; }),
            rotations: g.rotations.map(function (q) { return [q.x, q.y, q.z, q.w]; })};
  } catch (e) { return {ok: false}; }
});
document.getElementById("out").textContent = JSON.stringify(out);
</script></body></html>
"""

# Texts at the reader's edges: words in another order, lists only, too few
# pieces, incomplete or broken equipment, counts that differ, no JSON.
EDGE_TEXTS = [
    "[]ROTATION[]WHEELS1SPOILER2EXHAUST3SKIN0",
    "[]ROTATION[]",
    '[{"x":3.0,"y":-2.0,"z":0.0}]ROTATION[{"x":0.0,"y":0.0,"z":0.7071068,"w":0.7071068}]SKIN4EXHAUST3SPOILER2WHEELS1',
    '[{"x":1.5E-05,"y":2,"z":0}]ROTATION[{"x":0,"y":0,"z":0,"w":1}]WHEELS0SPOILER0EXHAUST0SKIN0',
    "[]",
    "[]ROTATION[]WHEELS1SPOILER2",
    "[]ROTATION[]WHEELS1SPOILERxEXHAUST3SKIN0",
    '[{"x":1,"y":2,"z":0}]ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN0',
    "{}ROTATION[]WHEELS0SPOILER0EXHAUST0SKIN0",
    '[{"x":1,"y":2}]ROTATION[{"x":0,"y":0,"z":0,"w":1}]WHEELS0SPOILER0EXHAUST0SKIN0',
]


def test_reader_matches_the_game(browser, ghost_dump, work):
    files = sorted((ROOT / "assets" / "ghosts").glob("*.txt"))
    check(len(files) >= 9, "fewer than nine shipped bot runs")
    texts = [f.read_text(encoding="utf-8").rstrip("\r\n") for f in files]
    edge_files = []
    for i, t in enumerate(EDGE_TEXTS):
        p = work / ("edge%d.txt" % i)
        p.write_text(t, encoding="utf-8")
        edge_files.append(p)
    game = subprocess.run([ghost_dump] + [str(f) for f in files + edge_files], capture_output=True, text=True,
                          check=True).stdout.splitlines()
    game = [json.loads(line) for line in game]

    page = work / "reader.html"
    script = (ROOT / "server" / "web" / "replay.js").as_uri()
    page.write_text(READER_PAGE % (script, json.dumps(texts + EDGE_TEXTS).replace("</", "<\\/")), encoding="utf-8")
    dom = browser.dom(page.as_uri())
    m = re.search(r'<pre id="out">(.*?)</pre>', dom, re.S)
    check(m, "the reader page wrote nothing")
    web = json.loads(html.unescape(m.group(1)))
    check(len(web) == len(game), "reader page answered %d texts of %d" % (len(web), len(game)))
    names = [f.name for f in files + edge_files]
    for name, g, w in zip(names, game, web):
        check(g["ok"] == w["ok"], "%s: the game's reader says ok=%s, the page's ok=%s" % (name, g["ok"], w["ok"]))
        if not g["ok"]:
            continue
        check(g["equipment"] == w["equipment"], "%s: equipment %s vs %s" % (name, g["equipment"], w["equipment"]))
        check(g["reload"] == w["reload"], "%s: reload %s vs %s" % (name, g["reload"], w["reload"]))
        for what in ("positions", "rotations"):
            check(len(g[what]) == len(w[what]), "%s: %d vs %d %s" % (name, len(g[what]), len(w[what]), what))
            for i, (a, b) in enumerate(zip(g[what], w[what])):
                # The game keeps floats; the page's doubles must round to the same ones.
                check([float32(v) for v in a] == [float32(v) for v in b],
                      "%s: %s %d differs: %s vs %s" % (name, what, i, a, b))
    check(any(g["ok"] and len(g["positions"]) > 1000 for g in game), "no long run compared")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--server", required=True)
    ap.add_argument("--ghost-dump", required=True)
    ap.add_argument("--keep", help="folder for the screenshots")
    args = ap.parse_args()
    chromium = find_chromium()
    if not chromium:
        print("SKIPPED: chromium is not installed (scripts/browser-test.sh installs it and runs this test)")
        return SKIP
    work = pathlib.Path(tempfile.mkdtemp(prefix="wompel-browser-"))
    shots = pathlib.Path(args.keep) if args.keep else work / "shots"
    shots.mkdir(parents=True, exist_ok=True)
    browser = Browser(chromium, work / "profile")
    server = None
    try:
        server = Server(args.server, work)
        expected = ["Zora", "Bruno", SCRIPT_NAME, "Anna"]
        players = {}
        for name, money in (("Anna", 100), (SCRIPT_NAME, 500), ("Zora", 900), ("Bruno", 700)):
            players[name] = server.player(name, money)
        bruno, secret = players["Bruno"]
        server.post("/api/v2/highscore/wompelcar",
                    {"nickname": bruno, "points": 1700, "level": "Trier1", "ghost": shipped_ghost("Trier.txt")}, secret)

        tests = [("ranking lists the players in order, <script> as text", lambda: test_ranking_and_escaping(browser, server, expected)),
                 ("a level's replay advances when played", lambda: test_replay_advances(browser, server, shots)),
                 ("every page renders", lambda: test_other_pages(browser, server, shots, bruno)),
                 ("the page's ghost reader reads as the game's", lambda: test_reader_matches_the_game(browser, args.ghost_dump, work))]
        failed = 0
        for name, fn in tests:
            try:
                fn()
                print("ok  ", name)
            except Failure as e:
                failed += 1
                print("FAIL", name + ":", e)
        own = [line for url, line in browser.console if url.startswith(server.url)]
        if own:
            failed += 1
            print("FAIL no console messages:\n  " + "\n  ".join(own[:20]))
        else:
            print("ok   no console messages")
        if args.keep:
            print("screenshots in", shots)
        return 1 if failed else 0
    except Failure as e:
        print("FAIL", e)
        return 1
    finally:
        if server:
            server.stop()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
