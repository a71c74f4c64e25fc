#!/bin/sh
# SPDX-License-Identifier: MIT
# How long a new user waits for the first window: `tools/run.sh` of COMMIT in a fresh clone of
# REPO (an empty build folder, no compiler cache) on a virtual display, from its start until the
# program's window exists. Prints two figures: the seconds of that wait, and the processor
# seconds that everything run.sh started had used by then (configure and build, counted by the
# kernel for the process that run.sh becomes, the program), which depend far less than the wait
# on what else the machine is doing. The packages must be installed already; otherwise their
# download and installation are timed as well.
#
#   first_window.sh REPO COMMIT
set -eu

[ $# -eq 2 ] || { echo "usage: $0 REPO COMMIT" >&2; exit 2; }
testbed=$(cd "$(dirname "$0")/../testbed" && pwd)
work=$(mktemp -d)
fail() {
    echo "first_window: $*" >&2
    exit 1
}
. "$testbed/desktop.sh"
trap 'desktop_stop; rm -rf "$work"' EXIT

git clone -q "$1" "$work/clone"
git -C "$work/clone" checkout -q "$2"
# Without sound: the window opens all the same.
mkdir "$work/home"
printf 'pcm.!default { type hw; card 99; device 0 }\n' >"$work/home/.asoundrc"
display_start

start=$(date +%s.%N)
(cd "$work/clone" && HOME="$work/home" CCACHE_DISABLE=1 \
    env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER tools/run.sh) \
    >"$work/run.log" 2>&1 &
app=$!
while [ -z "$(program_window)" ]; do
    kill -0 "$app" 2>/dev/null || fail "tools/run.sh ended without a window: $(tail -n 20 "$work/run.log")"
    sleep 0.2
done
end=$(date +%s.%N)
# run.sh ends by starting the program in its own process: the one running the clone's Analyser.
program=
for process in /proc/[0-9]*; do
    case "$(readlink "$process/exe" 2>/dev/null)" in
        "$work/clone/build/"*/bin/Analyser) program=${process#/proc/} ;;
    esac
done
[ -n "$program" ] || fail "the program's process is not to be found"
# Fields 16 and 17 of stat: the user and system time of the children waited for, in ticks.
ticks=$(sed 's/.*) //' "/proc/$program/stat" | awk '{ print $14 + $15 }')
echo "$start $end $ticks $(getconf CLK_TCK)" | awk '{ printf "%.1f %.1f\n", $2 - $1, $3 / $4 }'
