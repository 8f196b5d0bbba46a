#!/usr/bin/env python3
"""Refuses an include that climbs the declared layering of src/.

The build writes the table (build/layering.txt, one "folder: used folders"
line per library, from wompel_layer() in src/CMakeLists.txt). A file in a
folder may include its own folder's headers and those of the folders it uses,
directly or through them. Every other include of a folder of src/ (or of
server/) is named with its file and line, and the check fails. A cycle in the
table, and a folder of src/ with sources but no library, fail it too.

    check_layering.py LAYERING_TXT SRC_DIR
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def read_layers(path):
    uses = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if not line:
                continue
            folder, _, rest = line.partition(":")
            uses[folder.strip()] = rest.split()
    return uses


def closure(uses, folder):
    seen, todo = set(), list(uses.get(folder, []))
    while todo:
        u = todo.pop()
        if u not in seen:
            seen.add(u)
            todo.extend(uses.get(u, []))
    return seen


def layer_of(path, names):
    """The longest declared folder that path lies in ("net/protocol" before "net")."""
    best = None
    for n in names:
        if (path == n or path.startswith(n + "/")) and (best is None or len(n) > len(best)):
            best = n
    return best


def check(layers_file, src_dir):
    uses = read_layers(layers_file)
    names = set(uses) | {u for us in uses.values() for u in us}
    problems = []
    for folder in sorted(uses):
        if folder in closure(uses, folder):
            problems.append(f"layering: {folder} uses itself through {' '.join(uses[folder])}")
    for dirpath, _, files in os.walk(src_dir):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), src_dir).replace(os.sep, "/")
            own = layer_of(rel, uses)
            if own is None:
                if name.endswith(".cpp"):
                    problems.append(f"src/{rel}: its folder has no library in src/CMakeLists.txt")
                continue
            allowed = closure(uses, own) | {own}
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or "/" not in m.group(1):
                        continue
                    target = layer_of(m.group(1), names)
                    if target is None:
                        first = m.group(1).split("/")[0]
                        if os.path.isdir(os.path.join(src_dir, first)):
                            problems.append(f"src/{rel}:{number}: includes \"{m.group(1)}\" of an undeclared folder")
                    elif target not in allowed:
                        problems.append(f"src/{rel}:{number}: {own} may not include \"{m.group(1)}\" "
                                        f"({target} is not among what {own} uses)")
    return problems


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1].strip(), file=sys.stderr)
        return 2
    problems = check(argv[1], argv[2])
    for p in problems:
        print(p)
    if problems:
        print(f"layering: {len(problems)} include(s) against the declared layering (docs/build.md)")
        return 1
    print("layering: every include follows the declared layering")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
