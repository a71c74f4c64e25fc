#!/bin/sh
# What the running program costs: Analyser under a virtual display (Xvfb) for 30 s, recording a
# 1 kHz tone that a throw-away PulseAudio server plays into its null sink. Reports, per run and
# as minimum / median / maximum over the runs:
#   - the CPU time of the process as a share of one core, over the 30 s after start-up;
#   - its peak resident memory;
#   - the time from starting the program to the first meter painted after a buffer (seen on the
#     screen: the left-channel column, which only a buffer's paint fills);
#   - in the same run, on the same server, the CPU time of bench's capture-only, which records
#     as the program does and does nothing else: the floor that the sound system's client code
#     and the wake-ups of recording set on this machine. The difference is what the program's
#     own work (analysis, painting, window) costs.
#
#   bench/program_figures.sh [BINDIR [RUNS [LATENCY-MS]]]
#
# Defaults: build/release/bin, 5 runs, and a tone player asking for 40 ms of latency, which makes
# the sound server deliver 10 ms blocks; 200 ms gives blocks of about 42 ms.
#
# The CPU time is the scheduler's exact run time of every thread (/proc/PID/task/*/schedstat).
# The utime and stime of /proc/PID/stat are not used: a kernel with tick-based accounting charges
# a whole tick to whichever thread runs when the tick fires, and a program that wakes for a few
# microseconds every 40 ms is then charged by chance, from nothing to many times its real use.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/release/bin}" && pwd)
runs=${2:-5}
tone_latency_ms=${3:-40}
testbed=$(cd "$here/../testbed" && pwd)
seconds=30

case $runs in
    '' | *[!0-9]* | 0) echo "program_figures: RUNS must be a whole number above 0: $runs" >&2 && exit 2 ;;
esac

work=$(mktemp -d)
fail() {
    echo "program_figures: $*" >&2
    exit 1
}
. "$testbed/desktop.sh"
# The meter geometry: panel_left, column_x0, column_pitch, ...
eval "$("$bin/meter-layout")"
trap 'desktop_stop; rm -rf "$work"' EXIT
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Run time of all threads of process $1, in microseconds.
run_time_us() {
    cat "/proc/$1"/task/*/schedstat | awk '{ns += $1} END {printf "%d\n", ns / 1000}'
}

# CPU time of process $1 over the $seconds seconds from now, as a share of one core.
cpu_share() {
    before=$(run_time_us "$1")
    t0=$(now_ms)
    sleep $seconds
    after=$(run_time_us "$1")
    t1=$(now_ms)
    awk -v us=$((after - before)) -v ms=$((t1 - t0)) 'BEGIN { printf "%.2f\n", 100 * us / 1000 / ms }'
}

# One run: prints "CPU-PERCENT PEAK-MB FIRST-PAINT-MS CAPTURE-ONLY-CPU-PERCENT".
one_run() {
    desktop_start $((2 * seconds + 30))

    # The first painted meter: the bottom dot of the left-channel column (the dot of the mask
    # "Punkt" is in the middle of the column, three rows above its bottom) turns from the panel's
    # black to a meter colour. The probe is connected and watching before the program starts.
    rm -f "$work/probe"
    mkfifo "$work/probe"
    dot_x=$((panel_left + column_x0 + column_pitch * left_column + frame_width / 2 - 1))
    dot_y=$((panel_top + column_y0 + frame_height - 3))
    "$bin/first-paint-probe" "Pegelwerk V1.0 - " $dot_x $dot_y 10000 >"$work/probe" &
    probe=$!
    exec 4<"$work/probe"
    read -r ready <&4 && [ "$ready" = ready ] || fail "the probe did not start"

    start=$(now_ms)
    "$bin/Analyser" 2>"$work/analyser.log" &
    app=$!
    painted=
    read -r painted <&4 || true
    wait "$probe" || fail "no meter was painted within 10 s"
    exec 4<&-

    cpu=$(cpu_share "$app")
    peak_kb=$(awk '/^VmHWM:/ {print $2}' "/proc/$app/status")

    kill -TERM "$app"
    wait "$app" || fail "the program did not end cleanly; its messages: $(cat "$work/analyser.log")"

    # The baseline, measured like the program: after the same few seconds of start-up.
    "$bin/capture-only" $((seconds + 5)) >"$work/capture-only.log" 2>&1 &
    app=$!
    sleep 3
    floor=$(cpu_share "$app")
    wait "$app" || fail "capture-only failed: $(cat "$work/capture-only.log")"
    app=
    desktop_stop

    awk -v cpu="$cpu" -v kb="$peak_kb" -v first=$((painted - start)) -v floor="$floor" 'BEGIN {
        printf "%s %.1f %d %s\n", cpu, kb / 1024, first, floor
    }'
}

run=1
while [ $run -le "$runs" ]; do
    one_run >>"$work/figures"
    set -- $(tail -n 1 "$work/figures")
    echo "run $run: CPU $1 % of one core (capture alone $4 %), peak resident memory $2 MB," \
        "first painted meter $3 ms"
    run=$((run + 1))
done

# Minimum, median and maximum of each column, and of the program's CPU time beyond the baseline.
awk '{ printf "%s %s %s %s %.2f\n", $1, $2, $3, $4, $1 - $4 }' "$work/figures" >"$work/columns"
for column in 1 4 5 2 3; do
    cut -d ' ' -f $column "$work/columns" | sort -n | awk -v column=$column '
        { v[NR] = $1 }
        END {
            m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            split("CPU (% of one core)|peak resident memory (MB)|start to first painted meter (ms)|" \
                  "capture alone, CPU (% of one core)|CPU beyond capture alone (% of one core)", name, "|")
            printf "%s: min %s, median %s, max %s\n", name[column], v[1], m, v[NR]
        }'
done
