#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Draws the README's example pictures, panel-example.png and history-example.png, with the
# current analyser-levels from a recording that make-doc-signal makes on the spot. The test suite
# runs this into a temporary folder and compares with the pictures in docs/.
#
# usage: tools/make-doc-pictures.sh [BINDIR [OUTDIR]]
#        (defaults: build/release/bin and docs/ of this checkout)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$root/build/release/bin}
out=${2:-$root/docs}

signal=$(mktemp --suffix=.wav)
trap 'rm -f "$signal"' EXIT

"$bin/make-doc-signal" "$signal"
# The panel in the middle of a spoken phrase; the CSV is not needed here.
"$bin/analyser-levels" "$signal" --panel "$out/panel-example.png" --at 9.44 \
    --history "$out/history-example.png" >/dev/null
