#!/usr/bin/env bash
# Installs what Zorv needs, builds it and runs the reliability campaigns, one line of figures each;
# exits non-zero when any of them failed:
# - the chat against the stand-in agent service through seeded cuts of its run streams and
#   restarts, for 1,000 cuts (arguments go to this driver: --seed N, --cuts N, --restarts N,
#   --verbose; --help lists them);
# - the preferences file under kill -9, on this build and again on the sanitizer build;
# - a canary password through the account flow, searched for in all it prints and writes;
# - the control server flood: 100,000 requests to a zorv on the X display (a virtual one when
#   there is none);
# - each fuzz target for 10 minutes (ZORV_FUZZ_SECONDS), built with clang in build-fuzz/.
# ZORV_SANITIZE=1 builds and runs the campaigns with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
source scripts/reliability-preferences.sh
source scripts/reliability-canary.sh
source scripts/reliability-flood.sh

scripts/install-deps.sh
if [[ ${ZORV_SANITIZE:-0} == 1 ]]; then
    dir=build-sanitize
    zorv_build "$dir" -DZORV_SANITIZE=ON
else
    dir=build
    zorv_build "$dir"
fi

failed=()
campaign() {
    local name=$1; shift
    if ! "$@"; then
        failed+=("$name")
    fi
}

campaign "stream cuts" "$dir"/reliability/zorv-reliability --cuts 1000 "$@"
campaign "preference kills" reliability_preference_kills "$dir"
campaign "password canary" reliability_password_canary "$dir"
if [[ $dir != build-sanitize ]]; then
    campaign "preference kills (sanitizers)" reliability_preference_kills_sanitized
fi
trap zorv_stop_display EXIT
zorv_ensure_display
campaign "control server flood" flood_campaign "$dir"
campaign "fuzzing" fuzz_campaign

# With ZORV_SOAK=1 also the soak (bench/bench_soak): Zorv used for an hour against the stand-in on the
# default Qt Quick backend and for ten minutes on the software one, its memory read every 30 s; it
# fails when the PSS grows 3 % or more from minutes 10-15 to the last five (ZORV_SOAK_MINUTES and
# ZORV_SOAK_SOFTWARE_MINUTES shorten the runs).
soak_campaign() {
    local status=0
    "$dir"/bench/bench_soak --minutes "${ZORV_SOAK_MINUTES:-60}" || status=1
    QT_QUICK_BACKEND=software "$dir"/bench/bench_soak --minutes "${ZORV_SOAK_SOFTWARE_MINUTES:-10}" || status=1
    return $status
}
if [[ ${ZORV_SOAK:-0} == 1 ]]; then
    campaign "soak" soak_campaign
fi

if ((${#failed[@]})); then
    echo "[zorv] reliability: failed: ${failed[*]}" >&2
    exit 1
fi
echo "[zorv] reliability: every campaign passed"
