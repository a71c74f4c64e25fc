#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Pegelwerk need, and only
# those that are missing. Runs apt-get as root (through sudo when started by another user).
set -euo pipefail

packages=(
    # build
    g++ cmake ninja-build pkg-config clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    libasound2-dev libsndfile1-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb1-dev
    # run and test: ALSA plugins and a sound server for live capture, a virtual display for the
    # window, fonts for its labels, sox to make test tones
    alsa-utils libasound2-plugins pulseaudio pulseaudio-utils
    xvfb xauth x11-apps x11-utils imagemagick fonts-dejavu-core sox
)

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
    as_root=(sudo)
fi
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
