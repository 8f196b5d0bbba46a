#!/usr/bin/env python3
"""Writes the race's clips: assets/video/intro.json and outro.json (the
player's fitted car arriving at the start and rolling through the finish),
multiIntro.json (the duel:
both cars roll in from their sides of the brewery, "VS", name plates under
which the race shows both names from frame 60) and multiOutro.json (the
victory: the player's car on the podium with the cup). Edit, run, commit both.

Clip units: 1920x1080, origin bottom left; a layer's position is its centre.
The cars are built from the game's own sprites (car parts at 100 px a unit)."""
import json
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
VIDEO = os.path.join(HERE, "..", "..", "assets", "video")

GROUND = 200     # top of the grass line
INK = "#2b2233"  # the outline colour of the game's art


def key(frame, pos=None, scale=None, alpha=None, rotation=None, ease=None):
    k = {"frame": frame}
    if pos is not None:
        k["pos"] = [round(pos[0], 1), round(pos[1], 1)]
    if scale is not None:
        k["scale"] = scale
    if alpha is not None:
        k["alpha"] = alpha
    if rotation is not None:
        k["rotation"] = rotation
    if ease:
        k["ease"] = ease
    return k


def brewery_backdrop():
    """The brewery level's own three layers and its ground."""
    return [
        {"type": "sprite", "sprite": "bg_brauerei_far", "size": [1920, 1080], "keys": [key(0, (960, 540))]},
        {"type": "sprite", "sprite": "bg_brauerei_mid", "size": [1920, 600], "keys": [key(0, (960, GROUND + 290))]},
        {"type": "sprite", "sprite": "bg_brauerei_near", "size": [1920, 420], "keys": [key(0, (960, GROUND + 200))]},
        {"type": "rect", "size": [1920, GROUND], "color": "#a86a3c", "keys": [key(0, (960, GROUND / 2))]},
        {"type": "rect", "size": [1920, 26], "color": "#7acb4a", "outline": "#4f9a2e", "outlineWidth": 4,
         "keys": [key(0, (960, GROUND - 4))]},
    ]


# Whose car a clip shows: the race fills these parameters with the sprites of
# the player's fitted car ("my") and of the opponent's ghost ("enemy").
PLAYER, OPPONENT = "my", "enemy"
GHOST_ALPHA = 0.5  # the ghost car is the opponent's look at half alpha


def car(who, scale, path, facing=1, spin=-540, frames=None, alpha=None):
    """A car of the game's sprites moving along `path` [(frame, x, ease)],
    its wheels on the grass; facing -1 mirrors it (nose to the left). `who`
    names the parameters that give its parts (an unfitted spoiler or exhaust
    is an empty name, which the clip leaves out)."""
    s = 100 * scale
    root_y = GROUND + (0.35 + 0.2) * s  # wheel radius and wheel drop below the chassis centre
    parts = [
        ("{%sExhaust}" % who, (-1.16, 0.0), (0.5, 0.3)),
        ("{%sSpoiler}" % who, (-0.8, 1.02), (0.8, 0.5)),
        ("{%sPaint}" % who, (-0.05, 0.64), (1.6, 1.0)),
        ("car_chassis", (0.0, 0.0), (2.0, 0.35)),
    ]

    def keyed(dx, dy):
        keys = [key(f, (x + facing * dx * s, root_y + dy * s), ease=e, alpha=alpha) for f, x, e in path]
        keys[0]["scale"] = [facing, 1]
        return keys

    layers = []
    for sprite, (dx, dy), (w, h) in parts:
        layer = {"type": "sprite", "sprite": sprite, "size": [w * s, h * s], "keys": keyed(dx, dy), "bob": [3, 12]}
        if frames:
            layer["from"], layer["to"] = frames
        layers.append(layer)
    for dx in (0.68, -0.68):
        layer = {"type": "sprite", "sprite": "{%sWheel}" % who, "size": [0.7 * s, 0.7 * s], "spin": spin,
                 "keys": keyed(dx, -0.2)}
        if frames:
            layer["from"], layer["to"] = frames
        layers.append(layer)
    return layers


def dust(x, y, frame, direction):
    out = []
    for i in range(5):
        dx = direction * (40 + 36 * i)
        out.append({"type": "circle", "radius": 26 + 6 * i, "color": "#e8d9c0", "from": frame, "to": frame + 22,
                    "keys": [key(frame, (x, y + 10), scale=0.3, alpha=0.9),
                             key(frame + 20, (x + dx, y + 40 + 10 * i), scale=1.0, alpha=0.0, ease="out")]})
    return out


def star(radius_out, radius_in, points=12):
    pts = []
    for i in range(points * 2):
        r = radius_out if i % 2 == 0 else radius_in
        a = math.pi * i / points
        pts.append([round(r * math.sin(a), 1), round(r * math.cos(a), 1)])
    return pts


def name_plate(x, frame, accent):
    return [
        {"type": "rect", "size": [720, 110], "color": "#2b2233d9", "outline": accent, "outlineWidth": 8,
         "from": frame, "keys": [key(frame, (x, -80)), key(frame + 6, (x, 160), ease="back")]},
    ]


def multi_intro():
    layers = brewery_backdrop()
    # The two sides of the duel: warm for the player, cool for the opponent.
    layers += [
        {"type": "polygon", "color": "#ff8a1f47", "points": [[0, 0], [1010, 0], [910, 1080], [0, 1080]],
         "keys": [key(0, (-1100, 0)), key(12, (0, 0), ease="out")]},
        {"type": "polygon", "color": "#2f80ed47", "points": [[1010, 0], [1920, 0], [1920, 1080], [910, 1080]],
         "keys": [key(0, (1100, 0)), key(12, (0, 0), ease="out")]},
        # The spark where the two sides meet.
        {"type": "polygon", "color": "#fff6c8", "outline": INK, "outlineWidth": 5, "from": 12,
         "points": [[1000, 0], [1024, 0], [924, 1080], [900, 1080]],
         "keys": [key(12, (0, 0), alpha=0.0), key(16, alpha=1.0), key(30, alpha=0.55)]},
    ]
    layers += car(PLAYER, 1.7, [(0, -360, None), (36, 470, "out")])
    layers += dust(470 - 190, GROUND, 34, -1)
    layers += car(OPPONENT, 1.7, [(0, 2280, None), (36, 1450, "out")], facing=-1, spin=540, alpha=GHOST_ALPHA)
    layers += dust(1450 + 190, GROUND, 34, 1)
    # VS in a burst between them.
    layers += [
        {"type": "polygon", "color": "#ffd54a", "outline": INK, "outlineWidth": 6, "points": star(230, 150),
         "from": 38, "spin": 20, "keys": [key(38, (960, 560), scale=0.0), key(50, scale=1.0, ease="back")]},
        {"type": "circle", "radius": 125, "color": "#e53935", "outline": INK, "outlineWidth": 8, "from": 40,
         "keys": [key(40, (960, 560), scale=0.0), key(52, scale=1.0, ease="back")]},
        {"type": "text", "text": "VS", "fontSize": 150, "bold": True, "color": "#ffffff", "from": 44,
         "keys": [key(44, (960, 560), scale=0.0, rotation=-12), key(56, scale=1.0, rotation=0, ease="back")]},
        {"type": "text", "text": "WETTRENNEN", "fontSize": 130, "bold": True, "color": "#ffeb3b", "from": 6,
         "keys": [key(6, (960, 950), scale=0.0), key(18, scale=1.0, ease="back")]},
        {"type": "text", "text": "{level}", "fontSize": 60, "bold": True, "color": "#ffffff", "from": 14,
         "keys": [key(14, (960, 850), alpha=0.0), key(24, alpha=1.0)]},
    ]
    # Plates for the two names, which the race writes on top from frame 60.
    layers += name_plate(480, 52, "#ff8a1f") + name_plate(1440, 52, "#2f80ed")
    return {"format": 1, "name": "multiIntro", "frameCount": 90, "frameRate": 30, "size": [1920, 1080],
            "background": "#7fd0ff", "sound": "videoMultiIntro", "layers": layers}


def confetti(count, seed, start):
    rnd = random.Random(seed)
    colours = ["#e53935", "#ffd54a", "#43a047", "#1e88e5", "#ffffff", "#ff8a1f", "#ab47bc"]
    out = []
    for _ in range(count):
        x = rnd.uniform(0, 1920)
        f0 = start + rnd.randint(0, 40)
        fall = rnd.randint(50, 80)
        out.append({"type": "rect", "size": [rnd.choice([14, 18, 22]), 9], "color": rnd.choice(colours),
                    "spin": rnd.choice([-1, 1]) * rnd.randint(180, 540), "from": f0,
                    "keys": [key(f0, (x, 1120)), key(f0 + fall, (x + rnd.uniform(-160, 160), GROUND - 20))]})
    return out


def on_step(layers, step_top, first_frame, land_frame):
    """Car layers lifted onto a podium step, dropping in from above."""
    for layer in layers:
        for k in layer["keys"]:
            k["pos"][1] += step_top - GROUND
        layer["keys"][0]["pos"][1] += 900
        layer["from"] = first_frame
    return layers


def multi_outro():
    layers = brewery_backdrop()
    # Rays behind the podium, in front of the sky and the halls only.
    layers.insert(2, {"type": "polygon", "color": "#fff3b050", "points": star(560, 330, 14), "spin": 12,
                      "keys": [key(0, (960, 640), alpha=0.0), key(20, alpha=1.0)]})
    # The podium, the winner's step in the middle.
    steps = {"2": (560, 140, "#b0bec5"), "1": (960, 200, "#ffca28"), "3": (1360, 100, "#d7a86e")}
    for label in ("2", "3", "1"):
        x, h, colour = steps[label]
        layers.append({"type": "rect", "size": [400 if label == "1" else 360, h], "color": colour, "outline": INK,
                       "outlineWidth": 8, "keys": [key(0, (x, GROUND - h)), key(14, (x, GROUND + h / 2), ease="out")]})
        layers.append({"type": "text", "text": label, "fontSize": 90, "bold": True, "color": "#ffffff",
                       "keys": [key(0, (x, GROUND - h)), key(14, (x, GROUND + h / 2), ease="out")]})
    # The beaten opponent lands on the second step, the player's car on the top one.
    layers += on_step(car(OPPONENT, 1.3, [(20, 560, None), (34, 560, "back")], facing=-1, spin=0, alpha=GHOST_ALPHA),
                      GROUND + 140, 20, 34)
    layers += on_step(car(PLAYER, 1.7, [(14, 960, None), (30, 960, "back")], spin=0), GROUND + 200, 14, 30)
    # The cup above the winner.
    cup = [[-110, 70], [110, 70], [62, -60], [-62, -60]]
    layers += [
        {"type": "polygon", "color": "#ffca28", "outline": "#8a5a00", "outlineWidth": 8, "points": cup, "from": 30,
         "keys": [key(30, (960, 1500)), key(48, (960, 860), ease="back")]},
        {"type": "rect", "size": [36, 44], "color": "#ffb300", "outline": "#8a5a00", "outlineWidth": 5, "from": 30,
         "keys": [key(30, (960, 1418)), key(48, (960, 778), ease="back")]},
        {"type": "rect", "size": [150, 28], "color": "#8d6e63", "outline": INK, "outlineWidth": 5, "from": 30,
         "keys": [key(30, (960, 1386)), key(48, (960, 746), ease="back")]},
        {"type": "text", "text": "GEWONNEN!", "fontSize": 150, "bold": True, "color": "#ffeb3b", "from": 40,
         "keys": [key(40, (960, 970), scale=0.0), key(54, scale=1.0, ease="back")]},
        {"type": "sprite", "sprite": "ui_kronkorken", "size": [120, 120], "from": 56, "spin": 90,
         "keys": [key(56, (1330, 560), scale=0.0), key(66, scale=1.0, ease="back")]},
        {"type": "text", "text": "+1500", "fontSize": 110, "bold": True, "color": "#ffffff", "from": 56,
         "keys": [key(56, (1580, 560), scale=0.0), key(66, scale=1.0, ease="back")]},
    ]
    layers += confetti(70, 7, 30)
    return {"format": 1, "name": "multiOutro", "frameCount": 120, "frameRate": 30, "size": [1920, 1080],
            "background": "#81d4fa", "sound": "videoMultiOutro", "layers": layers}


def title_sign(frame, y, lines):
    """A wooden sign dropping in on two ropes, with its lines of text."""
    out = [
        {"type": "rect", "size": [10, 400], "color": "#6d4c41", "from": frame,
         "keys": [key(frame, (x, 1500)), key(frame + 12, (x, y + 230), ease="back")]}
        for x in (640, 1280)]
    out.append({"type": "rect", "size": [1120, 250], "color": "#e0a25a", "outline": INK, "outlineWidth": 8,
                "from": frame, "keys": [key(frame, (960, 1300)), key(frame + 12, (960, y), ease="back")]})
    out.append({"type": "rect", "size": [1060, 10], "color": "#c07a3a", "from": frame,
                "keys": [key(frame, (960, 1300 - 100)), key(frame + 12, (960, y - 100), ease="back")]})
    for text, size, colour, dy, start in lines:
        out.append({"type": "text", "text": text, "fontSize": size, "bold": True, "color": colour, "from": start,
                    "keys": [key(start, (960, y + dy), scale=0.0), key(start + 8, scale=1.0, ease="back")]})
    return out


def countdown(x, y):
    """3, 2, 1 on bottle caps, then LOS! in a burst."""
    out = []
    for label, frame, colour in (("3", 60, "#ffeb3b"), ("2", 85, "#ffc107"), ("1", 110, "#ff9800")):
        out += [
            {"type": "sprite", "sprite": "ui_kronkorken", "size": [300, 300], "from": frame, "to": frame + 24,
             "spin": 60, "keys": [key(frame, (x, y), scale=0.0), key(frame + 8, scale=1.0, ease="back"),
                                   key(frame + 20, alpha=1.0), key(frame + 24, alpha=0.0)]},
            {"type": "text", "text": label, "fontSize": 170, "bold": True, "color": colour, "from": frame,
             "to": frame + 24, "keys": [key(frame, (x, y), scale=0.0), key(frame + 8, scale=1.0, ease="back"),
                                         key(frame + 20, alpha=1.0), key(frame + 24, alpha=0.0)]},
        ]
    out += [
        {"type": "polygon", "color": "#ffd54a", "outline": INK, "outlineWidth": 6, "points": star(260, 170),
         "from": 135, "spin": 30, "keys": [key(135, (x, y), scale=0.0), key(145, scale=1.0, ease="back")]},
        {"type": "text", "text": "LOS!", "fontSize": 150, "bold": True, "color": "#e53935", "from": 135,
         "keys": [key(135, (x, y), scale=0.0, rotation=-10), key(145, scale=1.0, rotation=0, ease="back")]},
    ]
    return out


def race_intro():
    """The race's intro: the player's car, as it is fitted, rolls up to the
    start of the brewery (a town's intro swaps in its own pictures behind the
    road, tools/track/make_track.py), the level's name on a wooden sign, and
    the countdown."""
    layers = brewery_backdrop()
    layers += car(PLAYER, 1.6, [(0, -320, None), (40, 560, "out")])
    layers += dust(560 - 180, GROUND, 38, -1)
    layers += title_sign(16, 850, [("LEVEL", 56, "#8a4a17", 60, 24), ("{level}", 120, "#3b2410", -25, 28)])
    layers += countdown(1350, 520)
    return {"format": 1, "name": "intro", "frameCount": 150, "frameRate": 30, "size": [1920, 1080],
            "background": "#7fd0ff", "sound": "videoIntro", "layers": layers}


def finish_flag(x):
    """The checkered banner between two posts that the car rolls through."""
    out = [{"type": "rect", "size": [22, 560], "color": "#6d4c41", "outline": INK, "outlineWidth": 5,
            "keys": [key(0, (px, GROUND + 280))]} for px in (x - 260, x + 260)]
    out.append({"type": "rect", "size": [540, 120], "color": "#ffffff", "outline": INK, "outlineWidth": 6,
                "keys": [key(0, (x, GROUND + 500))]})
    for row in range(2):
        for col in range(9):
            if (row + col) % 2 == 0:
                out.append({"type": "rect", "size": [60, 60], "color": "#2b2233",
                            "keys": [key(0, (x - 240 + 60 * col, GROUND + 470 + 60 * row))]})
    return out


def race_outro():
    """The race's outro: the player's car rolls through the finish banner,
    "ZIEL!" and a shower of confetti; held faintly behind the completion panel."""
    layers = brewery_backdrop()
    layers.insert(2, {"type": "polygon", "color": "#fff3b050", "points": star(620, 360, 14), "spin": 10,
                      "from": 30, "keys": [key(30, (1300, 560), alpha=0.0), key(50, alpha=1.0)]})
    layers += finish_flag(1300)
    layers += car(PLAYER, 1.6, [(0, -320, None), (50, 1300, "out"), (119, 1360, None)])
    layers += dust(1300 - 180, GROUND, 48, -1)
    layers += [
        {"type": "text", "text": "ZIEL!", "fontSize": 190, "bold": True, "color": "#ffeb3b", "from": 40,
         "keys": [key(40, (700, 820), scale=0.0, rotation=-8), key(54, scale=1.0, rotation=0, ease="back")]},
        {"type": "sprite", "sprite": "ui_kronkorken", "size": [150, 150], "from": 60, "spin": 90,
         "keys": [key(60, (700, 620), scale=0.0), key(70, scale=1.0, ease="back")]},
    ]
    layers += confetti(60, 3, 40)
    return {"format": 1, "name": "outro", "frameCount": 120, "frameRate": 30, "size": [1920, 1080],
            "background": "#8fd8ff", "sound": "videoOutro", "layers": layers}


if __name__ == "__main__":
    for clip in (race_intro(), race_outro(), multi_intro(), multi_outro()):
        path = os.path.normpath(os.path.join(VIDEO, clip["name"] + ".json"))
        with open(path, "w", encoding="utf-8") as f:
            json.dump(clip, f, indent=1, ensure_ascii=False)
            f.write("\n")
        print("wrote", path)
