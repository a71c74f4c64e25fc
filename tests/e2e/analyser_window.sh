#!/bin/sh
# SPDX-License-Identifier: MIT
# End to end: the real program in a real X window (Xvfb), recording a 1 kHz tone that a
# throw-away PulseAudio server plays into its null sink. Takes a screenshot of the window, checks
# that band 17 is lit to the top while distant bands are not and that the labels are drawn, then
# ends the program with SIGTERM and expects a clean exit.
#
#   analyser_window.sh BINDIR SCREENSHOT.png
set -eu

[ $# -eq 2 ] || { echo "usage: $0 BINDIR SCREENSHOT.png" >&2; exit 2; }
bin=$(cd "$1" && pwd)
shot=$2
testbed=$(cd "$(dirname "$0")/../../testbed" && pwd)

work=$(mktemp -d)
fail() {
    echo "analyser_window: $*" >&2
    exit 1
}
. "$testbed/desktop.sh"
# The meter geometry: panel_left, column_x0, column_pitch, ...
eval "$("$bin/meter-layout")"
trap 'desktop_stop; rm -rf "$work"' EXIT

desktop_start 60

program_start "$bin"

. "$testbed/window_checks.sh"
capture_lit_window "$window" "$shot"
green=$(check_meters "$shot")

kill -TERM "$app"
status=0
wait "$app" || status=$?
app=
[ $status -eq 0 ] || fail "the program ended with status $status: $(cat "$work/analyser.log")"
echo "analyser_window: band 17 lit, far bands dark, labels drawn ($green px), clean exit"
