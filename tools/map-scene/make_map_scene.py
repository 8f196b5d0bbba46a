#!/usr/bin/env python3
"""Writes assets/scenes/MapScene.json and assets/prefabs/car_picture.json.

The level map is mostly repetition (nine markers with four looks, eight
roads), so it is generated from the table below; edit here, run again.

Geometry (canvas units of the 1024x576 reference): the map picture's pivot is
anchored at ANCHOR; at the zoomed-in scale 1 a town at map point q is centred
by the anchored position C - ANCHOR - q, which is the town's focus position
in LevelLoader. So q = C - ANCHOR - focus.
"""
import json, math, os

ROOT = os.path.join(os.path.dirname(__file__), '..', '..')
CANVAS = (1024, 576)
C = (CANVAS[0] / 2, CANVAS[1] / 2)
ANCHOR = (585, 427)
MAP_SIZE = (4020, 2120)
MAP_PIVOT = (0.393035, 0.740566)
OPEN_SCALE = 0.272727   # zoomed out: 1.1 x this; zoomed in: 1 (mapScaler 3.6667)

LEVELS = [  # name, landmark sprite, focus position
    ("Brauerei", "brauerei", (928, -59)),
    ("Velmarn", "velmarn", (679, -67)),
    ("Trier", "trier", (422, 198)),
    ("Saarbrücken", "saarbruecken", (417, 712)),
    ("Karlsruhe", "karlsruhe", (-578, 997)),
    ("Heidelberg", "heidelberg", (-991, 863)),
    ("Mannheim", "mannheim", (-636, 770)),
    ("Mainz", "mainz", (-323, 44)),
    ("Frankfurt", "frankfurt", (-699, -82)),
]
MARKER = (90, 102)  # pin size, pivot at its tip
ROAD_DRAW_SECONDS = 1.8


def town_point(focus):
    return (C[0] - ANCHOR[0] - focus[0], C[1] - ANCHOR[1] - focus[1])


def rt(pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), pivot=(0.5, 0.5), anchor_max=None):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "anchoredPosition": [round(pos[0], 2), round(pos[1], 2)], "sizeDelta": list(size), "pivot": list(pivot)}


def stretch(inset=0):
    return rt((0, 0), (-2 * inset, -2 * inset), (0, 0), (0.5, 0.5), (1, 1))


def image(sprite, color=None, raycast=False, aspect=False):
    c = {"type": "Image", "sprite": sprite, "raycastTarget": raycast}
    if color: c["color"] = color
    if aspect: c["preserveAspect"] = True
    return c


def text(t, size, color="#3b2410", bold=True, align="MiddleCenter", **extra):
    c = {"type": "Text", "text": t, "fontSize": size, "bold": bold, "color": color, "alignment": align, "raycastTarget": False}
    c.update(extra)
    return c


def call(target, component, method, arg=None):
    c = {"target": {"ref": target}, "component": component, "method": method}
    if arg is not None: c["arg"] = arg
    return c


def button(*calls):
    return {"type": "Button", "onClick": list(calls)}


CLICK = call("MapManager", "mapManager", "buttonClick")
LOADER = "LevelLoaderManager"


def curve(a, b, bend):
    """Points of a gentle curve from a to b (a quadratic bezier)."""
    mx, my = (a[0] + b[0]) / 2, (a[1] + b[1]) / 2
    dx, dy = b[0] - a[0], b[1] - a[1]
    length = math.hypot(dx, dy)
    nx, ny = -dy / length, dx / length
    cx, cy = mx + nx * bend * length, my + ny * bend * length
    pts = []
    for k in range(21):
        t = k / 20
        x = (1 - t) ** 2 * a[0] + 2 * (1 - t) * t * cx + t * t * b[0]
        y = (1 - t) ** 2 * a[1] + 2 * (1 - t) * t * cy + t * t * b[1]
        pts.append((x, y))
    return pts


def trimmed(pts, start, end):
    """Cuts `start` units off the front and `end` off the back of a polyline."""
    def cut_front(p, d):
        out = list(p)
        while len(out) > 1 and d > 0:
            seg = math.hypot(out[1][0] - out[0][0], out[1][1] - out[0][1])
            if seg <= d:
                d -= seg
                out.pop(0)
            else:
                t = d / seg
                out[0] = (out[0][0] + (out[1][0] - out[0][0]) * t, out[0][1] + (out[1][1] - out[0][1]) * t)
                d = 0
        return out
    return list(reversed(cut_front(list(reversed(cut_front(pts, start))), end)))


def road(index, a, b, extra_children=()):
    rel_b = (b[0] - a[0], b[1] - a[1])
    pts = curve((0, 0), rel_b, 0.12 if index % 2 == 0 else -0.12)
    # The pin stands above its tip: a road leaving upwards starts above it.
    start = 110 if rel_b[1] > abs(rel_b[0]) * 0.5 else 46
    pts = trimmed(pts, start, 18)
    return {
        "name": "Road", "active": False,
        "components": [
            rt((0, 0), (0, 0), (0.5, 0), (0.5, 0.5)),
            {"type": "UiLine", "points": [[round(x, 1), round(y, 1)] for x, y in pts], "width": 11,
             "color": "#f6e2a8", "outlineColor": "#2b2233", "outlineWidth": 3, "dashColor": "#d9a85a",
             "dashLength": 12, "dashWidth": 3, "raycastTarget": False},
            {"type": "Animator", "defaultClip": "draw",
             "clips": [{"name": "draw", "reveal": [{"time": 0, "value": [0, 0, 0]},
                                                    {"time": ROAD_DRAW_SECONDS, "value": [1, 0, 0]}]}]},
        ],
        "children": list(extra_children),
    }


def landmark(sprite, color=None):
    return {"name": "Landmark", "components": [rt((0, 24), (54, 54), (0.5, 0.5)), image("map_landmark_" + sprite, color)]}


def look(name, pin, sprite, clickable, active, extra=()):
    comps = [stretch(), image(pin, raycast=clickable)]
    if clickable:
        comps.append(button(call(LOADER, "LevelLoader", "showSingleplayerMultiplayerScreen"), CLICK))
    return {"name": name, "active": active, "components": comps,
            "children": [landmark(sprite, None if clickable else "#b8bec9")] + list(extra)}


def brewery_card():
    return {
        "name": "Brauerei",
        "components": [rt((-88, 0), (80, 110), (0.5, 0), (0.5, 0)), {"type": "LevelCard"}],
        "children": [
            {"name": "Mound", "components": [rt((0, 0), (80, 30), (0.5, 0), (0.5, 0)), image("map_card_post")]},
            {"name": "Flag", "active": False, "components": [rt((-14, 12), (56, 72), (0.5, 0), (0.15, 0)), image("map_card_flag")]},
            {"name": "Medal", "components": [rt((22, 84), (40, 50), (0.5, 0), (0.5, 0.5)), image("map_card_medal")]},
            {"name": "Signpost", "components": [rt((30, 10), (52, 46), (0.5, 0), (0.33, 0)), image("map_card_signpost")]},
        ],
    }


def marker(i):
    name, sprite, focus = LEVELS[i]
    q = town_point(focus)
    if i + 1 < len(LEVELS):
        nxt = town_point(LEVELS[i + 1][2])
        the_road = road(i, q, nxt)
    else:  # the last road leads to the medal of the finished tour
        goal = (q[0] + 230, q[1] + 40)
        the_road = road(i, q, goal, [{"name": "Goal", "components": [rt((goal[0] - q[0] + 4, goal[1] - q[1] + 6), (48, 60), (0.5, 0.5)), image("map_card_medal")]}])
    padlock = {"name": "Padlock", "components": [rt((28, 4), (30, 35), (0.5, 0.5)), image("map_padlock")]}
    children = [
        look("Locked", "map_town_locked", sprite, False, True, [padlock]),
        look("Completed", "map_town_finished", sprite, True, False),
        look("Open", "map_town_open", sprite, True, False),
        the_road,
        {"name": "NamePlate", "components": [rt((0, -22), (150, 34), (0.5, 0), (0.5, 0.5)), image("ui_panel")],
         "children": [{"name": "Name", "components": [stretch(), text(name, 21, bestFit=True, wrap=False)]}]},
    ]
    if i == 0:
        children.append(brewery_card())
    return {"name": name, "components": [rt(q, MARKER, (0.5, 0.5), (0.5, 0))], "children": children}


def round_button(name, sprite, pos, size, anchor, calls, caption=None, active=True):
    o = {"name": name, "components": [rt(pos, size, anchor, anchor), image(sprite, raycast=True), button(*calls)]}
    if not active: o["active"] = False
    if caption:
        o["children"] = [{"name": "Caption", "components": [rt((0, -size[1] / 2 - 14), (140, 26), (0.5, 0.5)), text(caption, 18, "#fff6d8")]}]
    return o


def side_panel():
    return {
        "name": "SidePanel",
        "components": [rt((-10, -10), (230, 470), (1, 1), (1, 1)), image("ui_panel", raycast=True),
                       {"type": "PointerOverPanel",
                        "onPointerEnter": [call("Canvas/MapParent/Map", "MapMovement", "setIsOnPanel", True)],
                        "onPointerExit": [call("Canvas/MapParent/Map", "MapMovement", "setIsOnPanel", False)]}],
        "children": [
            {"name": "Title", "components": [rt((0, -34), (200, 40), (0.5, 1)), text("Landkarte", 28)]},
            {"name": "MoneyBox", "components": [rt((0, -84), (190, 46), (0.5, 1)), image("", "#fff3d6")],
             "children": [
                 {"name": "Kronkorken", "components": [rt((26, 0), (36, 36), (0, 0.5)), image("ui_kronkorken")]},
                 {"name": "Money", "components": [rt((14, 0), (120, 40), (0.5, 0.5)), text("0", 26, align="MiddleRight")]},
             ]},
            {"name": "CarFrame", "components": [rt((0, -196), (190, 140), (0.5, 1)), image("", "#bfe6ff")],
             "children": [
                 {"name": "Ground", "components": [rt((0, 18), (190, 36), (0.5, 0), (0.5, 0.5)), image("", "#7acb4a")]},
                 {"prefab": "car_picture", "name": "WompelCarInMapOverlay", "scale": [0.62, 0.62, 1],
                  "overrides": {".": {"position": [0, 0]}}},
             ]},
            {"name": "WorkshopButton", "components": [rt((-52, 92), (72, 72), (0.5, 0)), image("ui_workshop", raycast=True),
                                                       button(CLICK, call(LOADER, "LevelLoader", "loadWorkshop"))],
             "children": [{"name": "Caption", "components": [rt((0, -50), (110, 26), (0.5, 0.5)), text("Werkstatt", 14, wrap=False)]}]},
            {"name": "MenuButton", "components": [rt((52, 92), (72, 72), (0.5, 0)), image("ui_home", raycast=True),
                                                   button(CLICK, call(LOADER, "LevelLoader", "loadMainMenu"))],
             "children": [{"name": "Caption", "components": [rt((0, -50), (110, 26), (0.5, 0.5)), text("Hauptmenü", 14, wrap=False)]}]},
        ],
    }


def focus_group(back=None, default=None, arrows=True):
    """Keyboard: Escape presses `back`, Enter and space `default`; the arrows move the focus unless told not to."""
    g = {"type": "FocusGroup", "arrowsMove": arrows}
    if back: g["backButtons"] = [{"ref": back, "component": "Button"}]
    if default: g["defaultButton"] = {"ref": default, "component": "Button"}
    return g


def mode_screen():
    panel = "Canvas/ModeScreen/Panel/"
    return {
        "name": "ModeScreen", "active": False,
        "components": [stretch(), focus_group(panel + "CloseButton", panel + "SingleButton"),
                       {"type": "PointerOverPanel",
                        "onPointerEnter": [call("Canvas/MapParent/Map", "MapMovement", "setIsOnPanel", True)],
                        "onPointerExit": [call("Canvas/MapParent/Map", "MapMovement", "setIsOnPanel", False)]}],
        "children": [
            {"name": "Blocker", "components": [stretch(), image("", "#00000000", raycast=True)]},
            {"name": "Panel", "components": [rt((-110, 0), (480, 330), (0.5, 0.5)), image("ui_panel", raycast=True)],
             "children": [
                 {"name": "LevelName", "components": [rt((0, -58), (400, 56), (0.5, 1)), text("", 42, bestFit=True, wrap=False)]},
                 {"name": "RecordLabel", "components": [rt((-80, 50), (150, 34), (0.5, 0.5)), text("Rekord:", 24, align="MiddleRight")]},
                 {"name": "Record", "components": [rt((80, 50), (150, 34), (0.5, 0.5)), text("0", 26, "#b33228", align="MiddleLeft")]},
                 {"name": "SingleButton", "components": [rt((0, -20), (280, 62), (0.5, 0.5)), image("ui_button_green", raycast=True),
                                                         button(CLICK, call(LOADER, "LevelLoader", "loadSinglePlayerLevel"))],
                  "children": [{"name": "Caption", "components": [stretch(), text("Einzelspieler", 26, "#ffffff")]}]},
                 {"name": "ChallengeButton", "components": [rt((0, -98), (280, 62), (0.5, 0.5)), image("ui_button_orange", raycast=True),
                                                            button(CLICK, call(LOADER, "LevelLoader", "loadMultiPlayerLevel"))],
                  "children": [{"name": "Caption", "components": [stretch(), text("Herausforderung", 26, "#ffffff")]}]},
                 {"name": "CloseButton", "components": [rt((-6, -6), (58, 58), (1, 1), (0.5, 0.5)), image("ui_back", raycast=True),
                                                        button(CLICK, call(LOADER, "LevelLoader", "closeModusScreen"))]},
             ]},
        ],
    }


def scene():
    levels = {"name": "Levels",
              "components": [rt((0, 0), (0, 0), MAP_PIVOT), {"type": "MyAnimatorScript", "Ll": {"ref": LOADER, "component": "LevelLoader"}}],
              "children": [marker(i) for i in range(len(LEVELS))]}
    the_map = {"name": "Map", "scale": [OPEN_SCALE, OPEN_SCALE, 1],
               "components": [rt((-224, 0), MAP_SIZE, (ANCHOR[0] / CANVAS[0], ANCHOR[1] / CANVAS[1]), MAP_PIVOT),
                              image("map_region"), {"type": "MapMovement", "moveSpeed": 0.5}],
               "children": [levels]}
    zoom = {"name": "ZoomButtons", "components": [rt((16, 16), (150, 76), (0, 0), (0, 0))],
            "children": [
                round_button("PlusButton", "ui_plus", (38, 38), (68, 68), (0, 0), [CLICK, call(LOADER, "LevelLoader", "zoom", True)]),
                round_button("MinusButton", "ui_minus", (38, 38), (68, 68), (0, 0), [CLICK, call(LOADER, "LevelLoader", "zoom", False)]),
            ]}
    # The map's own buttons by Tab; the arrows look around, Enter opens the level in view (LevelLoader).
    canvas = {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": list(CANVAS), "matchWidthOrHeight": 0.5},
                                               focus_group("Canvas/SidePanel/MenuButton", arrows=False)],
              "children": [{"name": "MapParent", "components": [stretch()], "children": [the_map]}, zoom, side_panel(), mode_screen()]}
    loader = {"name": LOADER, "components": [{
        "type": "LevelLoader",
        "mapParent": {"ref": "Canvas/MapParent"}, "modusParet": {"ref": "Canvas/ModeScreen"},
        "levelnameText": {"ref": "Canvas/ModeScreen/Panel/LevelName", "component": "Text"},
        "recordText": {"ref": "Canvas/ModeScreen/Panel/Record", "component": "Text"},
        "plusButton": {"ref": "Canvas/ZoomButtons/PlusButton", "component": "Button"},
        "minusButton": {"ref": "Canvas/ZoomButtons/MinusButton", "component": "Button"},
        "isZoomedIn": False,
        "map": {"ref": "Canvas/MapParent/Map", "component": "RectTransform"},
        "mapScaler": 3.6667, "zoomingFactor": 1.6, "positioningFactor": 1800,
        "singlePlayerButton": {"ref": "Canvas/ModeScreen/Panel/SingleButton", "component": "Button"},
        "multiPlayerButton": {"ref": "Canvas/ModeScreen/Panel/ChallengeButton", "component": "Button"},
        "singlePlayerCaption": {"ref": "Canvas/ModeScreen/Panel/SingleButton/Caption", "component": "Text"},
        "multiPlayerCaption": {"ref": "Canvas/ModeScreen/Panel/ChallengeButton/Caption", "component": "Text"},
    }]}
    manager = {"name": "MapManager", "components": [{
        "type": "mapManager",
        "currentMoneyText": {"ref": "Canvas/SidePanel/MoneyBox/Money", "component": "Text"},
        "wompelCarInMapOverlay": {"ref": "Canvas/SidePanel/CarFrame/WompelCarInMapOverlay"},
    }]}
    return {"format": 1, "name": "MapScene", "objects": [
        {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
         "components": [{"type": "Camera", "orthographicSize": 5, "backgroundColor": "#5aa43a"}]},
        {"prefab": "audiomanager", "name": "AudioManager"},
        # Started on its own (--scene MapScene), the map brings the shared overlay;
        # after the menu this copy removes itself and the menu's overlay covers the loads.
        {"prefab": "loading_overlay", "name": "LoadingOverlay"},
        loader, manager, canvas]}


def car_picture():
    def part(name, sprite, pos, size, active, scale=None, children=None):
        o = {"name": name, "components": [rt(pos, size)]}
        if sprite: o["components"].append(image(sprite))
        if not active: o["active"] = False
        if scale: o["scale"] = [scale, scale, 1]
        if children: o["children"] = children
        return o

    def holder(name, pos, variants):
        return {"name": name, "components": [rt(pos, (0, 0))], "children": variants}

    spoilers = [part("Spoiler0", None, (0, 0), (0, 0), True)] + [part(f"Spoiler{k}", f"car_spoiler_{k}", (0, 0), (80, 50), False) for k in (1, 2, 3)]
    exhausts = [part("Exhaust0", None, (0, 0), (0, 0), True)] + [part(f"Exhaust{k}", f"car_exhaust_{k}", (0, 0), (50, 30), False) for k in (1, 2, 3)]
    paints = [part(f"Paint{k}", f"car_topbox_paint{k}", (-5, 64), (160, 100), k == 0,
                   children=[part("Body", "car_chassis", (5, -64), (200, 35), True)]) for k in range(4)]
    def wheels():
        return [part(f"Wheel{k}", f"car_wheel_{k}", (0, 0), (70, 70), k == 0, [1, 1.1, 1.2][k] if k else None) for k in range(3)]
    root = {"name": "WompelCarPicture", "components": [rt((0, 0), (260, 170))], "children": [
        part("topbox", None, (-5, 64), (0, 0), True),
        holder("SpoilerHolder", (-80, 102), spoilers),
        holder("ExhaustHolder", (-116, 0), exhausts),
        holder("Chassis", (0, 0), paints),
        holder("FrontWheel", (68, -20), wheels()),
        holder("BackWheel", (-68, -20), wheels()),
    ]}
    return {"format": 1, "name": "car_picture", "root": root}


def write(path, data):
    with open(os.path.join(ROOT, path), "w", encoding="utf-8") as f:
        json.dump(data, f, indent=1, ensure_ascii=False)
        f.write("\n")


if __name__ == "__main__":
    write("assets/scenes/MapScene.json", scene())
    write("assets/prefabs/car_picture.json", car_picture())
