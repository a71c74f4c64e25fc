#!/bin/sh
# SPDX-License-Identifier: MIT
# Makes docs/screenshot.png: the program under a virtual display, recording a 1 kHz tone from a
# throw-away sound server (the same run as the end-to-end test). Needs a release build.
set -eu
cd "$(dirname "$0")/.."
sh tests/e2e/analyser_window.sh build/release/bin docs/screenshot.png
