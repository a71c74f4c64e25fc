#!/bin/sh
# SPDX-License-Identifier: MIT
# The program as a desktop sees it, on a virtual X display at a scale factor of 2, without sound
# (the default capture device is missing): Qt's own options still reach Qt, the window carries
# the class the desktop entry names and the program's icon, and it opens centred on the screen,
# or where the screen is too small for it, with its top-left corner on the screen. SIGTERM then
# ends it cleanly.
#
#   desktop_integration.sh BINDIR DESKTOP-ENTRY
set -eu

[ $# -eq 2 ] || { echo "usage: $0 BINDIR DESKTOP-ENTRY" >&2; exit 2; }
bin=$(cd "$1" && pwd)
entry=$2
testbed=$(cd "$(dirname "$0")/../../testbed" && pwd)

work=$(mktemp -d)
fail() {
    echo "desktop_integration: $*" >&2
    exit 1
}
. "$testbed/desktop.sh"
trap 'desktop_stop; rm -rf "$work"' EXIT

mkdir "$work/home"
printf 'pcm.!default { type hw; card 99; device 0 }\n' >"$work/home/.asoundrc"
class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$class" ] || fail "$entry names no window class"

# One run on a display of $1 (WxH); leaves the window's left, top, width and height in
# $work/placed.
run_on_display() {
    display_start "$1"
    HOME="$work/home" QT_SCALE_FACTOR=2 QT_QPA_PLATFORM=xcb \
        env -u XDG_CONFIG_HOME -u ALSA_CONFIG_PATH \
        "$bin/Analyser" -name pegelwerk-check --no-such-option 2>"$work/analyser.log" &
    app=$!
    wait_for_window "$work/analyser.log"
    # The instance from Qt's -name option, the class that groups the window with its entry.
    wm_class=$(xprop -id "$window" WM_CLASS)
    [ "$wm_class" = "WM_CLASS(STRING) = \"pegelwerk-check\", \"$class\"" ] ||
        fail "the window's class: $wm_class, the desktop entry's: $class"
    xprop -id "$window" _NET_WM_ICON | grep -q '^_NET_WM_ICON(CARDINAL) = ' ||
        fail "the window has no icon"
    xwininfo -id "$window" >"$work/geometry"
    kill -TERM "$app"
    status=0
    wait "$app" || status=$?
    app=
    [ $status -eq 0 ] || fail "the program ended with status $status: $(cat "$work/analyser.log")"
    desktop_stop
    awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
         /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }' "$work/geometry" \
        >"$work/placed"
}

# Room for the window, which is twice its size in screen pixels: centred, to a pixel.
run_on_display 1920x1080
# shellcheck disable=SC2046
set -- $(cat "$work/placed")
[ "$3" -eq 1508 ] && [ "$4" -eq 514 ] || fail "the window is $3 x $4 screen pixels, not 1508 x 514"
[ $(((1920 - $3) / 2 - $1)) -ge -1 ] && [ $(((1920 - $3) / 2 - $1)) -le 1 ] ||
    fail "the window at x = $1 is not centred on a 1920 pixel wide screen"
[ $(((1080 - $4) / 2 - $2)) -ge -1 ] && [ $(((1080 - $4) / 2 - $2)) -le 1 ] ||
    fail "the window at y = $2 is not centred on a 1080 pixel high screen"

# Too narrow for it: against the left edge, still centred from top to bottom.
run_on_display 1024x768
# shellcheck disable=SC2046
set -- $(cat "$work/placed")
[ "$1" -eq 0 ] || fail "on a 1024 pixel wide screen the window starts at x = $1"
[ $(((768 - $4) / 2 - $2)) -ge -1 ] && [ $(((768 - $4) / 2 - $2)) -le 1 ] ||
    fail "the window at y = $2 is not centred on a 768 pixel high screen"

echo "desktop_integration: class $class, icon set, centred at scale 2, on screen where too wide"
