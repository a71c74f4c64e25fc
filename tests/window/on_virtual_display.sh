#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a command against a throw-away virtual X display of its own (DISPLAY set), and ends the
# display after it; the command's status is the script's.
#
#   on_virtual_display.sh COMMAND [ARG...]
set -eu

[ $# -ge 1 ] || { echo "usage: $0 COMMAND [ARG...]" >&2; exit 2; }
testbed=$(cd "$(dirname "$0")/../../testbed" && pwd)
work=$(mktemp -d)
fail() {
    echo "on_virtual_display: $*" >&2
    exit 1
}
. "$testbed/desktop.sh"
trap 'desktop_stop; rm -rf "$work"' EXIT

display_start
status=0
"$@" || status=$?
exit $status
