#!/usr/bin/env python3
"""Writes the brewery level's track (assets/prefabs/track_brauerei.json): the
ground with its hills, plateaus and the chasm, every kind of obstacle, the two
ramps with their somersault tops, both stripes, the gravity zone, pickups,
three checkpoints, the finish and the brewery scenery (sky, clouds, brick
halls with copper kettles, hop field). The level scene places it as "Level".

Run: python3 tools/track/make_track_brauerei.py [output.json]

Rules the layout keeps (see docs/track.md): a plain jump carries the car about
7 units, so obstacles stand at least 11 units apart; after a ramp the ground
falls away, which gives a somersault the air time to come round; nothing
stands where a ramp or a somersault lands.
"""
import json
import math
import pathlib
import sys

OUT = pathlib.Path(__file__).resolve().parents[2] / "assets" / "prefabs" / "track_brauerei.json"
START, END = -30.0, 460.0

# Ground profile: (x, height) key points joined by smooth (cosine) steps.
PROFILE = [
    (START, 0), (30, 0), (44, 1.4), (52, 1.4), (62, 0), (70, 0), (74, 1.0), (80, 1.0),
    (87, -1.5), (118, -1.5), (124, 0), (128, 0), (154, 5.0), (160, 5.0), (174, 0),
    (334, 0), (338, 1.5), (348, 1.5), (355, -1.0), (375, -1.0), (382, 0), (END, 0),
]
# Gaps in the ground (the chasm).
GAPS = [(244.0, 248.0)]


def ground(x):
    for (x0, y0), (x1, y1) in zip(PROFILE, PROFILE[1:]):
        if x0 <= x <= x1:
            t = 0 if x1 == x0 else (x - x0) / (x1 - x0)
            return round(y0 + (y1 - y0) * (1 - math.cos(math.pi * t)) / 2, 3)
    return 0.0


def surface(x0, x1, step=1.0):
    pts, x = [], x0
    while x < x1 - 1e-9:
        pts.append([round(x, 3), ground(x)])
        x += step
    pts.append([round(x1, 3), ground(x1)])
    return pts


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
        at("obstacle_bierfkasten", "Bierfkasten", 36, scale=[1.35, 1.35]),
        at("obstacle_fass", "Fass", 48, scale=[1.35, 1.35]),
        at("obstacle_melone", "Melone", 104, scale=[1.35, 1.35]),
        at("obstacle_blume", "Blume", 116, scale=[1.35, 1.35]),
        # Two barrels come rolling down the hill toward the climbing car.
        at("obstacle_fass_rolling", "RollFass1", 138, 0.45),
        at("obstacle_fass_rolling", "RollFass2", 150, 0.45),
        at("obstacle_kiste", "Kiste", 206, scale=[1.35, 1.35]),
        at("obstacle_penguin", "Penguin", 230, scale=[1.35, 1.35]),
        at("obstacle_schlucht", "Schlucht", 246, scale=[2.0, 3.0]),
        at("obstacle_hund", "Hund", 266, scale=[1.35, 1.35]),
        at("obstacle_taube", "Taube", 280, 1.0, scale=[1.35, 1.35]),
        at("obstacle_mainzl", "Mainzl", 296, scale=[1.35, 1.35]),
        at("obstacle_schild", "Schild", 322, scale=[1.35, 1.35]),
        at("obstacle_pit", "Pit", 366, scale=[1.6, 1.6]),
        at("obstacle_fluss", "Fluss", 392, scale=[2.0, 1.0]),
        at("obstacle_schild_2", "Absperrschild", 404, scale=[1.35, 1.35]),
    ]


def zones():
    return [
        at("stripe_speed", "Beschleunigungsstreifen1", 60),
        at("ramp", "Rampe1", 77.8),
        at("zone_clear", "Aufraeumer", 98),
        at("gravity_zone", "Schwerkraftfeld", 296, 1.5, scale=[4.0, 1.0]),
        at("stripe_slow", "Verlangsamungsstreifen", 312),
        at("ramp", "Rampe2", 345.8),
        at("stripe_speed", "Beschleunigungsstreifen2", 414),
        at("zone_level", "Geradesteller", 420),
    ]


def pickups():
    bottles = [12, 15, 18, 21, 40, 44, 48, 56, 92, 110, 132, 158, 166, 170, 186, 190, 194, 212, 222, 238, 252,
               262, 272, 286, 306, 318, 326, 360, 376, 388, 398, 410, 418]
    # Over the barrel a bottle for those who jump.
    out = [at("pickup_bottle", "Bottle%d" % i, x, 2.6 if x == 48 else 0.9) for i, x in enumerate(bottles)]
    # Bottles along the ramps' arcs reward the somersault.
    for j, (x, y) in enumerate([(82, 4.2), (85, 5.0), (88, 4.6), (350, 5.5), (353, 6.3), (356, 5.7)]):
        out.append({"prefab": "pickup_bottle", "name": "BottleHigh%d" % j, "position": [x, y]})
    out += [at("pickup_hopfen", "Hopfendolde", 160, 0.9), at("pickup_hopfen", "Hopfendolde2", 236, 0.9),
            at("pickup_opener", "Flaschenoeffner", 216, 0.9), at("pickup_opener", "Flaschenoeffner2", 340, 0.9)]
    return out


def strips(name, sprite, count, size, order, y, scale, parallax, view_zone=10.0):
    children = [{"name": "%s%d" % (name, i), "position": [i * size, 0],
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


def scenery():
    sky = strips("Himmel", "bg_brauerei_sky", 3, 16, -40, 6.5, 1.6, 0.97)
    far = strips("Huegel", "bg_brauerei_far", 3, 16, -35, 1.5, 2.0, 0.9)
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
    checkpoints = [at("checkpoint", "Checkpoint%d" % (i + 1), x, 0.6) for i, x in enumerate([180, 256, 330])]
    objects = [{"name": "StartPoint", "position": [0, 0.6]}, scenery(), *pieces, chasm_floor, *walls, *zones(),
               *obstacles(), *pickups(), *checkpoints, at("finish", "LevelEnd", 430)]
    return {"format": 1, "name": "track_brauerei", "root": {"name": "Level", "children": objects}}


if __name__ == "__main__":
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else OUT
    data = track()
    if len(sys.argv) > 2:
        data["name"] = sys.argv[2]
    out.write_text(json.dumps(data, indent=1) + "\n", encoding="utf-8")
    print("wrote", out)
