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

# RGB of a pixel of the window's client area.
pixel() {
    convert "$shot" -format '%[fx:int(255*p{'"$1,$2"'}.r)] %[fx:int(255*p{'"$1,$2"'}.g)] %[fx:int(255*p{'"$1,$2"'}.b)]' info:
}

# The centre of the top dot of meter column c in the window: the dot of the mask "Punkt" is the
# middle of the column, two rows below the top of the top step.
dot_x() { echo $((panel_left + column_x0 + column_pitch * $1 + frame_width / 2 - 1)); }
dot_y=$((panel_top + column_y0 + 2))

# The meters need a moment: the recording starts, and the levels rise with the first buffers.
tries=0
while :; do
    tries=$((tries + 1))
    sleep 0.5
    xwd -silent -id "$window" | convert xwd:- "$shot"
    [ "$(pixel "$(dot_x 17)" $dot_y)" = "255 0 0" ] && break
    [ $tries -le 20 ] || fail "band 17 never reached the top: pixel $(pixel "$(dot_x 17)" $dot_y)"
done

for column in 0 1 2 3 29 30; do
    [ "$(pixel "$(dot_x $column)" $dot_y)" = "79 0 0" ] ||
        fail "band $column is lit at the top: $(pixel "$(dot_x $column)" $dot_y)"
done
# The labels: some pure green text in the label rows under the meters.
green=$(convert "$shot" -crop "${panel_width}x${label_rows_height}+${panel_left}+$((panel_top + label_top))" -fill black +opaque '#00FF00' -fill white -opaque '#00FF00' \
    -format '%[fx:int(mean*w*h)]' info:)
[ "$green" -gt 200 ] || fail "the labels are missing ($green green pixels)"

kill -TERM "$app"
status=0
wait "$app" || status=$?
app=
[ $status -eq 0 ] || fail "the program ended with status $status: $(cat "$work/analyser.log")"
echo "analyser_window: band 17 lit, far bands dark, labels drawn ($green px), clean exit"
