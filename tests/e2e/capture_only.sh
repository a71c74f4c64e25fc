#!/bin/sh
# SPDX-License-Identifier: MIT
# The baseline recorder of the CPU figures, against a throw-away sound server: it must record in
# real time (25 buffers a second), refuse bad arguments with usage status 2, and fail with a
# one-line message and status 1 when there is nothing to record from.
#
#   capture_only.sh CAPTURE-ONLY
set -eu

[ $# -eq 1 ] || { echo "usage: $0 CAPTURE-ONLY" >&2; exit 2; }
tool=$1
testbed=$(cd "$(dirname "$0")/../../testbed" && pwd)
work=$(mktemp -d)
fail() {
    echo "capture_only: $*" >&2
    exit 1
}
. "$testbed/desktop.sh"
trap 'desktop_stop; rm -rf "$work"' EXIT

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

tone_start 20

run 3
[ $status -eq 0 ] || fail "recording 3 s: status $status: $(cat "$work/out")"
buffers=$(sed -n 's/^capture-only: \([0-9]*\) buffers came back$/\1/p' "$work/out")
[ -n "$buffers" ] || fail "no buffer count in: $(cat "$work/out")"
# 75 in 3 s of real time; slack for a slow start on a busy machine and the last buffer in flight.
[ "$buffers" -ge 65 ] && [ "$buffers" -le 78 ] ||
    fail "recording 3 s brought back $buffers buffers, expected about 75"

desktop_stop
run 1
[ $status -eq 1 ] || fail "without a server: status $status, expected 1"
grep -q '^capture-only: opening the default input failed' "$work/out" ||
    fail "without a server: no message saying so: $(cat "$work/out")"
echo "capture_only: all cases passed"
