#!/bin/sh
# SPDX-License-Identifier: MIT
# The Debian package as a user gets it: made by `cpack -G DEB` from the optimised build, its
# control data (dependencies found by dpkg-shlibdeps, the licence as its copyright), lintian
# without errors, then unpacked with `dpkg-deb -x` and run from there without the build and
# source trees (check_installed.sh).
#
#   debian_package.sh CPACK BUILD-DIR SOURCE-DIR
set -eu

[ $# -eq 3 ] || { echo "usage: $0 CPACK BUILD-DIR SOURCE-DIR" >&2; exit 2; }
cpack=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "debian_package: $*" >&2
    exit 1
}

(cd "$build" && "$cpack" -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
set -- "$work"/package/*.deb
[ $# -eq 1 ] && [ -f "$1" ] || fail "cpack made no single package: $*"
deb=$1

# What the binaries link against, as packages: dpkg-shlibdeps read them off the binaries.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libc6 libstdc++6 libasound2 libsndfile1 libqt6core6 libqt6gui6 libqt6widgets6; do
    printf '%s\n' "$depends" | tr ',' '\n' | grep -q "^ *$package (>= " ||
        fail "Depends lacks a versioned $package: $depends"
done

dpkg-deb -x "$deb" "$work/root"
cmp -s "$work/root/usr/share/doc/pegelwerk/copyright" "$source/LICENSE" ||
    fail "the package's copyright file is not the licence"

# Errors fail; what lintian says besides is shown with the test's output.
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || fail "lintian: $(cat "$work/lintian.log")"
! grep -q '^E: ' "$work/lintian.log" || fail "lintian: $(cat "$work/lintian.log")"
cat "$work/lintian.log"

sh "$here/check_installed.sh" "$work/root/usr" "$build" "$source"
echo "debian_package: $(basename "$deb") is clean for lintian and runs unpacked"
