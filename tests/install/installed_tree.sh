#!/bin/sh
# SPDX-License-Identifier: MIT
# `cmake --install` into a fresh prefix, the tree moved elsewhere, then run without the build and
# source trees (check_installed.sh).
#
#   installed_tree.sh CMAKE BUILD-DIR SOURCE-DIR
set -eu

[ $# -eq 3 ] || { echo "usage: $0 CMAKE BUILD-DIR SOURCE-DIR" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$1" --install "$2" --prefix "$work/installed/usr" >"$work/install.log" ||
    { cat "$work/install.log" >&2; exit 1; }
# Relocatable: nothing in the tree may depend on the prefix it was installed to.
mv "$work/installed" "$work/moved"
sh "$here/check_installed.sh" "$work/moved/usr" "$2" "$3"
