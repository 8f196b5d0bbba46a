#!/usr/bin/env python3
"""Writes assets/prefabs/track_brauerei.json: the first drivable brewery
track (ground chain with hills, one ramp, bottles, a hop cone, a bottle
opener, two checkpoints and the finish). The level scene places it under the
name "Level". Run: python3 tools/race/make_track_brauerei.py
"""
import json
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "assets", "prefabs", "track_brauerei.json")

# (start x, length, height) of each hill: one cosine bump.
HILLS = [(30, 30, 1.6), (118, 40, 2.6), (205, 26, 1.4), (236, 34, 2.2)]
START, END, STEP = -30, 380, 1.0


def ground(x):
    y = 0.0
    for x0, length, h in HILLS:
        if x0 <= x <= x0 + length:
            y += h * (1 - math.cos(2 * math.pi * (x - x0) / length)) / 2
    return round(y, 3)


def surface():
    pts, x = [], START
    while x <= END + 1e-9:
        pts.append([x, ground(x)])
        x += STEP
    return pts


def placed(prefab, name, x, dy, **extra):
    o = {"prefab": prefab, "name": name, "position": [x, round(ground(x) + dy, 3)]}
    o.update(extra)
    return o


def track():
    pts = surface()
    ground_obj = {
        "name": "Ground", "tag": "Ground", "layer": "Ground",
        "components": [
            {"type": "EdgeCollider2D", "points": pts, "friction": 0.8},
            {"type": "ShapeRenderer", "shape": "Strip", "points": pts, "thickness": 14, "color": "#a86a3c",
             "outlineColor": "#7acb4a", "outlineWidth": 0.45, "sortingOrder": 1},
        ],
    }
    # Walls at both ends keep a bouncing car on the track.
    walls = [{"name": "WallStart", "tag": "Ground", "layer": "Ground", "position": [START, 5],
              "components": [{"type": "BoxCollider2D", "size": [1, 20]}]},
             {"name": "WallEnd", "tag": "Ground", "layer": "Ground", "position": [END, 5],
              "components": [{"type": "BoxCollider2D", "size": [1, 20]}]}]
    bottles = [placed("pickup_bottle", "Bottle%d" % i, x, 0.9) for i, x in
               enumerate([14, 18, 22, 40, 45, 50, 98, 102, 140, 146, 176, 180, 184, 214, 252, 262])]
    # One bottle over the ramp's jump, for those who take off.
    bottles.append({"prefab": "pickup_bottle", "name": "BottleHigh", "position": [92, 4.2]})
    objects = [
        {"name": "StartPoint", "position": [0, 0.6]},
        ground_obj, *walls,
        {"prefab": "ramp", "name": "Ramp", "position": [82, 0]},
        *bottles,
        placed("pickup_hopfen", "Hopfendolde", 160, 0.9),
        placed("pickup_opener", "Flaschenoeffner", 196, 0.9),
        # The respawn puts the car at the checkpoint's own position: as high as the start point.
        placed("checkpoint", "Checkpoint1", 110, 0.6),
        placed("checkpoint", "Checkpoint2", 200, 0.6),
        placed("finish", "LevelEnd", 290, 0),
    ]
    return {"format": 1, "name": "track_brauerei", "root": {"name": "Level", "children": objects}}


if __name__ == "__main__":
    with open(OUT, "w", encoding="utf-8") as f:
        json.dump(track(), f, indent=1)
        f.write("\n")
    print("wrote", os.path.normpath(OUT))
