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
fail() {
    echo "program_figures: $*" >&2
    exit 1
}
. "$here/../tests/e2e/desktop.sh"
trap 'desktop_stop; rm -rf "$work"' EXIT
now_ms() { echo $(($(date +%s%N) / 1000000)); }

desktop_start $((seconds + 20))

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
        window=$(program_window)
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
