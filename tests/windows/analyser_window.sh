#!/bin/sh
# SPDX-License-Identifier: MIT
# End to end on Windows, under Wine: the native Analyser.exe in a real X window on a virtual
# display (Wine's X11 driver), recording a 1 kHz tone that a throw-away PulseAudio server plays
# into its null sink, through Wine's own sound driver. Takes a screenshot of the window and
# checks it as the Linux program's: band 17 lit to the top, distant bands not, the labels drawn.
#
#   analyser_window.sh BINDIR SCREENSHOT.png
set -eu

[ $# -eq 2 ] || { echo "usage: $0 BINDIR SCREENSHOT.png" >&2; exit 2; }
bin=$(cd "$1" && pwd)
shot=$2
testbed=$(cd "$(dirname "$0")/../../testbed" && pwd)

work=$(mktemp -d)
fail() {
    echo "analyser_window (Windows): $*" >&2
    exit 1
}
. "$testbed/desktop.sh"
cleanup() {
    "$testbed/wine.sh" stop "$work/wine" 2>/dev/null || true
    desktop_stop
    rm -rf "$work"
}
trap cleanup EXIT

desktop_start 120
"$testbed/wine.sh" start "$work/wine" x11
# The meter geometry from the Windows build's own meter-layout.
eval "$("$testbed/wine.sh" run "$work/wine" 60 "$bin/meter-layout.exe" | tr -d '\r')"

"$testbed/wine.sh" run "$work/wine" 90 "$bin/Analyser.exe" 2>"$work/analyser.log" &
app=$!

window=
tries=0
while [ -z "$window" ]; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || fail "no window appeared: $(cat "$work/analyser.log")"
    kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$work/analyser.log")"
    sleep 0.1
    window=$(program_window)
done

. "$testbed/window_checks.sh"
capture_lit_window "$window" "$shot"
green=$(check_meters "$shot")
echo "analyser_window (Windows): band 17 lit, far bands dark, labels drawn ($green px)"
