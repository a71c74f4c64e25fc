#!/bin/sh
# The baseline recorder of the CPU figures, against a throw-away sound server: it must record in
# real time (25 buffers a second), refuse bad arguments with usage status 2, and fail with a
# one-line message and status 1 when there is nothing to record from.
#
#   capture_only.sh CAPTURE-ONLY
set -eu

[ $# -eq 1 ] || { echo "usage: $0 CAPTURE-ONLY" >&2; exit 2; }
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
server="$here/../../tools/sound-server.sh"
work=$(mktemp -d)
player=
fail() {
    echo "capture_only: $*" >&2
    exit 1
}
cleanup() {
    [ -z "$player" ] || kill "$player" 2>/dev/null || true
    "$server" stop "$work/pulse" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

# Status and output of one call: sets `status` and leaves the output in $work/out.
run() {
    status=0
    "$tool" "$@" >"$work/out" 2>&1 || status=$?
}

for bad in "" 0 -1 2x 86401; do
    run "$bad"
    [ $status -eq 2 ] || fail "argument '$bad': status $status, expected 2"
    grep -q '^usage: capture-only SECONDS' "$work/out" || fail "argument '$bad': no usage line"
done
run 1 2
[ $status -eq 2 ] || fail "two arguments: status $status, expected 2"

"$server" start "$work/pulse" >/dev/null
# shellcheck disable=SC1091
. "$work/pulse/env"
sox -n -r 44100 -c 2 -b 16 -e signed -t raw "$work/tone.raw" synth 20 sine 1000 vol 0.5
"$server" play "$work/pulse" "$work/tone.raw" &
player=$!
# Until a player is running, a null sink renders in blocks of seconds; a sound card would not.
sleep 2

run 3
[ $status -eq 0 ] || fail "recording 3 s: status $status: $(cat "$work/out")"
buffers=$(sed -n 's/^capture-only: \([0-9]*\) buffers came back$/\1/p' "$work/out")
[ -n "$buffers" ] || fail "no buffer count in: $(cat "$work/out")"
# 75 in 3 s of real time; slack for a slow start on a busy machine and the last buffer in flight.
[ "$buffers" -ge 65 ] && [ "$buffers" -le 78 ] ||
    fail "recording 3 s brought back $buffers buffers, expected about 75"

kill "$player" 2>/dev/null || true
player=
"$server" stop "$work/pulse" >/dev/null
run 1
[ $status -eq 1 ] || fail "without a server: status $status, expected 1"
grep -q '^capture-only: opening the default input failed' "$work/out" ||
    fail "without a server: no message saying so: $(cat "$work/out")"
echo "capture_only: all cases passed"
