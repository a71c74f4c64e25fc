#!/bin/sh
# SPDX-License-Identifier: MIT
# Holds the files that an installation gives the desktop to the checkers a distribution uses:
# each must pass without a single remark, however small.
#
#   validate.sh desktop FILE.desktop     desktop-file-validate
#   validate.sh metainfo FILE.xml        appstreamcli validate --pedantic (no network)
#   validate.sh man PAGE.1...            man --warnings, as groff renders the page
set -eu

fail() {
    echo "validate: $*" >&2
    exit 1
}

[ $# -ge 2 ] || { echo "usage: $0 desktop|metainfo|man FILE..." >&2; exit 2; }
kind=$1
shift
case $kind in
    desktop)
        out=$(desktop-file-validate "$@" 2>&1) || fail "desktop-file-validate failed: $out"
        [ -z "$out" ] || fail "desktop-file-validate: $out"
        ;;
    metainfo)
        out=$(appstreamcli validate --pedantic --no-net --no-color "$@" 2>&1) ||
            fail "appstreamcli failed: $out"
        # Issues are listed one a line as E:, W:, I: or P: (pedantic) with the component.
        if printf '%s\n' "$out" | grep -q '^[EWIP]: '; then
            fail "appstreamcli: $out"
        fi
        ;;
    man)
        warnings=$(mktemp)
        trap 'rm -f "$warnings"' EXIT
        for page in "$@"; do
            rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$warnings") ||
                fail "man cannot render $page: $(cat "$warnings")"
            [ ! -s "$warnings" ] || fail "man warns about $page: $(cat "$warnings")"
            printf '%s\n' "$rendered" | grep -q '^NAME$' || fail "$page renders without a NAME section"
        done
        ;;
    *)
        fail "unknown kind $kind"
        ;;
esac
echo "validate: $kind $* passed"
