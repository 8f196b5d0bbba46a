"""The layering check names each include that climbs the declared table, and
refuses a cycle in the table; a tree that keeps to it passes."""
import pathlib
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools" / "layering"))
import check_layering  # noqa: E402  (found through the path above)

TABLE = "platform:\nnet/protocol:\nnet: net/protocol platform\nvehicle: platform\nrace: vehicle net\n"


def tree(files, table=TABLE):
    """A src/ folder with the given files and a layering table next to it."""
    tmp = pathlib.Path(tempfile.mkdtemp())
    for rel, text in files.items():
        path = tmp / "src" / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    (tmp / "layering.txt").write_text(table, encoding="utf-8")
    return str(tmp / "layering.txt"), str(tmp / "src")


class LayeringCheck(unittest.TestCase):
    def test_includes_down_the_table_and_through_it_pass(self):
        problems = check_layering.check(*tree({
            "race/Race.cpp": '#include "race/Race.h"\n#include "vehicle/Car.h"\n#include "net/protocol/Records.h"\n',
            "net/Web.cpp": '#include <vector>\n#include "net/protocol/Records.h"\n#include "platform/Engine.h"\n',
        }))
        self.assertEqual(problems, [])

    def test_each_climbing_include_is_named_with_file_and_line(self):
        cases = [
            ("vehicle/Car.cpp", '#include "vehicle/Car.h"\n#include "race/Race.h"\n', "src/vehicle/Car.cpp:2", "race/Race.h"),
            ("net/protocol/Text.h", '#pragma once\n#include "net/Web.h"\n', "src/net/protocol/Text.h:2", "net/Web.h"),
            ("platform/Engine.h", '#include "vehicle/Car.h"\n', "src/platform/Engine.h:1", "vehicle/Car.h"),
        ]
        for rel, text, where, include in cases:
            with self.subTest(rel):
                problems = check_layering.check(*tree({rel: text}))
                self.assertEqual(len(problems), 1, problems)
                self.assertIn(where, problems[0])
                self.assertIn(include, problems[0])

    def test_a_cycle_and_a_folder_without_a_library_are_refused(self):
        problems = check_layering.check(*tree({"menu/Menu.cpp": ""}, TABLE + "platform: race\n"))
        self.assertTrue(any("platform uses itself" in p for p in problems), problems)
        self.assertTrue(any("src/menu/Menu.cpp" in p and "no library" in p for p in problems), problems)


if __name__ == "__main__":
    unittest.main()
