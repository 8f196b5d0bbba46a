#!/usr/bin/env python3
"""Writes the brewery level's track (assets/prefabs/track_brauerei.json): the
ground with its hills, plateaus and the chasm, every kind of obstacle, the two
ramps with their somersault tops, both stripes, the gravity zone, pickups,
three checkpoints, the finish and the brewery scenery (sky, clouds, brick
halls with copper kettles, hop field). The level scene places it as "Level".

Run: python3 tools/track/make_track_brauerei.py [output.json]

Rules the layout keeps (see docs/track.md): the first 110 units (about 18 s) are a
warm-up without obstacles; a plain jump carries the car about 7 units, so obstacles
stand at least 11 units apart; the 25 units after each checkpoint stay clear;
a car climbing faster than 1 unit per second cannot jump, so obstacles sit on
flat ground or on slopes of a few degrees only; after a ramp the ground
falls away, which gives a somersault the air time to come round; nothing
stands where a ramp or a somersault lands.
"""
import json
import math
import pathlib
import sys

OUT = pathlib.Path(__file__).resolve().parents[2] / "assets" / "prefabs" / "track_brauerei.json"
START, END = -30.0, 504.0

# Ground profile: (x, height) key points joined by smooth (cosine) steps.
PROFILE = [
    (START, 0), (30, 0), (46, 0.8), (50, 0.8), (64, 0), (78, 0), (86, 0.6), (90, 0.6), (98, 0), (104, 0), (108, 1.0), (114, 1.0),
    (121, -1.5), (152, -1.5), (158, 0), (162, 0), (194, 2.0), (200, 2.0), (212, 0),
    (368, 0), (372, 1.5), (382, 1.5), (389, -1.0), (409, -1.0), (416, 0), (END, 0),
]
# Gaps in the ground (the chasm).
GAPS = [(278.0, 282.0)]


def ground(x):
    for (x0, y0), (x1, y1) in zip(PROFILE, PROFILE[1:]):
        if x0 <= x <= x1:
            t = 0 if x1 == x0 else (x - x0) / (x1 - x0)
            return round(y0 + (y1 - y0) * (1 - math.cos(math.pi * t)) / 2, 3)
    return 0.0


def surface(x0, x1, step=1.0):
    # Flat runs need only their ends; curves get a point every `step`.
    xs = {x0, x1}
    for (a, ya), (b, yb) in zip(PROFILE, PROFILE[1:]):
        if b < x0 or a > x1:
            continue
        xs.update(x for x in (a, b) if x0 <= x <= x1)
        if ya != yb:
            x = a
            while x < b:
                if x0 <= x <= x1:
                    xs.add(round(x, 3))
                x += step
    return [[x, ground(x)] for x in sorted(xs)]


def ground_piece(name, x0, x1):
    pts = surface(x0, x1)
    return {
        "name": name, "tag": "Ground", "layer": "Ground",
        "components": [
            {"type": "EdgeCollider2D", "points": pts, "friction": 0.8},
            {"type": "ShapeRenderer", "shape": "Strip", "points": pts, "thickness": 14, "color": "#a86a3c",
             "outlineColor": "#7acb4a", "outlineWidth": 0.45, "sortingOrder": 1},
        ],
    }


def at(prefab, name, x, dy=0.0, **extra):
    o = {"prefab": prefab, "name": name, "position": [x, round(ground(x) + dy, 3)]}
    o.update(extra)
    return o


def obstacles():
    return [
        at("obstacle_bierfkasten", "Bierfkasten", 134, scale=[1.35, 1.35]),
        at("obstacle_fass", "Fass", 450, scale=[1.35, 1.35]),
        at("obstacle_melone", "Melone", 146, scale=[1.35, 1.35]),
        at("obstacle_blume", "Blume", 412, scale=[1.35, 1.35]),
        # Two barrels come rolling down the hill toward the climbing car.
        # They come loose late (3 camera half-heights), so they meet the car on the slope.
        at("obstacle_fass_rolling", "RollFass1", 176, 0.45, overrides={".": {"Obstacle": {"triggerRadius": 3}}}),
        at("obstacle_fass_rolling", "RollFass2", 188, 0.45, overrides={".": {"Obstacle": {"triggerRadius": 3}}}),
        at("obstacle_kiste", "Kiste", 240, scale=[1.35, 1.35]),
        at("obstacle_penguin", "Penguin", 264, scale=[1.35, 1.35]),
        at("obstacle_schlucht", "Schlucht", 280, scale=[2.0, 3.0]),
        at("obstacle_hund", "Hund", 300, scale=[1.35, 1.35]),
        at("obstacle_taube", "Taube", 314, 1.0, scale=[1.8, 1.8]),
        at("obstacle_mainzl", "Mainzl", 330, scale=[1.35, 1.35]),
        at("obstacle_schild", "Schild", 356, scale=[1.35, 1.35]),
        at("obstacle_pit", "Pit", 400, scale=[1.6, 1.6]),
        at("obstacle_fluss", "Fluss", 426, scale=[2.0, 1.0]),
        at("obstacle_schild_2", "Absperrschild", 438, scale=[1.35, 1.35]),
    ]


def zones():
    return [
        at("stripe_speed", "Beschleunigungsstreifen1", 72),
        at("ramp", "Rampe1", 111.8),
        at("zone_clear", "Aufraeumer", 126),
        at("gravity_zone", "Schwerkraftfeld", 330, 1.5, scale=[4.0, 1.0]),
        at("stripe_slow", "Verlangsamungsstreifen", 346),
        at("ramp", "Rampe2", 379.8),
        at("stripe_speed", "Beschleunigungsstreifen2", 460),
        at("zone_level", "Geradesteller", 466),
    ]


def pickups():
    bottles = [12, 15, 18, 21, 36, 40, 44, 48, 52, 56, 80, 84, 88, 92, 130, 140, 166, 197, 204, 208, 220, 224, 228, 246, 256, 272,
               286, 296, 306, 320, 340, 352, 360, 394, 406, 420, 432, 444, 456, 464]
    # Two bottles up in the air on the warm-up hill, for a first jump.
    out = [at("pickup_bottle", "Bottle%d" % i, x, 2.6 if x in (44, 48) else 0.9) for i, x in enumerate(bottles)]
    # Bottles along the ramps' arcs reward the somersault.
    for j, (x, y) in enumerate([(116, 4.2), (119, 5.0), (122, 4.6), (384, 5.5), (387, 6.3), (390, 5.7)]):
        out.append({"prefab": "pickup_bottle", "name": "BottleHigh%d" % j, "position": [x, y]})
    out += [at("pickup_hopfen", "Hopfendolde", 182, 2.6), at("pickup_hopfen", "Hopfendolde2", 270, 0.9),
            at("pickup_opener", "Flaschenoeffner", 250, 0.9), at("pickup_opener", "Flaschenoeffner2", 374, 0.9)]
    return out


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


def hills(name, width, speed, base, heights, color, order):
    layer = {"name": name, "layer": "Background", "position": [-width, 0],
             "components": [{"type": "ScrollingBackground", "scrolling": True, "parallax": True,
                             "parallaxSpeed": speed, "backgroundSize": width, "viewZone": width * 0.4}],
             "children": [dict(hill_strip("%s%d" % (name, i), width, base, heights, color, order, 0.0),
                               position=[i * width, 0]) for i in range(3)]}
    return layer


def scenery():
    # The sky is the camera's own clear colour: big translucent pictures and
    # full-screen fills cost the software renderer most of a frame. Only the
    # sun sits on a holder that follows the camera.
    sun = [{"name": "Sonnenschein", "position": [10, 6.4],
            "components": [{"type": "ShapeRenderer", "shape": "Circle", "radius": 1.5, "color": "#fff7cc",
                            "sortingOrder": -49}]},
           {"name": "Sonne", "position": [10, 6.4],
            "components": [{"type": "ShapeRenderer", "shape": "Circle", "radius": 1.05, "color": "#ffe066",
                            "outlineColor": "#ffc933", "outlineWidth": 0.08, "sortingOrder": -48}]}]
    sky = {"name": "Himmel", "layer": "Background", "position": [0, 0],
           "components": [{"type": "ScrollingBackground", "parallax": True, "parallaxSpeed": 1.0}],
           "children": sun}
    far = hills("Huegel", 40, 0.9, 1.4, [(1, 2.0), (3, 0.6)], "#c4e6a4", -36)
    # Clouds drift over the sky; the holder follows the camera, its layers drift left.
    cloud_holder = {
        "name": "Wolken", "layer": "Background", "position": [0, 0],
        "components": [
            {"type": "ScrollingBackground", "parallax": True, "parallaxSpeed": 1.0},
            {"type": "ParallaxParent", "parallaxEffectStrength": 0.5,
             "levels": [{"ref": "Kulisse/Wolken/Ruhig"}, {"ref": "Kulisse/Wolken/WolkenFern"},
                        {"ref": "Kulisse/Wolken/WolkenNah"}]},
        ],
        "children": [{"name": "Ruhig"}, clouds("WolkenFern", ["cloud_1", "cloud_0"], 14, -33, 7.5),
                     clouds("WolkenNah", ["cloud_0", "cloud_1"], 18, -32, 6.0)],
    }
    mid = strips("Brauerei", "bg_brauerei_mid", 3, 16, -30, -1.2, 1.25, 0.6)
    near = strips("Hopfenfeld", "bg_brauerei_near", 3, 16, -25, -1.6, 1.1, 0.35)
    return {"name": "Kulisse", "layer": "Background", "children": [sky, far, cloud_holder, mid, near]}


def track():
    pieces, x0 = [], START
    for i, (g0, g1) in enumerate(GAPS + [(END, END)]):
        pieces.append(ground_piece("Ground" if i == 0 else "Ground%d" % (i + 1), x0, g0))
        x0 = g1
    # Dark rock below the chasm picture, so the gap never shows the sky through the ground.
    chasm_floor = {"name": "SchluchtGrund", "position": [(GAPS[0][0] + GAPS[0][1]) / 2, ground(GAPS[0][0]) - 8.5],
                   "components": [{"type": "ShapeRenderer", "shape": "Box", "size": [GAPS[0][1] - GAPS[0][0] + 0.2, 16],
                                   "color": "#3c2a3a", "sortingOrder": 0}]}
    walls = [{"name": "WallStart", "tag": "Ground", "layer": "Ground", "position": [START, 5],
              "components": [{"type": "BoxCollider2D", "size": [1, 20]}]},
             {"name": "WallEnd", "tag": "Ground", "layer": "Ground", "position": [END, 5],
              "components": [{"type": "BoxCollider2D", "size": [1, 20]}]}]
    # A respawn puts the car at the checkpoint's own position, so they stand 0.6 up.
    checkpoints = [at("checkpoint", "Checkpoint%d" % (i + 1), x, 0.6) for i, x in enumerate([214, 290, 364])]
    objects = [{"name": "StartPoint", "position": [0, 0.6]}, scenery(), *pieces, chasm_floor, *walls, *zones(),
               *obstacles(), *pickups(), *checkpoints, at("finish", "LevelEnd", 474, scale=[1.4, 1.4])]
    return {"format": 1, "name": "track_brauerei", "root": {"name": "Level", "children": objects}}


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else OUT
    data = track()
    if len(sys.argv) > 2:
        data["name"] = sys.argv[2]
    out.write_text(json.dumps(data, indent=1) + "\n", encoding="utf-8")
    print("wrote", out)
