#!/usr/bin/env bash
# Start-up benchmark: time from process start until the connection dialog is shown, and the
# peak resident memory by then, for Nirvo and for a minimal Qt Widgets program built the same
# way, and the same minimal program showing one line of text (the font set-up every window with
# words pays). All run offscreen. Goal: Nirvo within 1.25 times the minimal window with text on
# both, as medians. Also prints the time until the rest of Nirvo's start, which follows the
# dialog's paint, is done; how many shared libraries each loads; and the dynamic linker's
# relocation statistics.
# Usage: bench/startup/run.sh [runs]   (needs hyperfine)
set -euo pipefail
# The whole benchmark runs in a network namespace of its own when one can be had: a program that
# already holds the service's fixed ports (a running Nirvo) would stop each start at its box.
if [ -z "${NIRVO_BENCH_ISOLATED:-}" ] && unshare -rn true 2>/dev/null; then
  NIRVO_BENCH_ISOLATED=1 exec unshare -rn "$0" "$@"
fi
cd "$(dirname "$0")/../.."
root=$PWD
runs=${1:-30}

cmake --preset normal >/dev/null
cmake --build --preset normal --target nirvo startup_minimal startup_dialog_only >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r build/program "$work/program"
rm -f "$work/program/dat/log.txt"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -m 700 -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
export NIRVO_QUIT_AFTER_START=1
minimal="$root/build/bench/startup/startup_minimal"
dialog_only="$root/build/bench/startup/startup_dialog_only"
nirvo="$work/program/nirvo"

cd "$work/program"
hyperfine --warmup 3 --runs "$runs" --export-json "$work/times.json" -N \
  --command-name minimal "$minimal" --command-name minimal-text "$minimal --label" \
  --command-name dialog-only "$dialog_only" --command-name nirvo "$nirvo" \
  --command-name nirvo-whole "env NIRVO_QUIT_AFTER_START=whole $nirvo" 2>/dev/null

peak() { # command line -> median VmHWM in kB over 5 runs
  for _ in 1 2 3 4 5; do $1 2>&1 >/dev/null | awk '/VmHWM/ {print $3}'; done | sort -n | sed -n 3p
}
min_kb=$(peak "$minimal")
text_kb=$(peak "$minimal --label")
nirvo_kb=$(peak "$nirvo")

libraries() { # command line -> shared objects the dynamic linker loaded, plugins included
  LD_DEBUG=files $1 2>&1 >/dev/null | grep -o 'file=[^ ]*' | sort -u | wc -l
}
relocations() { # command line -> relocations processed at start, from the linker's statistics
  LD_DEBUG=statistics $1 2>&1 >/dev/null | awk '/number of relocations:/ {n += $NF} END {print n}'
}

# The ratio from pairs run one right after the other (in turn first), so that the machine's
# drift over the runs, which the separate blocks above are open to, cancels out.
paired=$(python3 - "$minimal" "$nirvo" "$runs" <<'PY'
import statistics, subprocess, sys, time
minimal, nirvo, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
def wall(command):
    began = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return time.perf_counter() - began
for _ in range(3):
    wall([nirvo]); wall([minimal, "--label"])
ratios = []
for i in range(runs):
    if i % 2:
        n = wall([nirvo]); x = wall([minimal, "--label"])
    else:
        x = wall([minimal, "--label"]); n = wall([nirvo])
    ratios.append(n / x)
print(f"{statistics.median(ratios):.2f}")
PY
)

python3 - "$work/times.json" "$min_kb" "$nirvo_kb" "$text_kb" \
  "$(libraries "$minimal --label")" "$(libraries "$nirvo")" \
  "$(relocations "$minimal --label")" "$(relocations "$nirvo")" "$(cut -d' ' -f1-3 /proc/loadavg)" \
  "$paired" <<'PY'
import json, sys
t = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
ms = lambda name: t[name]["median"] * 1000
m, x, d, n = ms("minimal"), ms("minimal-text"), ms("dialog-only"), ms("nirvo")
w = ms("nirvo-whole")
mk, nk, xk = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
print(f"medians over the runs; load average before: {sys.argv[9]}")
print(f"minimal window:             {m:.1f} ms, {mk/1024:.1f} MiB")
print(f"minimal window with text:   {x:.1f} ms, {xk/1024:.1f} MiB, {sys.argv[5]} shared objects, {sys.argv[7]} relocations")
print(f"connection dialog alone:    {d:.1f} ms")
print(f"nirvo to dialog shown:      {n:.1f} ms, {nk/1024:.1f} MiB, {sys.argv[6]} shared objects, {sys.argv[8]} relocations")
print(f"nirvo with the whole start: {w:.1f} ms (the rest of the start follows the dialog's paint)")
print(f"ratio of the medians above: time {n/x:.2f}")
print(f"ratio against the minimal window with text: time {sys.argv[10]} (median of paired runs), "
      f"memory {nk/xk:.2f} (goal <= 1.25 on both)")
PY
