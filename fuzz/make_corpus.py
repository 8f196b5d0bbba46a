#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/ from the real files in
assets/ and tests/data plus a few hand-made requests and replies. Run it again
after adding a target or a seed; existing seeds are overwritten."""
import glob
import json
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS = os.path.join(ROOT, "fuzz", "corpus")


def put(target, name, data):
    folder = os.path.join(CORPUS, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode()
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def copy(target, pattern, max_bytes=4096):
    for f in sorted(glob.glob(os.path.join(ROOT, pattern))):
        if os.path.getsize(f) <= max_bytes:
            with open(f, "rb") as src:
                put(target, os.path.relpath(f, ROOT).replace(os.sep, "_"), src.read())


TOKEN = "fuzz"  # the server target's API token
GHOST = ('[{"x":3.0,"y":-2.0,"z":0.0},{"x":1.5E-05,"y":0.5,"z":0.0}]ROTATION'
         '[{"x":0.0,"y":0.0,"z":0.0,"w":1.0},{"x":0.0,"y":0.0,"z":0.7071068,"w":0.7071068}]'
         'WHEELS2SPOILER1EXHAUST3SKIN0')


def record(ghost, nickname="Anna#4711"):
    return json.dumps({"success": True, "nickname": nickname, "points": 300, "ghost": ghost},
                      separators=(",", ":"))


# Scene and prefab files.
# (tests/data/{car,race,track}/prefabs are copies of the real prefabs.)
for pattern in ["assets/scenes/*.json", "assets/prefabs/*.json", "tests/data/*/scenes/*.json",
                "tests/data/physics/prefabs/*.json", "tests/data/platform/prefabs/*.json"]:
    copy("scene", pattern)

# Scenes that load and run: only scene files (prefabs come from the real assets).
for pattern in ["assets/scenes/*.json", "tests/data/*/scenes/*.json"]:
    copy("scene_run", pattern)
for name in os.listdir(os.path.join(CORPUS, "scene_run")):
    if name.endswith("build.json"):
        os.remove(os.path.join(CORPUS, "scene_run", name))

# Settings files.
put("settings", "typical.json", '{"ints":{"money":1500,"level1":3},"texts":{"nickname":"Anna#4711"}}')
put("settings", "empty.json", '{"ints":{},"texts":{}}')
put("settings", "limits.json", '{"ints":{"a":2147483647,"b":-2147483648},"texts":{"\\u00e4":"J\\u00f6rg \\ud83d\\ude00"}}')
put("settings", "damaged.json", '{"ints":{"money":15')

# Player secrets files.
put("player_secrets", "two.json", '{"format":1,"players":{"Anna#4711":"s3cr3t-abc","J\u00f6rg#12":"x"}}')
put("player_secrets", "bad.json", '{"format":1,"players":{"a#1":5}}')

# Config file, then NUL-separated environment entries.
put("config", "full.json", json.dumps({
    "serverUrl": "https://scores.example.org/api/v2/", "apiToken": "abc123", "imprintUrl": "https://a.example/i",
    "privacyUrl": "https://a.example/p", "storeUrl": "https://a.example/s", "windowWidth": 1280,
    "windowHeight": 720, "fullscreen": False, "dataDir": "/tmp/w", "offline": False}, indent=2))
put("config", "embedded.json", '{"windowWidth":800}\0WOMPEL_WINDOW_HEIGHT=600\0WOMPEL_FULLSCREEN=yes')
put("config", "env.json", '{}\0WOMPEL_SERVER_URL=http://127.0.0.1:8080/api/v2/\0WOMPEL_API_TOKEN=x\0WOMPEL_OFFLINE=1')
put("config", "bad.json", '{"windowWidth":"wide"}')

# Command lines.
put("command_line", "run", "--headless\0--scene\0levelBrauerei\0--frames=100\0--autopilot")
put("command_line", "shot", "--screenshot\0a.png\0--after-frames\05\0--window\01280x720\0--fullscreen")
put("command_line", "misc", "--data-dir=/tmp/d\0--config\0c.json\0--dump-settings\0-h")

# Protocol readers: first byte picks the reader (see protocol.cpp).
put("protocol", "vec3", "\x00" + GHOST.split("ROTATION")[0])
put("protocol", "quat", "\x01" + GHOST.split("ROTATION")[1].split("WHEELS")[0])
put("protocol", "ghost_record", "\x02" + record(GHOST))
put("protocol", "ranking", "\x03" + '{"ranks":[{"nickname":"a#1","money":"9","rank":"1"},'
    '{"nickname":"b#2","money":80,"rank":2}],"me":{"nickname":"c#3","money":5,"rank":60}}')
put("protocol", "items", "\x04" + '{"Items":[{"nickname":"a\\u00e4\\ud83d\\ude00#1","money":1.5e3,"rank":"1"}]}')
put("protocol", "create_reply", "\x05" + "Anna\u200b#4711")
put("protocol", "change_reply", "\x05" + '{"nickname":"Ne\\u200bu#12"}')
put("protocol", "post_reply", "\x06" + '{"nickname":"a#1","money":"1500","rank":"3"}\\u200b')
put("protocol", "names", "\x07" + "J\u00f6rg Stra\u00dfe-x#12#3")
put("protocol", "ghost_text", "\x08" + GHOST)
put("protocol", "ghost_empty", "\x08" + "[]ROTATION[]")

# The race manager's ghost reader: first byte's low bit is the revenge path.
put("ghost", "reply", "\x00" + record(GHOST))
put("ghost", "revenge", "\x01" + record(GHOST, "Bob#12"))
put("ghost", "reload", "\x00" + record("[]ROTATION[]"))
put("ghost", "plain", "\x00" + record(GHOST.split("WHEELS")[0]))
put("ghost", "played", "\x02" + record(GHOST))

# Request bodies.
put("flat_json", "create", '{"apitoken":"T","nickname":"J\\u00f6rg"}')
put("flat_json", "post", '{"apitoken":"T","nickname":"n#1","money":-5,"level":"Brauerei","ghost":' +
    json.dumps(GHOST) + '}')
put("flat_json", "nested", '{"a":[1,2,{"b":null}],"c":true,"d":1.5e3,"e":"\\ud83d\\ude00"}')

# Server routes: first byte picks the route (see server.cpp), then the body,
# NUL, the player secret ("$S": the one handed out last).
put("server", "create", "\x00" + json.dumps({"apitoken": TOKEN, "nickname": "Anna"}))
put("server", "change", "\x01" + json.dumps({"apitoken": TOKEN, "old": "$N", "new": "Berta"}) + "\0$S")
put("server", "money", "\x02" + json.dumps({"apitoken": TOKEN, "nickname": "$N", "money": "1500"}) + "\0$S")
put("server", "level", "\x03" + json.dumps({"apitoken": TOKEN, "nickname": "$N", "points": 300,
                                              "level": "Brauerei", "ghost": GHOST}) + "\0$S")
put("server", "ranking", "\x04$N")
put("server", "my_money", "\x05$N")
put("server", "ghost", "\x06Brauerei")

# Sound recipes and video clips.
for pattern in ["assets/audio/*.json", "tests/data/audio/mixed/audio/*.json"]:
    copy("audio_recipe", pattern)
copy("video_clip", "assets/video/*.json", max_bytes=1 << 20)
