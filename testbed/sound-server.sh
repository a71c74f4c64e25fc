#!/bin/sh
# SPDX-License-Identifier: MIT
# A throw-away PulseAudio server for tests of real-time capture on machines without a sound card.
#
#   sound-server.sh start DIR           start a private server; writes DIR/env, prints it
#   sound-server.sh play DIR TONEFILE   play a raw S16_LE stereo 44100 Hz file into its sink
#                                       (RATE and CHANNELS may override: play DIR FILE 48000 1;
#                                       a fifth argument sets the player's latency, default 40 ms)
#   sound-server.sh stop DIR            stop the server
#
# The server has one null sink; its monitor is the default source, so whatever is played comes
# back to anyone recording. Everything lives in DIR: sockets, state, log and a HOME whose .asoundrc
# routes ALSA's default device to the server. `. DIR/env` (or setting its variables in a process)
# makes a program's ALSA "default" record from the server. Nothing system-wide is read or touched:
# -n skips the default script, and the server runs as a normal user daemon even under root.
set -eu

usage() {
    echo "usage: $0 start DIR | play DIR TONEFILE [RATE CHANNELS] | stop DIR" >&2
    exit 2
}

fail() {
    echo "sound-server: $*" >&2
    exit 1
}

[ $# -ge 2 ] || usage
command=$1
dir=$2
case $dir in
    /*) ;;
    *) dir=$(pwd)/$dir ;;
esac
case $dir in
    *"'"* | *"
"*) fail "DIR must not contain quotes or newlines: $dir" ;;
esac

runtime=$dir/runtime
socket=$dir/native
log=$dir/pulse.log

# The variables a client needs; also used for the server itself so it finds nothing of the
# caller's configuration.
server_env() {
    export HOME="$dir/home"
    export XDG_RUNTIME_DIR="$dir"
    export XDG_CONFIG_HOME="$dir/home/.config"
    export PULSE_RUNTIME_PATH="$runtime"
    export PULSE_STATE_PATH="$dir/state"
    export PULSE_SERVER="unix:$socket"
    export PULSE_CLIENTCONFIG="$dir/client.conf"
    unset ALSA_CONFIG_PATH PULSE_SINK PULSE_SOURCE
}

server_pid() {
    [ -r "$runtime/pid" ] && tr -dc '0-9' <"$runtime/pid"
}

# True while the process exists and is not a zombie waiting for its reaper.
alive() {
    [ -r "/proc/$1/stat" ] || return 1
    state=$(sed 's/^.*) \(.\).*$/\1/' "/proc/$1/stat" 2>/dev/null) || return 1
    [ "$state" != Z ]
}

start() {
    command -v pulseaudio >/dev/null || fail "pulseaudio is not installed (Debian package: pulseaudio)"
    command -v pactl >/dev/null || fail "pactl is not installed (Debian package: pulseaudio-utils)"
    plugin_found=no
    for plugin in /usr/lib/*/alsa-lib/libasound_module_pcm_pulse.so \
        /usr/lib/alsa-lib/libasound_module_pcm_pulse.so; do
        [ -f "$plugin" ] && plugin_found=yes
    done
    [ $plugin_found = yes ] || fail "ALSA's pulse plugin is missing (Debian package: libasound2-plugins)"

    if pid=$(server_pid) && alive "$pid"; then
        fail "a server from $dir is already running (pid $pid)"
    fi
    mkdir -p "$dir/home/.config" "$runtime" "$dir/state"
    # DIR is the clients' XDG_RUNTIME_DIR too, which must be private to its user.
    chmod 700 "$dir" "$runtime"
    rm -f "$socket" "$runtime/pid"
    # Clients must never start a server of their own when this one is gone.
    printf 'autospawn = no\n' >"$dir/client.conf"
    cat >"$dir/home/.asoundrc" <<'EOF'
pcm.!default { type pulse }
ctl.!default { type pulse }
EOF
    server_env

    # --daemonize=yes returns only once the daemon is up, or with an error status when it failed.
    if ! pulseaudio -n --daemonize=yes --use-pid-file=yes --exit-idle-time=-1 --system=no \
        --log-target="file:$log" \
        --load="module-null-sink sink_name=pegelwerk_null rate=44100 channels=2" \
        --load="module-native-protocol-unix auth-anonymous=1 socket=$socket"; then
        echo "sound-server: pulseaudio did not start; its log ($log):" >&2
        [ -r "$log" ] && grep -E '^(E|W):' "$log" >&2
        exit 1
    fi
    pactl set-default-sink pegelwerk_null >/dev/null 2>&1 || true
    pactl set-default-source pegelwerk_null.monitor >/dev/null 2>&1 || true
    source=$(pactl get-default-source 2>/dev/null) ||
        fail "the server started but does not answer on $socket; see $log"
    [ "$source" = pegelwerk_null.monitor ] ||
        fail "unexpected default source '$source'; see $log"

    {
        for name in HOME XDG_RUNTIME_DIR XDG_CONFIG_HOME PULSE_RUNTIME_PATH PULSE_STATE_PATH \
            PULSE_SERVER PULSE_CLIENTCONFIG; do
            eval "value=\$$name"
            printf "export %s='%s'\n" "$name" "$value"
        done
    } >"$dir/env"
    cat "$dir/env"
}

play() {
    [ $# -ge 1 ] || usage
    tone=$1
    rate=${2:-44100}
    channels=${3:-2}
    latency_ms=${4:-40}
    case $latency_ms in
        '' | *[!0-9]* | 0) fail "the latency must be a whole number of milliseconds above 0: $latency_ms" ;;
    esac
    [ -r "$tone" ] || fail "cannot read $tone"
    [ -r "$dir/env" ] || fail "no server was started in $dir"
    command -v pacat >/dev/null || fail "pacat is not installed (Debian package: pulseaudio-utils)"
    server_env
    # exec: the caller's process id is the player's, so stopping the playback is one kill.
    # The player's latency sets the blocks in which the null sink renders and its monitor
    # delivers: 10 ms blocks at 40 ms, larger ones at larger latencies, up to what a recorder
    # asks for. With pacat's default of seconds, a recording would wait that long for its first
    # data.
    exec pacat --playback --raw --format=s16le --rate="$rate" --channels="$channels" \
        --latency-msec="$latency_ms" --device=pegelwerk_null "$tone"
}

stop() {
    pid=$(server_pid) || { echo "sound-server: no server running in $dir" >&2; return 0; }
    kill "$pid" 2>/dev/null || true
    tries=0
    while alive "$pid"; do
        tries=$((tries + 1))
        if [ $tries -gt 50 ]; then
            kill -9 "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.1
    done
    rm -f "$runtime/pid" "$socket" "$dir/env"
}

case $command in
    start) start ;;
    play)
        shift 2
        play "$@"
        ;;
    stop) stop ;;
    *) usage ;;
esac
