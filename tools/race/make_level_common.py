#!/usr/bin/env python3
"""Writes assets/prefabs/level_common.json: everything a level scene needs
besides the car, the audio manager and the track (race manager, cameras,
videos, overlay, driving control, pause menu, game-over popup, completion
screen, ghost car template).

The race manager addresses several of these objects by child position; the
order of the children below is therefore part of the contract (docs/race.md).
Run it again after a change: python3 tools/race/make_level_common.py
"""
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "assets", "prefabs", "level_common.json")

DARK = "#3b2410"
WHITE = "#ffffff"


def rect(pos=(0, 0), size=(100, 100), anchor=(0.5, 0.5), anchor_max=None, pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "anchorMin": list(anchor), "anchorMax": list(anchor_max or anchor),
            "anchoredPosition": list(pos), "sizeDelta": list(size), "pivot": list(pivot)}


def stretch():
    return rect((0, 0), (0, 0), (0, 0), (1, 1))


def obj(name, components=(), children=(), **keys):
    o = {"name": name}
    o.update(keys)
    if components:
        o["components"] = list(components)
    if children:
        o["children"] = list(children)
    return o


def text(value, size=48, color=WHITE, align="MiddleCenter", bold=True, **extra):
    t = {"type": "Text", "text": value, "fontSize": size, "color": color, "bold": bold, "alignment": align,
         "raycastTarget": False}
    t.update(extra)
    return t


def image(sprite="", color=WHITE, raycast=False, preserve=True):
    i = {"type": "Image", "color": color, "raycastTarget": raycast}
    if sprite:
        i["sprite"] = sprite
        i["preserveAspect"] = preserve
    return i


def call(target, component, method, arg=None):
    c = {"target": {"ref": target}, "component": component, "method": method}
    if arg is not None:
        c["arg"] = arg
    return c


def click(*calls):
    return {"type": "Button", "onClick": list(calls)}


def focus_group(back=None, default=None):
    """Keyboard: Escape presses `back`, Enter and space `default` (paths from the prefab's root)."""
    g = {"type": "FocusGroup"}
    if back:
        g["backButtons"] = [{"ref": back, "component": "Button"}]
    if default:
        g["defaultButton"] = {"ref": default, "component": "Button"}
    return g


MANAGER = "IngameManager"
SOUND = call(MANAGER, "IngameManager", "buttonClick")


def menu_button(name, icon, caption, pos, calls, size=(600, 130), tag=None):
    """An orange button as in the menu: child 0 its icon, child 1 its caption."""
    keys = {"tag": tag} if tag else {}
    return obj(name, [rect(pos, size), image("menu_button_wide", raycast=True, preserve=False), click(*calls)], [
        obj("Icon", [rect((-size[0] / 2 + 75, 0), (90, 90)), image(icon)]),
        obj("Caption", [rect((45, 0), (size[0] - 150, size[1])), text(caption, 54, DARK, bestFit=True)]),
    ], **keys)


def video(name, clip, children=()):
    return obj(name, [{"type": "VideoPlayer", "clip": clip, "playOnAwake": True, "isLooping": False}], children)


def overlay():
    bar = obj("TopBar", [rect((0, 0), (0, 170), (0, 1), (1, 1), (0.5, 1)), image(color="#00000055")])
    return obj("Overlay", [stretch()], [
        bar,
        # The first button under the overlay is the pause button.
        obj("PauseButton", [rect((-95, -85), (130, 130), (1, 1)), image("ui_pause", raycast=True), click()]),
        obj("LifesIcon", [rect((85, -85), (100, 100), (0, 1)), image("ui_heart")]),
        obj("Lifes", [rect((150, -85), (200, 110), (0, 1), pivot=(0, 0.5)), text("3", 78, align="MiddleLeft")],
            tag="LifesTextObject"),
        obj("ScoreIcon", [rect((360, -85), (100, 100), (0, 1)), image("ui_kronkorken")]),
        obj("Score", [rect((425, -85), (320, 110), (0, 1), pivot=(0, 0.5)), text("0", 78, align="MiddleLeft")],
            tag="ScoreTextObject"),
        obj("TimeIcon", [rect((-200, -85), (100, 100), (0.5, 1)), image("ui_clock")]),
        obj("Time", [rect((-140, -85), (420, 110), (0.5, 1), pivot=(0, 0.5)),
                     text("00:00:000", 72, align="MiddleLeft")], tag="TimeTextObject"),
    ], tag="Overlay")


def driving_controls():
    return obj("CanvasButtons", [stretch()], [
        # Bound to the scene's car by the level scene (an override of onClick).
        # Bottom left, below the road already driven: on the right it hid the
        # chasms and slopes ahead on every screen shape.
        obj("JumpButton", [rect((190, 190), (300, 300), (0, 0)), image("ui_jump", raycast=True), click()]),
    ])


def pause_menu():
    buttons = obj("Panel", [rect((0, -20), (920, 800)), image("ui_panel", preserve=False)], [
        menu_button("ResumeButton", "ui_play", "WEITER", (0, 45), [SOUND, call(MANAGER, "IngameManager", "resume")],
                    size=(600, 120)),
        # The offline dialog puts this one at (0, -83).
        menu_button("RestartButton", "ui_restart", "NEU STARTEN", (0, -90),
                    [SOUND, call(MANAGER, "IngameManager", "restart")], size=(600, 120)),
        # Child 2: the menu's message text (the offline dialog writes a longer one).
        obj("Message", [rect((0, 245), (840, 250)), text("PAUSE", 80, DARK, bestFit=True)]),
        menu_button("BackButton", "ui_home", "ZUR KARTE", (0, -225), [SOUND, call(MANAGER, "IngameManager", "loadMap")],
                    size=(600, 120)),
    ])
    resume = "RaceCanvas/PauseMenu/Panel/ResumeButton"
    return obj("PauseMenu", [stretch(), focus_group(resume, resume)], [obj("Dim", [stretch(), image(color="#000000aa", raycast=True)]), buttons])


def game_over_popup():
    # Below the game-over video's title, which stays readable above it.
    popup = "RaceCanvas/GameOverPopup/"
    return obj("GameOverPopup", [rect((0, -235), (880, 560)), image("ui_panel", preserve=False),
                                 focus_group(popup + "BackButton", popup + "RestartButton")], [
        obj("HeadingBack", [rect((0, 190), (700, 110)), image(color="#b3342a")]),
        obj("Heading", [rect((0, 190), (680, 110)), text("SCHADE!", 80)]),
        # The clip above already says "Keine Leben mehr"; the panel says what to do.
        obj("Message", [rect((0, 70), (800, 100)), text("Versuch es gleich noch einmal!", 50, DARK)]),
        # Children 3 and 4 get their actions from the race manager. Each on a plank of its
        # own, the lower one clear of the frame.
        menu_button("RestartButton", "ui_restart", "NOCHMAL", (0, -72), [SOUND], size=(600, 96)),
        menu_button("BackButton", "ui_home", "ZUR KARTE", (0, -191), [SOUND], size=(600, 96)),
    ], active=False)


def completion_screen():
    score_row = obj("ScoreRow", [rect((0, -203), (700, 110))], [
        obj("Icon", [rect((-70, 0), (100, 100)), image("ui_kronkorken")]),
        obj("Value", [rect((0, 0), (400, 110), pivot=(0, 0.5)), text("0", 88, DARK, align="MiddleLeft")]),
    ])
    # The panel's planks (from the top): heading; result text; score; the way(s) out.
    result = obj("CompletionText", [rect((0, 103), (880, 210)), text("", 46, DARK, bestFit=True)], [
        obj("Spacer", [rect((0, -80), (10, 10))]),
        # The completion text's child 1's child 1 shows the final score.
        score_row,
    ], tag="completionText")
    # A lost challenge puts the game-over popup's heading at the top instead of
    # the panel's own (at the popup's local position), so the result text stays below it.
    panel = obj("Panel", [rect((0, -20), (1000, 960)), image("ui_panel", preserve=False)], [
        obj("Heading", [rect((0, 367), (860, 130)), text("ZIEL ERREICHT!", 84, "#b3342a")]),
        result,
        obj("Divider", [rect((0, -200), (760, 6)), image(color="#8a5a2b")]),
        # A single race moves it 20 down; with the rematch beside it the two share the row.
        menu_button("BackButton", "ui_home", "ZUR KARTE", (0, -330), [SOUND], size=(600, 120)),
        # Shown only in a challenge race (the race start looks it up by its tag).
        menu_button("RestartButton", "ui_restart", "REVANCHE", (0, -330), [SOUND], size=(600, 120),
                    tag="multiplayerRestartButton"),
        # How the race's points became the final score (the race manager writes it).
        obj("ScoreExplanation", [rect((0, -236), (860, 44)), text("", 32, "#8a5a2b", wrap=False, bestFit=True)],
            tag="scoreExplanation"),
        # A challenge names its opponent and the result here (the race manager fills and shows it).
        obj("OpponentLine", [rect((0, 258), (860, 56)), text("", 40, "#8a5a2b", wrap=False, bestFit=True)],
            tag="challengeOpponent",
            active=False),
    ])
    back = "RaceCanvas/CompletionScreen/Panel/BackButton"
    return obj("CompletionScreen", [stretch(), focus_group(back, back)], [obj("Dim", [stretch(), image(color="#00000066", raycast=True)]),
                                                 panel], active=False)


def race_canvas():
    return obj("RaceCanvas", [{"type": "Canvas", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5,
                               "sortOrder": 0}], [
        overlay(), driving_controls(), pause_menu(), game_over_popup(), completion_screen()])


def intro():
    names = obj("IntroCanvas", [{"type": "Canvas", "referenceResolution": [1920, 1080], "matchWidthOrHeight": 0.5,
                                 "sortOrder": 1}], [
        obj("MyName", [rect((-480, -380), (800, 120)), text("", 64)], tag="myMultiplayerName"),
        obj("EnemyName", [rect((480, -380), (800, 120)), text("", 64)], tag="enemyMultiplayerName"),
    ])
    return video("Intro", "intro", [names])


def manager():
    refs = {
        "Intro": {"ref": "Intro"},
        "pauseMenu": {"ref": "RaceCanvas/PauseMenu"},
        "canvasButtons": {"ref": "RaceCanvas/CanvasButtons"},
        "gameOverScreen": {"ref": "GameOverScreen"},
        "gameOverVP": {"ref": "GameOverScreen", "component": "VideoPlayer"},
        "gameOverPopup": {"ref": "RaceCanvas/GameOverPopup"},
        "Outro": {"ref": "Outro"},
        "CompletionScreen": {"ref": "RaceCanvas/CompletionScreen"},
        "wompelGhost": {"ref": "GhostCarTemplate"},
    }
    comp = {"type": "IngameManager", "crashingDelay": 2.0}
    comp.update(refs)
    return obj("IngameManager", [comp], tag="IngameManager")


def cameras():
    main = obj("Main Camera", [
        {"type": "Camera", "orthographicSize": 8.75, "backgroundColor": "#9fd8ff"},
        # Switched on by the race manager once the car is near, off at the finish.
        {"type": "CameraFollow", "offset": [9, 0, -10], "enabled": False},
    ], tag="MainCamera", position=[9, 3.5, -10])
    # Follows the car exactly; its picture is not shown in this level.
    mini = obj("Mini Camera", [
        {"type": "Camera", "orthographicSize": 3, "depth": 1, "rect": [0.02, 0.02, 0.2, 0.2], "enabled": False},
        {"type": "miniCameraScript", "xOffset": 0},
    ], position=[0, 0, -10])
    return [main, mini]


def prefab():
    root = obj("LevelCommon", children=[
        *cameras(),
        manager(),
        intro(),
        video("Outro", "outro"),
        video("GameOverScreen", "gameOver"),
        race_canvas(),
        {"prefab": "ghostcar", "name": "GhostCarTemplate", "active": False},
    ])
    return {"format": 1, "name": "level_common", "root": root}


if __name__ == "__main__":
    with open(OUT, "w", encoding="utf-8") as f:
        json.dump(prefab(), f, indent=1, ensure_ascii=False)
        f.write("\n")
    print("wrote", os.path.normpath(OUT))
