#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages that Pegelwerk needs, and only those that are missing. Runs
# apt-get as root (through sudo when started by another user).
#
#   install-deps.sh            everything: build, tests, benchmarks, tools and the package
#   install-deps.sh --program  only what building and running the program needs (tools/run.sh)
#   install-deps.sh --dist     what building the program and the tool, installing them and
#                              making the Debian package need (the dist preset)
set -euo pipefail

# Building the program and its two libraries, and running it on a desktop.
program=(
    g++ cmake ninja-build pkg-config
    libasound2-dev libpulse-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    fonts-dejavu-core
)

# Besides, for an installation of the program and the tool, and for the Debian package: the
# tool's sound files (libsndfile), the face, shaping and rasterising of its pictures' texts
# (fontconfig, HarfBuzz, FreeType) and the package's dependency finder (dpkg-shlibdeps).
installed=(
    libsndfile1-dev
    libfontconfig-dev libharfbuzz-dev libfreetype-dev
    dpkg-dev
)

# Everything else: the tests and benchmarks, ALSA plugins and a sound
# server for live capture, a virtual display, sox for test tones, for the package and the desktop
# files their builders and checkers, and the Windows build.
rest=(
    clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    libxcb-shm0-dev
    alsa-utils libasound2-plugins pulseaudio pulseaudio-utils
    # The other sound server, for the same end-to-end tests (testbed/pipewire-server.sh): the
    # daemon, its session manager, which links streams to nodes, and its PulseAudio protocol,
    # through which ALSA's pulse plugin records as from PulseAudio. Not pipewire-alsa: it would
    # reroute the whole machine's ALSA default.
    pipewire pipewire-bin wireplumber pipewire-pulse
    xvfb xauth x11-apps x11-utils imagemagick sox python3-numpy python3-scipy time
    file lintian desktop-file-utils appstream man-db groff-base
    # Only for bench/latency_figures.sh: the terminal meter it measures beside the program, and
    # the terminal that shows it on the virtual display.
    cava xterm
    # The Windows build: cross compilers for 32- and 64-bit Windows (the posix thread model, for
    # std::thread), GoogleTest's source to build it for them, and Wine to run the tests; the
    # 32-bit ones under the user-mode emulator, which runs the 32-bit code where the kernel will
    # not (testbed/x86.sh).
    g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix googletest wine64 qemu-user-static
)

case "${1:-}" in
    "") packages=("${program[@]}" "${installed[@]}" "${rest[@]}") ;;
    --program) packages=("${program[@]}") ;;
    --dist) packages=("${program[@]}" "${installed[@]}") ;;
    *) echo "usage: $0 [--program | --dist]" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
        echo "$0: installing packages needs root: run this as root (su -c '$0 $*')," \
            "or install sudo; missing: ${missing[*]}" >&2
        exit 1
    fi
    as_root=(sudo)
fi
"${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
