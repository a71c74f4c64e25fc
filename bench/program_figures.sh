#!/bin/sh
# What the running program costs: Analyser under a virtual display (Xvfb) for 30 s, recording a
# 1 kHz tone that a throw-away PulseAudio server plays into its null sink. Reports
#   - the CPU time of the process as a share of one core, over the 30 s after start-up;
#   - its peak resident memory;
#   - the time from starting the program to the first meter painted after a buffer (seen on the
#     screen: the left-channel column, which only a buffer's paint fills).
#
#   bench/program_figures.sh [BINDIR]      (default build/release/bin)
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/release/bin}" && pwd)
server="$here/../tools/sound-server.sh"
seconds=30

work=$(mktemp -d)
xvfb=
player=
app=
cleanup() {
    for pid in $app $player $xvfb; do
        kill "$pid" 2>/dev/null || true
    done
    "$server" stop "$work/pulse" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "program_figures: $*" >&2
    exit 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }

"$server" start "$work/pulse" >/dev/null
# shellcheck disable=SC1091
. "$work/pulse/env"
sox -n -r 44100 -c 2 -b 16 -e signed -t raw "$work/tone.raw" synth $((seconds + 20)) sine 1000 vol 0.99
"$server" play "$work/pulse" "$work/tone.raw" &
player=$!
# Until a player is running, a null sink renders in blocks of seconds; a sound card would not.
sleep 2

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
tries=0
while [ ! -s "$work/display" ]; do
    tries=$((tries + 1))
    [ $tries -le 100 ] || fail "Xvfb did not start"
    sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY
until xwininfo -root >/dev/null 2>&1; do sleep 0.1; done

start=$(now_ms)
"$bin/Analyser" 2>"$work/analyser.log" &
app=$!

# The first painted meter: the bottom dot of the left-channel column (panel at 8, 32; column at
# 13 + 21·32; dot centre 7 pixels in, 157 rows down) turns from the panel's black to a meter
# colour. Read straight from xwd's dump, which is quicker than converting the picture, so that
# the polling steals little time from the program it times.
u32() { od -An -tu4 --endian=big -j "$2" -N 4 "$1" | tr -d ' '; }
green_at() {
    offset=$(($(u32 "$1" 0) + 12 * $(u32 "$1" 76) + $3 * $(u32 "$1" 48) + 4 * $2))
    od -An -tu1 -j $((offset + 1)) -N 1 "$1" | tr -d ' '
}
window=
first=
while [ -z "$first" ]; do
    [ $(($(now_ms) - start)) -lt 10000 ] || fail "no meter was painted within 10 s"
    if [ -z "$window" ]; then
        window=$(xwininfo -root -tree 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "Pegelwerk V1.0 - .*/\1/p' | head -n 1)
        continue
    fi
    xwd -silent -id "$window" >"$work/shot.xwd" 2>/dev/null || continue
    if [ "$(green_at "$work/shot.xwd" 700 199)" -gt 0 ]; then
        first=$(($(now_ms) - start))
    fi
done

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$app/stat"; }
before=$(cpu_ticks)
t0=$(now_ms)
sleep $seconds
after=$(cpu_ticks)
t1=$(now_ms)
peak_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$app/status")

kill -TERM "$app"
wait "$app" || fail "the program did not end cleanly"
app=

awk -v c=$((after - before)) -v hz="$ticks" -v ms=$((t1 - t0)) -v kb="$peak_kb" -v first="$first" 'BEGIN {
    printf "CPU: %.2f %% of one core over %.1f s\n", 100 * c / hz / (ms / 1000), ms / 1000
    printf "peak resident memory: %.1f MB\n", kb / 1024
    printf "start to first painted meter: %d ms\n", first
}'
