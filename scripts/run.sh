#!/usr/bin/env bash
# Installs what Zorv needs, builds it and runs it beside the stand-in services.
# Without a display it starts a virtual one and keeps a screenshot of it up to date.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

scripts/install-deps.sh
zorv_build build

children=()
cleanup() {
    for pid in "${children[@]}"; do kill "$pid" 2>/dev/null || true; done
    zorv_stop_display
}
trap cleanup EXIT INT TERM

# A root shell without a desktop session has no runtime folder; Qt warns and picks one itself.
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
    export XDG_RUNTIME_DIR=/tmp/zorv-runtime-$(id -u)
    mkdir -p -m 700 "$XDG_RUNTIME_DIR"
fi

zorv_ensure_display
if [[ -n $ZORV_XVFB_PID ]]; then
    mkdir -p screenshots
    shot=$PWD/screenshots/zorv.png
    echo "[zorv] screenshot of the virtual display: $shot (refreshed every 5 seconds)"
    ( while sleep 5; do import -window root "$shot.tmp.png" 2>/dev/null && mv "$shot.tmp.png" "$shot"; done ) &
    children+=($!)
fi

# ZORV_AGENT_PORT, ZORV_TOOLS_PORT and ZORV_LAUNCHER_PORT move the services off their fixed ports
# (for development and tests): the stand-in and Zorv below both read them from the environment.
for variable in ZORV_AGENT_PORT ZORV_TOOLS_PORT ZORV_LAUNCHER_PORT; do
    if [[ -n ${!variable:-} ]]; then
        echo "[zorv] $variable=${!variable}"
    fi
done

if [[ -x build/standin/zorv-standin ]]; then
    # The stand-in keeps its accounts, chats and titles between runs in the user's data folder,
    # unless told otherwise (ZORV_STANDIN_STATE= keeps everything in memory only).
    standin_args=()
    standin_state=${ZORV_STANDIN_STATE-${XDG_DATA_HOME:-$HOME/.local/share}/com.zorv.app/standin-state.json}
    if [[ -n $standin_state && " ${ZORV_STANDIN_ARGS:-} " != *" --state "* ]]; then
        mkdir -p "$(dirname "$standin_state")"
        standin_args+=(--state "$standin_state")
        echo "[zorv] stand-in state: $standin_state (delete it to start afresh)"
    fi
    # The stand-in's launcher leaves this file behind when it stops Zorv to restart or update it.
    restart_marker=$(mktemp -u "${TMPDIR:-/tmp}/zorv-restart.XXXXXX")
    standin_args+=(--restart-marker "$restart_marker")
    # shellcheck disable=SC2086 # the options are words on purpose
    build/standin/zorv-standin "${standin_args[@]}" ${ZORV_STANDIN_ARGS:-} &
    children+=($!)
    echo "[zorv] stand-in services started"
fi

# Zorv again after a restart or an update asked of the launcher, as the real launcher does.
while true; do
    status=0
    build/host/zorv || status=$?
    if [[ -n ${restart_marker:-} && -e $restart_marker ]]; then
        rm -f "$restart_marker"
        echo "[zorv] starting Zorv again"
        continue
    fi
    exit "$status"
done
