#!/usr/bin/env python3
"""Turns the level descriptions in tools/track/levels/*.json into the track
prefabs (assets/prefabs/track_<id>.json), the level scenes
(assets/scenes/level<Name>.json) and the towns' intro clips
(assets/video/intro_<id>.json) the game loads.

Run:  python3 tools/track/make_track.py              # every level
      python3 tools/track/make_track.py trier mainz  # some of them
      python3 tools/track/make_track.py --check [LEVEL or FILE.json ...]  # check only, write nothing
      python3 tools/track/make_track.py --draft ...  # a town picture not drawn yet: the brewery's stands in

A description that breaks a rule is refused with a message naming the file,
the entry and its x position; nothing is written then, and every file that is
written goes through a temporary file and a rename, so the game never finds a
half-written level. docs/levels.md explains the description and the rules.
"""
import json
import math
import os
import pathlib
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
LEVELS = pathlib.Path(__file__).resolve().parent / "levels"
PREFABS = ROOT / "assets" / "prefabs"
SCENES = ROOT / "assets" / "scenes"
SPRITES = ROOT / "assets" / "sprites"
VIDEOS = ROOT / "assets" / "video"
# The ground of every level as polylines, for the score server's web replay.
GROUNDS = ROOT / "assets" / "ghosts" / "grounds.json"

# Layout rules (docs/track.md and docs/levels.md say why).
MIN_OBSTACLE_GAP = 9.0      # free ground between two obstacles: a jump carries the car about 7 units
CLEAR_AFTER_CHECKPOINT = 8.0  # a respawned car needs room to get going again
CLEAR_AFTER_RAMP = 16.0     # where a ramp jump or a somersault lands
MAX_OBSTACLE_SLOPE = 0.22   # climbing faster than about 1 unit per second the car cannot jump
WARM_UP = 40.0              # no obstacle this close behind the start
FINISH_RUN_OUT = 20.0       # track left behind the finish for the outro's two seconds
# --draft: a scenery picture not drawn yet is stood in for by the brewery's.
DRAFT = False
FALL_WORDS = ("schlucht", "pit", "fluss")
# Physics obstacles move once released; where they stand is only where they start.
MOVERS = ("obstacle_fass_rolling", "obstacle_penguin", "obstacle_hund", "obstacle_taube")

KEYS = {"level", "id", "track", "start", "profile", "gaps", "ground", "sky", "obstacles", "zones", "bottles",
        "highBottles", "hops", "openers", "checkpoints", "finish", "scenery", "intro"}
REQUIRED = {"level", "id", "track", "profile", "obstacles", "zones", "bottles", "checkpoints", "finish", "scenery"}
PLACED_KEYS = {"prefab", "name", "x", "dy", "scale", "overrides"}


class LevelError(Exception):
    pass


class Description:
    """One level description, checked as it is read."""

    def __init__(self, path, data):
        self.path = path
        self.data = data
        self.where = pathlib.Path(path).name

    def fail(self, place, message):
        raise LevelError("%s: %s: %s" % (self.where, place, message))

    def number(self, value, place):
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
            self.fail(place, "expected a number, found %s" % json.dumps(value))
        return value

    def pair(self, value, place):
        if not isinstance(value, list) or len(value) != 2:
            self.fail(place, "expected [x, y], found %s" % json.dumps(value))
        return self.number(value[0], place), self.number(value[1], place)

    def items(self, key, place=None):
        value = self.data.get(key, [])
        if not isinstance(value, list):
            self.fail(place or key, "expected a list")
        return value


def prefab_root(name):
    path = PREFABS / (name + ".json")
    if not name or "/" in name or "\\" in name or name.startswith(".") or not path.is_file():
        return None
    return json.loads(path.read_text(encoding="utf-8"))["root"]


def collider_extent(root):
    """The x range of a prefab's colliders (activators and the like are made at run time)."""
    xs = []

    def walk(obj, ox, oy, sx, sy):
        pos = obj.get("position", [0, 0])
        scale = obj.get("scale", 1)
        if not isinstance(scale, list):
            scale = [scale, scale]
        ox, oy = ox + pos[0] * sx, oy + pos[1] * sy
        sx, sy = sx * scale[0], sy * scale[1]
        for c in obj.get("components", []):
            off = c.get("offset", [0, 0])
            cx = ox + off[0] * sx
            if c["type"] == "BoxCollider2D":
                xs.extend([cx - c["size"][0] / 2 * sx, cx + c["size"][0] / 2 * sx])
            elif c["type"] == "CircleCollider2D":
                xs.extend([cx - c["radius"] * sx, cx + c["radius"] * sx])
            elif c["type"] in ("PolygonCollider2D", "EdgeCollider2D"):
                xs.extend(cx + p[0] * sx for p in c.get("points", []))
        for child in obj.get("children", []):
            walk(child, ox, oy, sx, sy)

    walk(root, 0, 0, 1, 1)
    return (min(xs), max(xs)) if xs else (0.0, 0.0)


class Level:
    def __init__(self, desc):
        self.d = desc
        data = desc.data
        if not isinstance(data, dict):
            desc.fail("top level", "expected an object")
        unknown = sorted(set(data) - KEYS)
        if unknown:
            desc.fail(unknown[0], "unknown key (known: %s)" % ", ".join(sorted(KEYS)))
        missing = sorted(REQUIRED - set(data))
        if missing:
            desc.fail(missing[0], "missing")
        self.name = data["level"]
        self.id = data["id"]
        if not isinstance(self.name, str) or not self.name:
            desc.fail("level", "expected the level's name")
        if not isinstance(self.id, str) or not self.id.isascii() or not self.id.isidentifier() or not self.id.islower():
            desc.fail("id", "expected a lower-case ASCII word, found %s" % json.dumps(self.id))
        self.start, self.end = desc.pair(data["track"], "track")
        if self.end - self.start < 100:
            desc.fail("track", "the track must be at least 100 units long")
        self.start_x = desc.number(data.get("start", 0), "start")
        self.read_profile()
        self.read_gaps()
        self.objects = []  # (kind, index, name, prefab, x, extent) of everything placed, for the checks
        self.obstacles = [self.placed(o, "obstacles", i) for i, o in enumerate(desc.items("obstacles"))]
        self.zones = [self.placed(o, "zones", i) for i, o in enumerate(desc.items("zones"))]
        self.read_pickups()
        self.checkpoints = [desc.number(x, "checkpoints[%d]" % i) for i, x in enumerate(desc.items("checkpoints"))]
        finish = data["finish"]
        if not isinstance(finish, dict) or "x" not in finish:
            desc.fail("finish", "expected {\"x\": ..., \"scale\": ...}")
        self.finish = desc.number(finish["x"], "finish.x")
        self.finish_scale = desc.number(finish.get("scale", 1.4), "finish.scale")
        self.check()

    # -- reading --------------------------------------------------------------

    def read_profile(self):
        d = self.d
        pts = [d.pair(p, "profile[%d]" % i) for i, p in enumerate(d.items("profile"))]
        if len(pts) < 2:
            d.fail("profile", "needs at least two points")
        for i, ((x0, _), (x1, _)) in enumerate(zip(pts, pts[1:])):
            if x1 < x0:
                d.fail("profile[%d] at x %g" % (i + 1, x1), "x goes backwards (after %g)" % x0)
        if pts[0][0] != self.start or pts[-1][0] != self.end:
            d.fail("profile", "must run from the track's start %g to its end %g" % (self.start, self.end))
        self.profile = pts

    def read_gaps(self):
        d = self.d
        self.gaps = []
        for i, g in enumerate(d.items("gaps")):
            a, b = d.pair(g, "gaps[%d]" % i)
            place = "gaps[%d] at x %g" % (i, a)
            if not (self.start < a < b < self.end):
                d.fail(place, "a gap needs start < from < to < end")
            if self.gaps and a <= self.gaps[-1][1] + 2:
                d.fail(place, "overlaps or touches the gap before it")
            if self.ground(a) != self.ground(b):
                d.fail(place, "both edges of a chasm must be at the same height")
            self.gaps.append((a, b))

    def placed(self, o, key, i):
        d = self.d
        place = "%s[%d]" % (key, i)
        if not isinstance(o, dict):
            d.fail(place, "expected an object")
        unknown = sorted(set(o) - PLACED_KEYS)
        if unknown:
            d.fail(place, "unknown key %s" % json.dumps(unknown[0]))
        prefab = o.get("prefab")
        x = d.number(o.get("x"), place + ".x")
        name = o.get("name") or self.default_name(prefab)
        place = "%s[%d] (%s at x %g)" % (key, i, name, x)
        root = prefab_root(prefab) if isinstance(prefab, str) else None
        if root is None:
            d.fail(place, "unknown prefab %s (none in assets/prefabs)" % json.dumps(prefab))
        if not prefab.startswith("obstacle_" if key == "obstacles" else ("ramp", "stripe_", "gravity_", "zone_")):
            d.fail(place, "prefab %s does not belong under %s" % (prefab, key))
        if not isinstance(name, str):
            d.fail(place, "the name must be a text")
        if key == "obstacles":
            # The game tells an obstacle's kind (its sound, a fall or a crash) by the words of its name.
            word = prefab.split("_")[1]
            if word not in name.lower():
                d.fail(place, "the name must contain \"%s\": the game tells the kind by the name" % word)
        scale = o.get("scale", 1.0 if key == "zones" else 1.35)
        if isinstance(scale, list):
            sx, sy = d.pair(scale, place + ".scale")
        else:
            sx = sy = d.number(scale, place + ".scale")
        if sx <= 0 or sy <= 0:
            d.fail(place, "the scale must be positive")
        dy = d.number(o.get("dy", 0), place + ".dy")
        if "overrides" in o and not isinstance(o["overrides"], dict):
            d.fail(place, "overrides must be an object")
        lo, hi = collider_extent(root)
        entry = {"prefab": prefab, "name": name, "x": x, "dy": dy, "scale": [sx, sy], "overrides": o.get("overrides"),
                 "extent": (x + lo * sx, x + hi * sx), "place": place, "key": key}
        self.objects.append(entry)
        return entry

    def default_name(self, prefab):
        word = str(prefab).split("_", 1)[-1].split("_")[0].capitalize()
        taken = {o["name"] for o in self.objects}
        name, n = word, 1
        while name in taken:
            n += 1
            name = "%s%d" % (word, n)
        return name

    def read_pickups(self):
        d = self.d
        self.bottles = []
        for i, b in enumerate(d.items("bottles")):
            x, dy = d.pair(b, "bottles[%d]" % i) if isinstance(b, list) else (d.number(b, "bottles[%d]" % i), 0.9)
            self.bottles.append((x, dy))
        self.high_bottles = [d.pair(b, "highBottles[%d]" % i) for i, b in enumerate(d.items("highBottles"))]
        self.hops = [d.pair(b, "hops[%d]" % i) if isinstance(b, list) else (d.number(b, "hops[%d]" % i), 0.9)
                     for i, b in enumerate(d.items("hops"))]
        self.openers = [d.pair(b, "openers[%d]" % i) if isinstance(b, list) else (d.number(b, "openers[%d]" % i), 0.9)
                        for i, b in enumerate(d.items("openers"))]

    # -- ground ---------------------------------------------------------------

    def ground(self, x):
        for (x0, y0), (x1, y1) in zip(self.profile, self.profile[1:]):
            if x0 <= x <= x1:
                t = 0 if x1 == x0 else (x - x0) / (x1 - x0)
                return round(y0 + (y1 - y0) * (1 - math.cos(math.pi * t)) / 2, 3)
        return 0.0

    def slope(self, x):
        return abs(self.ground(x + 0.5) - self.ground(x - 0.5))

    def in_gap(self, x, margin=0.0):
        return next(((a, b) for a, b in self.gaps if a - margin < x < b + margin), None)

    # -- rules ----------------------------------------------------------------

    def check(self):
        d = self.d
        inside = lambda x: self.start < x < self.end
        if not inside(self.start_x) or self.in_gap(self.start_x, 3):
            d.fail("start at x %g" % self.start_x, "the car must start on the track, away from a chasm")
        if self.finish + FINISH_RUN_OUT > self.end or self.finish <= self.start_x:
            d.fail("finish at x %g" % self.finish, "needs %g units of track behind it (track ends at %g)"
                   % (FINISH_RUN_OUT, self.end))
        if self.in_gap(self.finish, 2):
            d.fail("finish at x %g" % self.finish, "stands inside a chasm")
        if len(self.checkpoints) < 3:
            d.fail("checkpoints", "a level needs three or more")
        for i, x in enumerate(self.checkpoints):
            place = "checkpoints[%d] at x %g" % (i, x)
            if i and x <= self.checkpoints[i - 1]:
                d.fail(place, "checkpoints must be in driving order")
            if not (self.start_x < x < self.finish):
                d.fail(place, "lies outside the race (start %g, finish %g)" % (self.start_x, self.finish))
            if self.in_gap(x, 1.5):
                d.fail(place, "lies inside a chasm: a respawn there falls straight in")
        for o in self.objects:
            x, (lo, hi) = o["x"], o["extent"]
            if not inside(lo) or not inside(hi):
                d.fail(o["place"], "lies off the track (%g to %g)" % (self.start, self.end))
            if hi >= self.finish:
                d.fail(o["place"], "lies beyond the finish at x %g" % self.finish)
        self.check_zones()
        self.check_obstacles()
        for i, (x, _) in enumerate(self.bottles + self.hops + self.openers):
            if not (self.start < x < self.finish):
                d.fail("pickup at x %g" % x, "lies outside the race (up to the finish at %g)" % self.finish)
        names = {}
        for o in self.objects:
            if o["name"] in names:
                d.fail(o["place"], "the name %s is used twice (also %s)" % (o["name"], names[o["name"]]))
            names[o["name"]] = o["place"]

    def check_zones(self):
        zones = sorted(self.zones, key=lambda z: z["extent"][0])
        for a, b in zip(zones, zones[1:]):
            if b["extent"][0] < a["extent"][1]:
                self.d.fail(b["place"], "overlaps %s (%g to %g)" % (a["place"], a["extent"][0], a["extent"][1]))
        for z in zones:
            if self.in_gap(z["x"], 1):
                self.d.fail(z["place"], "lies over a chasm")

    def check_obstacles(self):
        d = self.d
        ramps = [z["extent"][1] for z in self.zones if z["prefab"] == "ramp"]
        for o in self.obstacles:
            x, word = o["x"], o["name"].lower()
            falls = any(w in word for w in FALL_WORDS)
            if x < self.start_x + WARM_UP:
                d.fail(o["place"], "stands in the warm-up (the first %g units)" % WARM_UP)
            gap = self.in_gap(x, 0.5)
            if gap and not (falls and "schlucht" in word):
                d.fail(o["place"], "stands over the chasm at %g to %g" % gap)
            if "schlucht" in word and not gap:
                d.fail(o["place"], "a chasm obstacle needs a gap in the ground under it")
            if o["prefab"] not in MOVERS and self.slope(x) > MAX_OBSTACLE_SLOPE:
                d.fail(o["place"], "stands on a slope of %.2f (at most %g)" % (self.slope(x), MAX_OBSTACLE_SLOPE))
            for c in self.checkpoints:
                if c <= o["extent"][0] < c + CLEAR_AFTER_CHECKPOINT:
                    d.fail(o["place"], "stands less than %g units after the checkpoint at %g"
                           % (CLEAR_AFTER_CHECKPOINT, c))
            for r in ramps:
                if r <= o["extent"][0] < r + CLEAR_AFTER_RAMP:
                    d.fail(o["place"], "stands where the ramp ending at %g lands (keep %g units clear)"
                           % (r, CLEAR_AFTER_RAMP))
        plain = sorted(self.obstacles, key=lambda o: o["extent"][0])
        for a, b in zip(plain, plain[1:]):
            if b["extent"][0] - a["extent"][1] < MIN_OBSTACLE_GAP:
                d.fail(b["place"], "is less than %g units of ground after %s" % (MIN_OBSTACLE_GAP, a["place"]))

    # -- output ---------------------------------------------------------------

    def surface(self, x0, x1, step=1.0):
        # Flat runs need only their ends; curves get a point every `step`.
        xs = {x0, x1}
        for (a, ya), (b, yb) in zip(self.profile, self.profile[1:]):
            if b < x0 or a > x1:
                continue
            xs.update(x for x in (a, b) if x0 <= x <= x1)
            if ya != yb:
                x = a
                while x < b:
                    if x0 <= x <= x1:
                        xs.add(round(x, 3))
                    x += step
        return [[x, self.ground(x)] for x in sorted(xs)]

    def ground_piece(self, name, x0, x1):
        g = self.d.data.get("ground", {})
        pts = self.surface(x0, x1)
        piece = {
            "name": name, "tag": "Ground", "layer": "Ground",
            "components": [
                {"type": "EdgeCollider2D", "points": pts, "friction": 0.8},
                {"type": "ShapeRenderer", "shape": "Strip", "points": pts, "thickness": 14,
                 "color": g.get("color", "#a86a3c"), "outlineColor": g.get("grass", "#7acb4a"), "outlineWidth": 0.45,
                 "sortingOrder": 1},
            ],
        }
        decor = ground_decor(self, x0, x1, g.get("color", "#a86a3c"), g.get("style", "field"))
        if decor:
            piece["children"] = decor
        return piece

    def at(self, prefab, name, x, dy=0.0, **extra):
        o = {"prefab": prefab, "name": name, "position": [x, round(self.ground(x) + dy, 3)]}
        o.update(extra)
        return o

    def place_entry(self, e):
        extra = {}
        if e["scale"] != [1.0, 1.0]:
            extra["scale"] = [_num(v) for v in e["scale"]]
        if e["overrides"]:
            extra["overrides"] = e["overrides"]
        return self.at(e["prefab"], e["name"], _num(e["x"]), e["dy"], **extra)

    def pickups(self):
        out = [self.at("pickup_bottle", "Bottle%d" % i, _num(x), dy) for i, (x, dy) in enumerate(self.bottles)]
        out += [{"prefab": "pickup_bottle", "name": "BottleHigh%d" % j, "position": [_num(x), _num(y)]}
                for j, (x, y) in enumerate(self.high_bottles)]
        out += [self.at("pickup_hopfen", "Hopfendolde" + ("%d" % (i + 1) if i else ""), _num(x), dy)
                for i, (x, dy) in enumerate(self.hops)]
        out += [self.at("pickup_opener", "Flaschenoeffner" + ("%d" % (i + 1) if i else ""), _num(x), dy)
                for i, (x, dy) in enumerate(self.openers)]
        return out

    def track(self):
        pieces, x0 = [], self.start
        for i, (g0, g1) in enumerate(self.gaps + [(self.end, self.end)]):
            pieces.append(self.ground_piece("Ground" if i == 0 else "Ground%d" % (i + 1), x0, g0))
            x0 = g1
        rock = self.d.data.get("ground", {}).get("rock", "#3c2a3a")
        # Dark rock below each chasm picture, so a gap never shows the sky through the ground.
        floors = [{"name": "SchluchtGrund" + ("%d" % (i + 1) if i else ""), "position": [(a + b) / 2, self.ground(a) - 8.5],
                   "components": [{"type": "ShapeRenderer", "shape": "Box", "size": [b - a + 0.2, 16],
                                   "color": rock, "sortingOrder": 0}]} for i, (a, b) in enumerate(self.gaps)]
        walls = [{"name": "WallStart", "tag": "Ground", "layer": "Ground", "position": [self.start, 5],
                  "components": [{"type": "BoxCollider2D", "size": [1, 20]}]},
                 {"name": "WallEnd", "tag": "Ground", "layer": "Ground", "position": [self.end, 5],
                  "components": [{"type": "BoxCollider2D", "size": [1, 20]}]}]
        # A respawn puts the car at the checkpoint's own position, so they stand 0.6 up.
        checkpoints = [self.at("checkpoint", "Checkpoint%d" % (i + 1), _num(x), 0.6) for i, x in enumerate(self.checkpoints)]
        props = [prop(self, p) for p in self.d.data["scenery"].get("props", [])]
        objects = [{"name": "StartPoint", "position": [_num(self.start_x), round(self.ground(self.start_x) + 0.6, 3)]},
                   scenery(self.d, self.d.data["scenery"]), *props, *pieces, *floors, *walls,
                   *[self.place_entry(z) for z in self.zones], *[self.place_entry(o) for o in self.obstacles],
                   *self.pickups(), *checkpoints,
                   self.at("finish", "LevelEnd", _num(self.finish), scale=[self.finish_scale, self.finish_scale])]
        return {"format": 1, "name": "track_" + self.id, "root": {"name": "Level", "children": objects}}

    def ground_profile(self):
        """The drivable surface as the track draws it, piece by piece between the gaps,
        with the colours of the ground and the sky."""
        pieces, x0 = [], self.start
        for g0, g1 in self.gaps + [(self.end, self.end)]:
            pieces.append([[_num(x), _num(y)] for x, y in self.surface(x0, g0)])
            x0 = g1
        g = self.d.data.get("ground", {})
        s = self.d.data["scenery"]
        scenery = {
            "sun": s.get("sun", [10, 6.4]),
            "hills": [{k: h[k] for k in ("width", "speed", "base", "waves", "color")} for h in s.get("hills", [])],
            "clouds": [s.get("cloudsFar", 7.5), s.get("cloudsNear", 6.0)],
            "cloudSprites": list(s.get("clouds", ["cloud_0", "cloud_1"])),
            "layers": [{"sprite": l["sprite"], "y": l["y"], "scale": l["scale"], "parallax": l["parallax"],
                        "size": l.get("size", 16)} for l in s.get("layers", [])],
            "props": [{"sprite": p["sprite"], "x": _num(p["x"]), "y": round(self.ground(p["x"]) + p.get("dy", 0), 3),
                       "scale": p.get("scale", 1)} for p in s.get("props", [])],
        }
        # Size (world units) and pivot of each picture, so the replay draws them as the game does.
        sprites = json.loads((SPRITES / "manifest.json").read_text(encoding="utf-8"))["sprites"]
        scenery["gate"] = {"sprite": "levelend_gate", "x": _num(self.finish), "y": round(self.ground(self.finish), 3),
                           "scale": self.finish_scale}
        names = ({l["sprite"] for l in scenery["layers"]} | {p["sprite"] for p in scenery["props"]} |
                 set(scenery["cloudSprites"]) | {"levelend_gate"})
        scenery["pictures"] = {n: {"size": sprites[n]["size"], "pivot": sprites[n]["pivot"]}
                               for n in sorted(names) if n in sprites}
        return {"scene": "level" + self.name, "pieces": pieces, "finish": _num(self.finish),
                "color": g.get("color", "#a86a3c"), "grass": g.get("grass", "#7acb4a"),
                "rock": g.get("rock", "#3c2a3a"), "sky": self.d.data.get("sky", "#8fd3ff"), "scenery": scenery}

    def intro(self):
        """The race intro in the town: its far and middle pictures behind the
        road the car drives in on, and the level's name in the title."""
        if not self.d.data.get("intro"):
            return None
        clip = json.loads((VIDEOS / "intro.json").read_text(encoding="utf-8"))
        far, mid = picture(self.d, "bg_%s_far" % self.id, "intro"), picture(self.d, "bg_%s_mid" % self.id, "intro")
        # The road and everything after it stay; the sky, sun and hills give way to the town.
        road = next(i for i, layer in enumerate(clip["layers"]) if layer["type"] == "rect")
        town = [{"type": "sprite", "sprite": far, "size": [1920, 1080], "keys": [{"frame": 0, "pos": [960, 540]}]},
                {"type": "sprite", "sprite": mid, "size": [1920, 600], "keys": [{"frame": 0, "pos": [960, 450]}]}]
        clip["layers"] = town + clip["layers"][road:]
        clip["name"] = "intro_" + self.id
        clip["background"] = self.d.data.get("sky", clip["background"])
        return clip

    def scene(self):
        overrides = {
            "IngameManager": {"IngameManager": {"WompelCar": {"ref": "WompelCar"},
                                                "startPoint": {"ref": "Level/StartPoint"}}},
            "Main Camera": {"CameraFollow": {"target": {"ref": "WompelCar"}}},
            "Mini Camera": {"miniCameraScript": {"player": {"ref": "WompelCar"}}},
            "RaceCanvas/CanvasButtons/JumpButton": {
                "Button": {"onClick": [{"target": {"ref": "WompelCar"}, "component": "WompelCarMovement",
                                        "method": "jump"}]}},
        }
        if "sky" in self.d.data:
            overrides["Main Camera"]["Camera"] = {"backgroundColor": self.d.data["sky"]}
        if self.d.data.get("intro"):
            overrides["Intro"] = {"VideoPlayer": {"clip": "intro_" + self.id,
                                                  "parameters": [{"name": "level", "value": self.name}]}}
        start = [_num(self.start_x), round(self.ground(self.start_x) + 0.6, 3)]
        return {"format": 1, "name": "level" + self.name, "objects": [
            {"prefab": "level_common", "name": "LevelCommon", "overrides": overrides},
            {"prefab": "audiomanager", "name": "AudioManager"},
            {"prefab": "car", "name": "WompelCar", "position": start},
            {"prefab": "track_" + self.id, "name": "Level"},
        ]}


def _num(v):
    return int(v) if float(v).is_integer() else v


# -- scenery ------------------------------------------------------------------

def strips(name, sprite, count, size, order, y, scale, parallax, view_zone=10.0):
    # A hair wider than their spacing, so no seam shows between neighbours.
    children = [{"name": "%s%d" % (name, i), "position": [i * size, 0], "scale": [1.01, 1, 1],
                 "components": [{"type": "SpriteRenderer", "sprite": sprite, "sortingOrder": order}]}
                for i in range(count)]
    comps = [{"type": "ScrollingBackground", "scrolling": True, "parallax": parallax > 0,
              "parallaxSpeed": parallax, "backgroundSize": size, "viewZone": view_zone}]
    return {"name": name, "layer": "Background", "position": [-size * scale, y], "scale": [scale, scale, 1],
            "components": comps, "children": children}


def clouds(name, sprites, size, order, y):
    layer = strips(name, sprites[0], 3, size, order, y, 1.0, 0.0)
    layer["position"] = [-size, y]
    for i, strip in enumerate(layer["children"]):
        strip["components"] = []
        strip["children"] = [
            {"name": "Wolke%d" % k, "position": [dx, dy],
             "components": [{"type": "SpriteRenderer", "sprite": sprites[(i + k) % len(sprites)], "sortingOrder": order}]}
            for k, (dx, dy) in enumerate([(-4.0, 0.6 * (i % 2)), (3.5, 1.2 - 0.5 * (i % 2))])]
    return layer


# -- ground decor ------------------------------------------------------------
# The ground is drawn like the town around it: soil bands below the grass,
# stones, and the town's own (roots in fields and vineyards, slate, a coal
# seam, sandstone blocks, a kerb of paving stones in the cities). Drawing
# only: children without colliders, in the ground's sorting order, below the
# grass edge. Everything is placed from the x alone, so a level is the same
# on every run of the tool.
GROUND_STYLES = {
    # stones: colour mix towards, spacing; roots; kerb; seam; blocks
    "field": {"stone": "#c9b79c", "every": 3.1, "roots": "#5a3a22", "bands": (0.88, 0.76)},
    "vineyard": {"stone": "#5d6475", "every": 2.6, "roots": "#4a2e1c", "bands": (0.86, 0.72)},
    "limestone": {"stone": "#e6dcc4", "every": 2.4, "bands": (0.9, 0.8)},
    "coal": {"stone": "#b8a99a", "every": 3.4, "seam": "#2b2326", "bands": (0.86, 0.7)},
    "sandstone": {"stone": "#c0563f", "every": 2.2, "blocks": True, "bands": (0.88, 0.74)},
    "kerb": {"stone": "#a9a4a0", "every": 3.0, "kerb": "#c9c6c2", "bands": (0.85, 0.72)},
}


def shade(color, f):
    c = color.lstrip("#")
    r, g, b = (int(c[i:i + 2], 16) for i in (0, 2, 4))
    return "#%02x%02x%02x" % tuple(max(0, min(255, int(round(v * f)))) for v in (r, g, b))


def mix(a, b, t):
    a, b = a.lstrip("#"), b.lstrip("#")
    va = [int(a[i:i + 2], 16) for i in (0, 2, 4)]
    vb = [int(b[i:i + 2], 16) for i in (0, 2, 4)]
    return "#%02x%02x%02x" % tuple(int(round(x + (y - x) * t)) for x, y in zip(va, vb))


def wobble(x, k):
    # A fixed, smooth "random" in -1..1 for place x and stream k.
    return math.sin(x * 0.61 + k * 1.7) * 0.6 + math.sin(x * 1.37 + k * 3.1) * 0.4


def ground_decor(t, x0, x1, color, style):
    st = GROUND_STYLES.get(style)
    if st is None:
        raise LevelError("%s: ground.style \"%s\" is none of %s" % (t.d.path.name, style, ", ".join(sorted(GROUND_STYLES))))
    out = []
    surface = t.surface(x0, x1)

    def band(name, depth, wave, f, order=1):
        pts = [[x, round(y - depth - wave * (0.5 + 0.5 * wobble(x, depth)), 3)] for x, y in surface]
        return {"name": name, "components": [{"type": "ShapeRenderer", "shape": "Strip", "points": pts,
                                              "thickness": 14 - depth, "color": shade(color, f), "sortingOrder": order}]}

    out.append(band("Erdschicht", 1.7, 0.35, st["bands"][0]))
    out.append(band("Tiefenschicht", 3.6, 0.5, st["bands"][1]))
    if "seam" in st:
        # A thin dark seam between the two soil bands.
        seam = band("Floez", 2.7, 0.25, 1.0)
        seam["components"][0]["color"] = st["seam"]
        seam["components"][0]["thickness"] = 0.35
        out.append(seam)
    if "kerb" in st:
        kerb = band("Bordstein", 0.22, 0.0, 1.0)
        kerb["components"][0].update({"color": st["kerb"], "thickness": 0.5, "outlineColor": shade(st["kerb"], 0.7),
                                      "outlineWidth": 0.06})
        out.append(kerb)
    n, x = 0, x0 + 1.3
    while x < x1 - 0.6:
        y = t.ground(x)
        depth = 0.9 + 1.9 * (0.5 + 0.5 * wobble(x, 7))
        size = 0.2 + 0.18 * (0.5 + 0.5 * wobble(x, 11))
        tone = mix(color, st["stone"], 0.55 + 0.3 * wobble(x, 5))
        if st.get("blocks"):
            w, h = size * 3.2, size * 1.7
            shape = {"type": "ShapeRenderer", "shape": "Box", "size": [round(w, 3), round(h, 3)], "color": tone,
                     "outlineColor": shade(tone, 0.75), "outlineWidth": 0.05, "sortingOrder": 1}
        else:
            pts = []
            for k in range(6):
                a = k * math.pi / 3 + 0.4 * wobble(x, k)
                r = size * (0.75 + 0.25 * wobble(x, k + 20))
                pts.append([round(r * 1.35 * math.cos(a), 3), round(r * math.sin(a), 3)])
            shape = {"type": "ShapeRenderer", "shape": "Polygon", "points": pts, "color": tone,
                     "outlineColor": shade(tone, 0.7), "outlineWidth": 0.04, "sortingOrder": 1}
        out.append({"name": "Stein%d" % n, "position": [round(x, 3), round(y - depth, 3)], "components": [shape]})
        n += 1
        if "roots" in st and n % 2 == 0:
            rx = x + 0.9
            ry = t.ground(rx) - 0.3
            length = 0.55 + 0.45 * (0.5 + 0.5 * wobble(rx, 13))
            bend = 0.25 * wobble(rx, 17)
            pts = [[0, 0], [round(bend, 3), round(-length * 0.5, 3)], [round(bend * 0.4 + 0.12, 3), round(-length, 3)]]
            out.append({"name": "Wurzel%d" % n, "position": [round(rx, 3), round(ry, 3)],
                        "components": [{"type": "ShapeRenderer", "shape": "Line", "points": pts, "color": st["roots"],
                                        "outlineWidth": 0.07, "sortingOrder": 1}]})
        x += st["every"] * (0.75 + 0.5 * (0.5 + 0.5 * wobble(x, 3)))
    return out


def hill_strip(name, width, base, heights, color, order, phase):
    # One period of rolling hills; both ends at the same height so strips join.
    pts = []
    n = 40
    for k in range(n + 1):
        x = width * k / n
        y = base + sum(h * (1 - math.cos(2 * math.pi * (f * x / width + phase))) / 2 for f, h in heights)
        pts.append([round(x - width / 2, 3), round(y, 3)])
    return {"name": name, "components": [{"type": "ShapeRenderer", "shape": "Strip", "points": pts, "thickness": 12,
                                          "color": color, "sortingOrder": order}]}


def hills(h):
    width = h["width"]
    return {"name": h["name"], "layer": "Background", "position": [-width, 0],
            "components": [{"type": "ScrollingBackground", "scrolling": True, "parallax": True,
                            "parallaxSpeed": h["speed"], "backgroundSize": width, "viewZone": width * 0.4}],
            "children": [dict(hill_strip("%s%d" % (h["name"], i), width, h["base"], h["waves"], h["color"],
                                         h.get("order", -36), 0.0), position=[i * width, 0]) for i in range(3)]}


def scenery(desc, s):
    if not isinstance(s, dict):
        desc.fail("scenery", "expected an object")
    # The sky is the camera's own clear colour: big translucent pictures and
    # full-screen fills cost the software renderer most of a frame. Only the
    # sun sits on a holder that follows the camera.
    sx, sy = s.get("sun", [10, 6.4])
    sun = [{"name": "Sonnenschein", "position": [sx, sy],
            "components": [{"type": "ShapeRenderer", "shape": "Circle", "radius": 1.5,
                            "color": s.get("sunGlow", "#fff7cc"), "sortingOrder": -49}]},
           {"name": "Sonne", "position": [sx, sy],
            "components": [{"type": "ShapeRenderer", "shape": "Circle", "radius": 1.05, "color": s.get("sunColor", "#ffe066"),
                            "outlineColor": s.get("sunOutline", "#ffc933"), "outlineWidth": 0.08, "sortingOrder": -48}]}]
    sky = {"name": "Himmel", "layer": "Background", "position": [0, 0],
           "components": [{"type": "ScrollingBackground", "parallax": True, "parallaxSpeed": 1.0}],
           "children": sun}
    layers = [sky]
    for i, h in enumerate(s.get("hills", [])):
        layers.append(hills(h))
    # Clouds drift over the sky; the holder follows the camera, its layers drift left.
    c0, c1 = (picture(desc, c, "scenery.clouds") for c in s.get("clouds", ["cloud_0", "cloud_1"]))
    layers.append({
        "name": "Wolken", "layer": "Background", "position": [0, 0],
        "components": [
            {"type": "ScrollingBackground", "parallax": True, "parallaxSpeed": 1.0},
            {"type": "ParallaxParent", "parallaxEffectStrength": 0.5,
             "levels": [{"ref": "Kulisse/Wolken/Ruhig"}, {"ref": "Kulisse/Wolken/WolkenFern"},
                        {"ref": "Kulisse/Wolken/WolkenNah"}]},
        ],
        "children": [{"name": "Ruhig"}, clouds("WolkenFern", [c1, c0], 14, -33, s.get("cloudsFar", 7.5)),
                     clouds("WolkenNah", [c0, c1], 18, -32, s.get("cloudsNear", 6.0))],
    })
    for i, layer in enumerate(s.get("layers", [])):
        place = "scenery.layers[%d]" % i
        if not isinstance(layer, dict) or not {"name", "sprite", "y", "scale", "parallax", "order"} <= set(layer):
            desc.fail(place, "needs name, sprite, y, scale, parallax and order")
        sprite = picture(desc, layer["sprite"], place)
        layers.append(strips(layer["name"], sprite, layer.get("count", 3), layer.get("size", 16),
                             layer["order"], layer["y"], layer["scale"], layer["parallax"]))
    return {"name": "Kulisse", "layer": "Background", "children": layers}


def picture(desc, sprite, place):
    """A sprite name that exists in assets/sprites (with --draft, the brewery's stands in)."""
    sprite = str(sprite)
    if "/" not in sprite and "\\" not in sprite and (SPRITES / (sprite + ".svg")).is_file():
        return sprite
    if not DRAFT:
        desc.fail(place, "unknown sprite %s (none in assets/sprites)" % json.dumps(sprite))
    stand_in = "bg_brauerei_" + sprite.rsplit("_", 1)[-1]
    print("make_track: draft: %s: %s stands in for %s" % (desc.where, stand_in, sprite), file=sys.stderr)
    return stand_in


def prop(level, p):
    """A picture standing beside the track (no collider): town details in front of the scenery."""
    d = level.d
    if not isinstance(p, dict) or not {"name", "sprite", "x"} <= set(p):
        d.fail("scenery.props", "each prop needs name, sprite and x")
    sprite = picture(d, p["sprite"], "scenery.props (%s)" % p["name"])
    x = d.number(p["x"], "scenery.props (%s).x" % p["name"])
    return {"name": p["name"], "position": [_num(x), round(level.ground(x) + p.get("dy", 0), 3)],
            "scale": p.get("scale", 1),
            "components": [{"type": "SpriteRenderer", "sprite": sprite, "sortingOrder": p.get("order", -5)}]}


# -- files --------------------------------------------------------------------

def load(path):
    path = pathlib.Path(path)
    try:
        data = json.loads(path.read_text(encoding="utf-8"))
    except (OSError, UnicodeDecodeError) as e:
        raise LevelError("%s: cannot be read: %s" % (path.name, e))
    except json.JSONDecodeError as e:
        raise LevelError("%s: line %d column %d: not JSON: %s" % (path.name, e.lineno, e.colno, e.msg))
    try:
        return Level(Description(path, data))
    except (KeyError, TypeError, ValueError, IndexError) as e:
        raise LevelError("%s: malformed description (%s: %s)" % (path.name, type(e).__name__, e))


def write_atomically(path, data):
    text = json.dumps(data, indent=1, ensure_ascii=False) + "\n"
    fd, tmp = tempfile.mkstemp(dir=path.parent, prefix="." + path.name, suffix=".tmp")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main(argv):
    global DRAFT
    check_only = "--check" in argv
    DRAFT = "--draft" in argv
    args = [a for a in argv if a not in ("--check", "--draft")]
    if args:
        paths = [pathlib.Path(a) if a.endswith(".json") else LEVELS / (a + ".json") for a in args]
    else:
        paths = sorted(LEVELS.glob("*.json"))
    if not paths:
        print("make_track: no level descriptions given", file=sys.stderr)
        return 2
    try:
        levels = [load(p) for p in paths]
        # Everything is built and checked before the first file is written.
        outputs = []
        for lv in levels:
            outputs.append((PREFABS / ("track_%s.json" % lv.id), lv.track()))
            outputs.append((SCENES / ("level%s.json" % lv.name), lv.scene()))
            intro = lv.intro()
            if intro:
                outputs.append((VIDEOS / ("intro_%s.json" % lv.id), intro))
    except LevelError as e:
        print("make_track: refused: %s" % e, file=sys.stderr)
        return 1
    # Levels not rebuilt this time keep their entry.
    try:
        grounds = json.loads(GROUNDS.read_text(encoding="utf-8"))
    except (OSError, ValueError):
        grounds = {}
    if not isinstance(grounds, dict) or not isinstance(grounds.get("levels"), dict):
        grounds = {"levels": {}}
    for lv in levels:
        profile = lv.ground_profile()
        grounds["levels"][profile.pop("scene")] = profile
    grounds["levels"] = dict(sorted(grounds["levels"].items()))
    outputs.append((GROUNDS, grounds))
    if check_only:
        for lv in levels:
            print("ok", lv.name)
        return 0
    for path, data in outputs:
        write_atomically(path, data)
        print("wrote", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
