#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs COMMAND (engine-reference, directly or under Wine) and holds what it prints against the
# committed REFERENCE, line for line; every line that differs is shown.
#
#   compare_reference.sh REFERENCE COMMAND [ARGS...]
set -eu
[ $# -ge 2 ] || { echo "usage: $0 REFERENCE COMMAND [ARGS...]" >&2; exit 2; }
reference=$1
shift
out=$(mktemp)
trap 'rm -f "$out" "$out.lf"' EXIT
"$@" >"$out"
# Windows programs end their lines with a carriage return.
tr -d '\r' <"$out" >"$out.lf"
if ! diff "$reference" "$out.lf" >"$out"; then
    echo "differences from $reference (< reference, > this build):"
    cat "$out"
    echo "$(grep -c '^<' "$out") of $(wc -l <"$reference") lines differ"
    exit 1
fi
echo "identical to $reference: $(wc -l <"$reference") lines"
