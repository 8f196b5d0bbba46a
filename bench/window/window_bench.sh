#!/usr/bin/env bash
# Window measurements on a virtual X display (installs xvfb when it is missing):
#   pacing       a brewery race by the autopilot in a 1280x720 window at the game's
#                100 fps, then the level map, the main menu and the workshop standing:
#                mean and p99 frame interval and frames over 20 ms after the first
#                second, and the CPU share (cores) of the whole process, against a bare
#                SDL loop that copies one full-screen picture a frame at 100 fps with
#                the same software renderer (bench/window/bare_sdl_window.c --loop)
#   first frame  exec to the first presented frame of the game (first scene), against
#                a bare SDL window with the same software renderer that clears and
#                presents once, runs interleaved
#   memory       (WOMPEL_BENCH_MEMORY=1) resident memory and open files of a long
#                windowed autopilot run at minute one and at the end; the race starts
#                again after every finish, every second time through the map and the
#                loading overlay (--race-loop), so restarts and scene changes count
# usage: bench/window/window_bench.sh [BUILD_DIR]
#   WOMPEL_BENCH_FRAMES (default 1500, 0 skips pacing), WOMPEL_BENCH_RUNS (first-frame pairs,
#   default 10, 0 skips them), WOMPEL_BENCH_MINUTES (memory run, default 10),
#   WOMPEL_BENCH_MEMORY_SCENE (where the memory run starts, default MapScene),
#   WOMPEL_RENDERER (auto, software, gpu) or SDL_RENDER_DRIVER to pick a renderer.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
game=$build/bin/wompelcar
[ -x "$game" ] || { echo "no $game: build first" >&2; exit 1; }

if ! command -v Xvfb >/dev/null 2>&1; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends xvfb
fi

work=$(mktemp -d)
display=":$(( 70 + RANDOM % 200 ))"
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1
export DISPLAY=$display

cc -O2 bench/window/bare_sdl_window.c -o "$work/bare" $(pkg-config --cflags --libs sdl2)

python3 - "$game" "$work" <<'PY'
import os, subprocess, sys, time, statistics, csv, resource, threading
game, work = sys.argv[1], sys.argv[2]
frames = int(os.environ.get("WOMPEL_BENCH_FRAMES", "1500"))
runs = int(os.environ.get("WOMPEL_BENCH_RUNS", "10"))

def launch(cmd):
    env = dict(os.environ, WOMPEL_LAUNCH_NS=str(time.time_ns()))
    return subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout

def first_frame_ms(out):
    for line in out.splitlines():
        if "First frame presented" in line:
            return float(line.split("presented")[1].split("ms")[0])
    return None

# --- pacing: the race, and the level map standing (its picture is larger than the window)
def cpu_of(cmd, settle=3.0):
    """Runs cmd; returns its output and the cores it used from `settle` seconds
    after the start (the start's loading left out) to its last sample."""
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    chunks = []
    reader = threading.Thread(target=lambda: chunks.append(p.stdout.read()))
    reader.start()
    tick = os.sysconf("SC_CLK_TCK")
    first = last = None
    while p.poll() is None:
        try:
            f = open(f"/proc/{p.pid}/stat").read().rsplit(")", 1)[1].split()
            sample = (time.monotonic(), (int(f[11]) + int(f[12])) / tick)
        except (OSError, IndexError):
            break
        if sample[0] - t0 >= settle:
            if first is None: first = sample
            last = sample
        time.sleep(0.2)
    p.wait(); reader.join()
    if first is None or last[0] - first[0] < 1:
        return "".join(chunks), 0.0, 0.0
    return "".join(chunks), (last[1] - first[1]) / (last[0] - first[0]), last[0] - first[0]

bare_cores = None
def bare_loop():
    global bare_cores
    _, bare_cores, wall = cpu_of([os.path.join(work, "bare"), "--loop", str(frames)])
    print(f"bare loop: CPU {bare_cores:.3f} cores over the {wall:.1f} s after the third (one full-screen copy and present a frame, 100 fps)")

def pacing(label, args):
    data = os.path.join(work, "pacing-" + label)
    log = os.path.join(work, label + "-frames.csv")
    cmd = [game] + args + ["--data-dir", data, "--frame-log", log]
    out, cpu, wall = cpu_of(cmd)
    rows = list(csv.DictReader(open(log)))
    t = [float(r["presented_ms"]) for r in rows]
    iv = [b - a for a, b in zip(t, t[1:]) if b - t[0] >= 1000.0]
    if not iv:
        print(f"pacing ({label}): no frames after the first second")
        return
    iv_sorted = sorted(iv)
    p99 = iv_sorted[max(0, int(len(iv_sorted) * 0.99 + 0.999) - 1)]
    lines = [l for l in out.splitlines() if "Frame pacing" in l]
    print(f"pacing ({label}):", lines[0].split("] ", 1)[-1] if lines else "?")
    print(f"pacing ({label}): {len(iv)} intervals after the first second: mean {statistics.mean(iv):.2f} ms, "
          f"p99 {p99:.2f} ms, max {max(iv):.2f} ms, {sum(1 for x in iv if x > 20)} over 20 ms; "
          f"CPU {cpu:.3f} cores over the {wall:.1f} s after the third" + (f" ({cpu / bare_cores:.2f}x the bare loop)" if bare_cores else ""))

if frames > 0:
    bare_loop()
    pacing("race", ["--scene", "levelBrauerei", "--autopilot", "--frames", str(frames)])
    pacing("map", ["--scene", "MapScene", "--frames", str(frames)])
    pacing("menu", ["--scene", "MenuScene", "--frames", str(frames)])
    pacing("workshop", ["--scene", "Workshop", "--frames", str(frames)])
    bare_loop()

# --- first frame, interleaved with the bare window
game_ms, bare_ms = [], []
for i in range(runs):
    g = first_frame_ms(launch([game, "--frames", "2", "--data-dir", os.path.join(work, f"ff{i}")]))
    b = first_frame_ms(launch([os.path.join(work, "bare")]))
    if g is not None and b is not None:
        game_ms.append(g); bare_ms.append(b)
if game_ms:
    ratios = [g / b for g, b in zip(game_ms, bare_ms)]
    print(f"first frame: game median {statistics.median(game_ms):.1f} ms, bare SDL window median "
          f"{statistics.median(bare_ms):.1f} ms, ratio median {statistics.median(ratios):.2f} ({len(ratios)} pairs)")
elif runs > 0:
    print("first frame: no figures (the game printed no first-frame line)")

# --- memory over a long race
if os.environ.get("WOMPEL_BENCH_MEMORY") == "1":
    minutes = float(os.environ.get("WOMPEL_BENCH_MINUTES", "10"))
    data = os.path.join(work, "memory")
    game_log = open(os.path.join(work, "memory.log"), "w")
    # From the map into the level, as a player comes: the map's pictures are then part of minute one.
    scene = os.environ.get("WOMPEL_BENCH_MEMORY_SCENE", "MapScene")
    p = subprocess.Popen([game, "--scene", scene, "--autopilot", "--race-loop", "--data-dir", data],
                         stdout=game_log, stderr=subprocess.STDOUT)
    def sample():
        rss = 0
        for line in open(f"/proc/{p.pid}/status"):
            if line.startswith("VmRSS:"): rss = int(line.split()[1]) / 1024
        return rss, len(os.listdir(f"/proc/{p.pid}/fd"))
    start = time.monotonic()
    samples = []  # (minute, MB, files), one a minute
    for minute in range(1, int(minutes) + 1):
        time.sleep(max(0, start + minute * 60 - time.monotonic()))
        samples.append((minute,) + sample())
        print(f"memory: minute {minute} {samples[-1][1]:.1f} MB, {samples[-1][2]} open files", flush=True)
    p.terminate(); p.wait()
    game_log.close()
    races = sum(1 for l in open(os.path.join(work, "memory.log")) if "Race loop:" in l)
    m1, m2 = samples[0], samples[-1]
    print(f"memory: minute 1 {m1[1]:.1f} MB, {m1[2]} open files; minute {m2[0]} {m2[1]:.1f} MB, "
          f"{m2[2]} open files (ratio {m2[1] / m1[1]:.3f}); {races} races ended")
PY
