"""The track tool refuses a bad level description with a message naming the
place, and writes nothing then; a good one gives a track and a scene."""
import contextlib
import copy
import io
import json
import pathlib
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "track"))
import make_track  # noqa: E402  (found through the path above)

BREWERY = json.loads((ROOT / "tools" / "track" / "levels" / "brauerei.json").read_text(encoding="utf-8"))


def obstacle(d, name):
    return next(o for o in d["obstacles"] if o["name"] == name)


def zone(d, name):
    return next(z for z in d["zones"] if z["name"] == name)


# (what is wrong, how to break the brewery, words the refusal must hold)
CASES = [
    ("an obstacle beyond the finish", lambda d: obstacle(d, "Fass").update(x=480), ["obstacles[1]", "Fass at x 480", "beyond the finish"]),
    ("a checkpoint inside the chasm", lambda d: d["checkpoints"].__setitem__(1, 280), ["checkpoints[1] at x 280", "inside a chasm"]),
    ("overlapping zones", lambda d: zone(d, "Verlangsamungsstreifen").update(x=333), ["Verlangsamungsstreifen at x 333", "overlaps", "Schwerkraftfeld"]),
    ("an unknown prefab", lambda d: obstacle(d, "Kiste").update(prefab="obstacle_kist"), ["Kiste at x 176", "unknown prefab \"obstacle_kist\""]),
    ("a prefab path", lambda d: obstacle(d, "Kiste").update(prefab="../scenes/levelBrauerei"), ["Kiste at x 176", "unknown prefab"]),
    ("a mistyped key", lambda d: d.update(checkpoint=[1]), ["checkpoint", "unknown key"]),
    ("a text for a number", lambda d: obstacle(d, "Melone").update(x="146"), ["obstacles[2].x", "expected a number"]),
    ("fewer than three checkpoints", lambda d: d.update(checkpoints=[214, 364]), ["checkpoints", "three or more"]),
    ("obstacles too close together", lambda d: obstacle(d, "Melone").update(x=138), ["Melone at x 138", "units of ground after"]),
    ("an obstacle on a chasm's edge", lambda d: obstacle(d, "Kiste").update(x=278), ["Kiste at x 278", "over the chasm"]),
    ("an obstacle where a ramp lands", lambda d: obstacle(d, "Bierfkasten").update(x=118), ["Bierfkasten at x 118", "ramp"]),
    ("a name that hides the kind", lambda d: obstacle(d, "Fluss").update(name="Neckar"), ["Neckar at x 432", "must contain \"fluss\""]),
    ("a profile going backwards", lambda d: d["profile"].__setitem__(3, [40, 0.8]), ["profile[3] at x 40", "backwards"]),
    ("a missing scenery picture", lambda d: d["scenery"]["layers"][0].update(sprite="bg_nirgendwo_mid"), ["scenery.layers[0]", "bg_nirgendwo_mid"]),
    ("an unknown ground style", lambda d: d["ground"].update(style="moor"), ["ground.style", "moor"]),
    ("the finish at the track's end", lambda d: d["finish"].update(x=500), ["finish at x 500"]),
]


class TrackTool(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = pathlib.Path(self.tmp.name)
        self.out = self.dir / "out"
        self.out.mkdir()

    def tearDown(self):
        self.tmp.cleanup()

    def write(self, name, data):
        path = self.dir / name
        path.write_text(data if isinstance(data, str) else json.dumps(data, ensure_ascii=False), encoding="utf-8")
        return path

    def refusal(self, path):
        with self.assertRaises(make_track.LevelError) as caught:
            make_track.load(path).track()
        return str(caught.exception)

    def test_bad_descriptions_are_refused_with_the_place_named(self):
        for what, breaks, words in CASES:
            with self.subTest(what):
                d = copy.deepcopy(BREWERY)
                breaks(d)
                message = self.refusal(self.write("bad.json", d))
                self.assertTrue(message.startswith("bad.json: "), message)
                for w in words:
                    self.assertIn(w, message)

    def test_broken_json_names_the_line(self):
        message = self.refusal(self.write("broken.json", '{\n "level": "Brauerei",\n "id": \n}'))
        self.assertIn("broken.json: line 4", message)

    def test_a_refused_level_among_good_ones_writes_nothing(self):
        good = self.write("good.json", dict(BREWERY, id="probe", level="Probe"))
        bad = copy.deepcopy(BREWERY)
        bad["checkpoints"][0] = 279
        bad = self.write("bad.json", bad)
        written = []
        original = make_track.write_atomically
        make_track.write_atomically = lambda path, data: written.append(path)
        try:
            with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(io.StringIO()) as err:
                self.assertEqual(make_track.main([str(good), str(bad)]), 1)
                self.assertEqual(written, [])
                self.assertIn("bad.json: checkpoints[0] at x 279", err.getvalue())
                self.assertEqual(make_track.main([str(good)]), 0)
        finally:
            make_track.write_atomically = original
        self.assertEqual([p.name for p in written], ["track_probe.json", "levelProbe.json", "grounds.json"])

    def test_every_description_gives_the_shipped_track_scene_and_intro(self):
        for path in sorted((ROOT / "tools" / "track" / "levels").glob("*.json")):
            with self.subTest(path.name):
                level = make_track.load(path)
                shipped = {
                    "track": ROOT / "assets" / "prefabs" / ("track_%s.json" % level.id),
                    "scene": ROOT / "assets" / "scenes" / ("level%s.json" % level.name),
                    "intro": ROOT / "assets" / "video" / ("intro_%s.json" % level.id),
                }
                built = {"track": level.track(), "scene": level.scene(), "intro": level.intro()}
                grounds = json.loads(make_track.GROUNDS.read_text(encoding="utf-8"))["levels"]
                profile = level.ground_profile()
                self.assertEqual(grounds.get(profile.pop("scene")), profile, "ground of %s" % path.name)
                for what, file in shipped.items():
                    if built[what] is None:
                        self.assertFalse(file.exists(), file)
                        continue
                    self.assertEqual(built[what], json.loads(file.read_text(encoding="utf-8")), "%s of %s" % (what, path.name))

    def test_atomic_write_leaves_no_temporary_file(self):
        target = self.out / "track_x.json"
        make_track.write_atomically(target, {"a": "ü"})
        self.assertEqual(json.loads(target.read_text(encoding="utf-8")), {"a": "ü"})
        self.assertEqual([p.name for p in self.out.iterdir()], ["track_x.json"])


if __name__ == "__main__":
    unittest.main()
