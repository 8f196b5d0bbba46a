#!/usr/bin/env bash
# Window measurements on a virtual X display (installs xvfb when it is missing):
#   pacing       a brewery race by the autopilot in a 1280x720 window at the game's
#                100 fps, then the level map standing: mean and p99 frame interval and
#                frames over 20 ms after the first second, and the CPU share (cores)
#                of the whole process
#   first frame  exec to the first presented frame of the game (first scene), against
#                a bare SDL window that clears and presents once, runs interleaved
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
import os, subprocess, sys, time, statistics, csv, resource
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
def pacing(label, args):
    data = os.path.join(work, "pacing-" + label)
    log = os.path.join(work, label + "-frames.csv")
    cmd = [game] + args + ["--data-dir", data, "--frame-log", log]
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    out = p.stdout.read()
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.monotonic() - t0
    rows = list(csv.DictReader(open(log)))
    t = [float(r["presented_ms"]) for r in rows]
    iv = [b - a for a, b in zip(t, t[1:]) if b - t[0] >= 1000.0]
    if not iv:
        print(f"pacing ({label}): no frames after the first second")
        return
    iv_sorted = sorted(iv)
    p99 = iv_sorted[max(0, int(len(iv_sorted) * 0.99 + 0.999) - 1)]
    cpu = (ru.ru_utime + ru.ru_stime) / wall
    lines = [l for l in out.splitlines() if "Frame pacing" in l]
    print(f"pacing ({label}):", lines[0].split("] ", 1)[-1] if lines else "?")
    print(f"pacing ({label}): {len(iv)} intervals after the first second: mean {statistics.mean(iv):.2f} ms, "
          f"p99 {p99:.2f} ms, max {max(iv):.2f} ms, {sum(1 for x in iv if x > 20)} over 20 ms; "
          f"CPU {cpu:.2f} cores over {wall:.1f} s")

if frames > 0:
    pacing("race", ["--scene", "levelBrauerei", "--autopilot", "--frames", str(frames)])
    pacing("map", ["--scene", "MapScene", "--frames", str(frames)])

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
