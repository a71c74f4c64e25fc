#!/bin/sh
# SPDX-License-Identifier: MIT
# How long a new user waits for the first window: `tools/run.sh` of COMMIT in a fresh clone of
# REPO (an empty build folder, no compiler cache) on a virtual display, from its start until the
# program's window exists. Prints the seconds. The packages must be installed already; otherwise
# their download and installation are timed as well.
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
echo "$start $end" | awk '{ printf "%.1f\n", $2 - $1 }'
