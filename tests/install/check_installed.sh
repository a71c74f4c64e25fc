#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs an installed Pegelwerk tree as a user would, with the build tree and the source tree out
# of sight: they are covered by empty folders in a mount namespace of the check's own, so that
# anything the tree still took from them fails here. Checks the commands in bin/, the private
# folder and its search paths, analyser-levels on a generated tone, the program on Qt's
# offscreen platform, recording the tone through ALSA's file plugin, until SIGTERM closes it, and
# the files for the desktop and the shell in their places.
#
#   check_installed.sh ROOT/usr BUILD-DIR SOURCE-DIR
set -eu

fail() {
    echo "check_installed: $*" >&2
    exit 1
}

if [ "${1:-}" != --inside ]; then
    [ $# -eq 3 ] || { echo "usage: $0 ROOT/usr BUILD-DIR SOURCE-DIR" >&2; exit 2; }
    prefix=$(cd "$1" && pwd -P)
    [ "$(basename "$prefix")" = usr ] || fail "the prefix must be a folder usr, as in a package"
    build=$(cd "$2" && pwd -P)
    source=$(cd "$3" && pwd -P)
    for tree in "$build" "$source"; do
        case "$prefix/" in "$tree"/*) fail "$prefix lies inside $tree, which the check hides" ;; esac
    done
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # This script, the tone and the ALSA configuration stay in sight; the script's own folder
    # does not.
    cp "$0" "$work/check.sh"
    sox -n -r 44100 -c 2 -b 16 "$work/tone.wav" synth 2 sine 1000 vol 0.99
    sox "$work/tone.wav" -t raw "$work/tone.raw"
    mkdir "$work/home"
    printf 'pcm.!default { type file; slave.pcm "null"; file "/dev/null"; infile "%s"; format "raw" }\n' \
        "$work/tone.raw" >"$work/home/.asoundrc"
    # The build tree first: it may lie inside the source tree. The working folder, which may lie
    # in either, goes too.
    unshare --map-root-user --mount sh -c \
        'mount -t tmpfs none "$1" && mount -t tmpfs none "$2" && cd / && shift 2 && exec "$@"' \
        hide "$build" "$source" sh "$work/check.sh" --inside "$prefix" "$work"
    exit
fi

prefix=$2
work=$3
private="$prefix/lib/pegelwerk"

# The commands: relative links into the private folder, so that the tree can move.
for command in pegelwerk analyser-levels; do
    link=$(readlink "$prefix/bin/$command") || fail "bin/$command is not a link"
    case "$link" in /*) fail "bin/$command points to the absolute path $link" ;; esac
done
[ "$(readlink -f "$prefix/bin/pegelwerk")" = "$private/Analyser" ] ||
    fail "bin/pegelwerk leads to $(readlink -f "$prefix/bin/pegelwerk"), not $private/Analyser"
[ "$(readlink -f "$prefix/bin/analyser-levels")" = "$private/analyser-levels" ] ||
    fail "bin/analyser-levels leads to $(readlink -f "$prefix/bin/analyser-levels")"

# Every binary in the private folder looks for libraries beside itself, and nowhere else of ours.
for binary in Analyser analyser-levels libanalyser.so libpegelwerk-platform.so; do
    [ -f "$private/$binary" ] || fail "$private/$binary is missing"
    runpath=$(readelf -d "$private/$binary" | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\1 \2/p')
    [ "$runpath" = 'RUNPATH $ORIGIN' ] || fail "$binary has the search path '$runpath'"
done

# The tool on a 2 s tone of 1 kHz: 50 whole buffers, band 17 (1 kHz) at the top, and a picture
# drawn with the system's Qt.
"$prefix/bin/analyser-levels" "$work/tone.wav" --panel "$work/panel.png" \
    >"$work/levels.csv" 2>"$work/tool.log" || fail "analyser-levels failed: $(cat "$work/tool.log")"
[ "$(wc -l <"$work/levels.csv")" -eq 51 ] || fail "analyser-levels wrote $(wc -l <"$work/levels.csv") lines, not 51"
band17=$(awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) if ($i == "col17") c = i } END { print $c }' "$work/levels.csv")
[ "$band17" = 32 ] || fail "band 17 shows frame $band17 after the tone, not 32"
[ "$(od -An -tx1 -N8 "$work/panel.png" | tr -d ' ')" = 89504e470d0a1a0a ] ||
    fail "the panel picture is not a PNG file"

"$prefix/bin/pegelwerk" --version >"$work/version.txt" || fail "pegelwerk --version failed"
grep -q '^Pegelwerk [0-9]' "$work/version.txt" || fail "pegelwerk --version says: $(cat "$work/version.txt")"

# The program through its link: it loads libanalyser.so from its real folder, opens the default
# capture device (the tone file), and a SIGTERM closes its window for a clean exit.
HOME="$work/home" QT_QPA_PLATFORM=offscreen env -u XDG_CONFIG_HOME -u ALSA_CONFIG_PATH \
    "$prefix/bin/pegelwerk" 2>"$work/program.log" &
app=$!
trap 'kill "$app" 2>/dev/null || true' EXIT
tries=0
until ls -l "/proc/$app/fd" 2>/dev/null | grep -q "$work/tone.raw"; do
    tries=$((tries + 1))
    [ $tries -le 300 ] || fail "the program never opened its sound input: $(cat "$work/program.log")"
    kill -0 "$app" 2>/dev/null || fail "the program ended: $(cat "$work/program.log")"
    sleep 0.1
done
library=$(awk '$6 ~ /\/libanalyser\.so$/ { print $6; exit }' "/proc/$app/maps")
[ "$library" = "$private/libanalyser.so" ] || fail "the program loaded '$library'"
# Recording runs; the window comes up right after.
sleep 1
kill -TERM "$app"
status=0
wait "$app" || status=$?
trap - EXIT
[ $status -eq 0 ] || fail "the program ended with status $status: $(cat "$work/program.log")"

# The desktop entry starts a command of the tree, under an icon the tree has in every size.
entries=$(find "$prefix/share/applications" -name '*.desktop')
[ "$(printf '%s\n' "$entries" | wc -l)" -eq 1 ] || fail "desktop entries: $entries"
key() { sed -n "s/^$1=//p" "$entries"; }
[ -x "$prefix/bin/$(key Exec)" ] || fail "the desktop entry starts '$(key Exec)', which bin/ lacks"
[ -n "$(key StartupWMClass)" ] || fail "the desktop entry names no window class"
icon=$(key Icon)
for size in 16 32 48 64 128 256; do
    [ -f "$prefix/share/icons/hicolor/${size}x$size/apps/$icon.png" ] || fail "no $size px icon $icon"
done
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no scalable icon $icon"
# The metadata, with the entry it launches, as a software centre reads them.
appstreamcli validate-tree --pedantic --no-net --no-color "$(dirname "$prefix")" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli: $(cat "$work/appstream.log")"
! grep -q '^ *[EWIP]: ' "$work/appstream.log" || fail "appstreamcli: $(cat "$work/appstream.log")"

for page in pegelwerk analyser-levels; do
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1.gz" \
        >/dev/null 2>"$work/man.log" || fail "man $page: $(cat "$work/man.log")"
    [ ! -s "$work/man.log" ] || fail "man $page: $(cat "$work/man.log")"
done
[ -f "$prefix/share/doc/pegelwerk/copyright" ] || fail "no copyright file"

# The completion with the installed tool: the default scheme, escaped for the shell.
completed=$(PATH="$prefix/bin:$PATH" LC_ALL=C.UTF-8 bash -c '
    source "$1/share/bash-completion/completions/analyser-levels"
    COMP_WORDS=(analyser-levels x.wav --scheme gr)
    COMP_CWORD=3
    _analyser_levels analyser-levels gr --scheme
    printf "%s\n" "${COMPREPLY[@]}"' complete "$prefix")
[ "$completed" = 'Grün\ -\ Gelb\ -\ Rot' ] || fail "the installed completion gives '$completed'"

echo "check_installed: $prefix works without the build and source trees"
