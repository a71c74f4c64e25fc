#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The first window on a fresh machine: installs only the packages the program needs, builds only
# the program and its two libraries (the `program` preset, in build/program) and starts it. The
# test command (tools/test-all.sh) installs and builds the rest.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/install-deps.sh --program
cmake --preset program >/dev/null
cmake --build --preset program -j 2
exec build/program/bin/Analyser "$@"
