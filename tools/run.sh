#!/usr/bin/env bash
# Installs what is missing, builds the optimised program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 2

if [ -x build/release/bin/Analyser ]; then
    exec build/release/bin/Analyser "$@"
fi

# Without the window yet: the meter levels of a generated two-second 1 kHz tone.
tone=$(mktemp --suffix=.wav)
trap 'rm -f "$tone"' EXIT
sox -n -r 44100 -c 2 -b 16 "$tone" synth 2 sine 1000 vol 0.99
build/release/bin/analyser-levels "$tone"
