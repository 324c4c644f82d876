#!/bin/sh
# Times the speech decision per second of sound for speech, tones, noise and silence, on PCM and
# on the VOX file as filing reads it. Usage: bench/speech/run.sh [build dir] [rounds]
set -eu
BUILD=${1:-build}
BIN="$BUILD/bench/speech/speech_bench"
[ -x "$BIN" ] || cmake --build "$BUILD" --target speech_bench
"$BIN" "${2:-11}"
