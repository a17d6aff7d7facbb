# Shared by the run and test commands. Source it from the repository root.

# Clean clones in other folders hit the same compiler cache entries.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR=true

# Builds into $1 (default: build) through ccache; extra arguments go to CMake.
# ZORV_JOBS caps the compile jobs (default: one per core).
zorv_build() {
    local dir=${1:-build}; shift || true
    if [[ ! -f $dir/build.ninja ]]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    fi
    cmake --build "$dir" --parallel "${ZORV_JOBS:-$(nproc)}"
}

# Starts a virtual X display when there is none, exporting DISPLAY. Sets ZORV_XVFB_PID.
zorv_ensure_display() {
    ZORV_XVFB_PID=
    if [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; then
        return 0
    fi
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    # -noreset: without it the server resets whenever its last client leaves, and refuses
    # connections while it does (a test that starts one client after another sees that).
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
    ZORV_XVFB_PID=$!
    local number
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=":$number"
    echo "[zorv] no display found: started a virtual one (Xvfb) on $DISPLAY"
}

zorv_stop_display() {
    if [[ -n ${ZORV_XVFB_PID:-} ]]; then
        kill "$ZORV_XVFB_PID" 2>/dev/null || true
    fi
}
