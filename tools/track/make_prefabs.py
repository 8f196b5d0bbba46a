#!/usr/bin/env python3
"""Writes the obstacle, zone and scenery prefabs to assets/prefabs.

The JSON files are the source of truth and may be edited by hand; this script
only keeps the many obstacle prefabs consistent when their common shape changes.
"""
import json
import pathlib

OUT = pathlib.Path(__file__).resolve().parents[2] / "assets" / "prefabs"


def write(name, root):
    (OUT / f"{name}.json").write_text(json.dumps({"format": 1, "name": name, "root": root}, indent=1) + "\n")


def sprite(name, order=6):
    return {"type": "SpriteRenderer", "sprite": name, "sortingOrder": order}


def trigger_box(w, h, ox=0.0, oy=None):
    return {"type": "BoxCollider2D", "size": [w, h], "offset": [ox, h / 2 if oy is None else oy], "isTrigger": True}


# Plain obstacles: a picture standing on the ground and a trigger a little
# smaller than the picture, so a near miss stays a miss.
PLAIN = {
    "obstacle_fass": ("Fass", "obstacle_fass", 0.62, 0.9),
    "obstacle_kiste": ("Kiste", "obstacle_kiste", 0.78, 0.82),
    "obstacle_schild": ("Schild", "obstacle_schild", 0.4, 1.2),
    "obstacle_schild_2": ("Absperrschild", "obstacle_schild_2", 1.0, 0.85),
    "obstacle_bierfkasten": ("Bierfkasten", "obstacle_bierkasten", 0.72, 0.45),
    "obstacle_melone": ("Melone", "obstacle_melone", 0.6, 0.48),
    "obstacle_mainzl": ("Mainzl", "obstacle_mainzl", 0.4, 0.82),
    "obstacle_blume": ("Blume", "obstacle_blume", 0.36, 0.82),
}

for prefab, (name, pic, w, h) in PLAIN.items():
    write(prefab, {"name": name, "layer": "Obstacle",
                   "components": [sprite(pic), trigger_box(w, h), {"type": "Obstacle"}]})

# Holes and water: the top edge of the picture is the ground line; the trigger
# sits in the hole. Stretch in x with the object's scale.
write("obstacle_schlucht", {
    "name": "Schlucht", "layer": "Obstacle",
    "components": [sprite("obstacle_schlucht", 2), trigger_box(1.9, 0.8, 0, -1.4),
                   {"type": "Obstacle", "dontDestroy": True}]})
write("obstacle_pit", {
    "name": "Pit", "layer": "Obstacle",
    "components": [sprite("obstacle_pit", 2), trigger_box(0.9, 0.25, 0, 0.05),
                   {"type": "Obstacle", "dontDestroy": True}]})
write("obstacle_fluss", {
    "name": "Fluss", "layer": "Obstacle",
    "components": [sprite("obstacle_fluss", 2), trigger_box(1.9, 0.25, 0, 0.05),
                   {"type": "Obstacle", "dontDestroy": True}]})


def physics(name, pic, body, solid, trig, extra=(), frozen_y=False):
    comps = [sprite(pic), dict({"type": "Rigidbody2D"}, **body), solid, trig,
             {"type": "Obstacle", "isPhysicsObject": True}]
    comps += list(extra)
    return {"name": name, "layer": "Obstacle", "components": comps}


# Physics obstacles wait frozen and come loose when the car is near.
write("obstacle_fass_rolling", physics(
    "RollFass", "obstacle_fass_rolling", {"mass": 0.3, "angularDrag": 0.05},
    {"type": "CircleCollider2D", "radius": 0.38, "friction": 0.0},
    {"type": "CircleCollider2D", "radius": 0.36, "isTrigger": True},
    [{"type": "barrelScript"}]))
write("obstacle_penguin", physics(
    "Penguin", "obstacle_penguin_0", {"mass": 1.0},
    {"type": "BoxCollider2D", "size": [0.5, 0.76], "offset": [0, 0.38], "friction": 0.1},
    trigger_box(0.46, 0.72),
    [{"type": "penguinScript"},
     {"type": "SpriteFlipbook", "frames": ["obstacle_penguin_0", "obstacle_penguin_1", "obstacle_penguin_0",
                                           "obstacle_penguin_2"], "framesPerSecond": 10, "whileMoving": True}]))
write("obstacle_hund", physics(
    "Hund", "obstacle_hund", {"mass": 2.0},
    {"type": "BoxCollider2D", "size": [0.9, 0.5], "offset": [0, 0.25], "friction": 0.6},
    trigger_box(0.84, 0.48)))
write("obstacle_taube", physics(
    "Taube", "obstacle_taube_0", {"mass": 0.5, "gravityScale": 0},
    {"type": "CircleCollider2D", "radius": 0.22},
    {"type": "CircleCollider2D", "radius": 0.2, "isTrigger": True},
    [{"type": "SpriteFlipbook", "frames": ["obstacle_taube_0", "obstacle_taube_1"], "framesPerSecond": 6}]))

# Zones.
for prefab, name, pic, slow in (("stripe_speed", "Beschleunigungsstreifen", "zone_beschleunigung", False),
                                ("stripe_slow", "Verlangsamungsstreifen", "zone_verlangsamung", True)):
    write(prefab, {"name": name, "layer": "Trigger",
                   "components": [sprite(pic, 3), trigger_box(2.0, 0.8, 0, 0.3),
                                  {"type": "accelerationStripe", "slowDown": slow}]})
write("gravity_zone", {"name": "Schwerkraftfeld", "layer": "Trigger",
                       "components": [sprite("zone_gravity", 1), trigger_box(3.0, 3.0, 0, 0),
                                      {"type": "gravityModifier"}]})
write("zone_clear", {"name": "Aufraeumer", "layer": "Trigger",
                     "components": [trigger_box(1.0, 6.0, 0, 2.0), {"type": "destroyOnTrigger"}]})
write("zone_level", {"name": "Geradesteller", "layer": "Trigger",
                     "components": [trigger_box(0.6, 4.0, 0, 1.5), {"type": "fixRotation"}]})
