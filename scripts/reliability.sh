#!/usr/bin/env bash
# Installs what Zorv needs, builds it and runs the reliability driver: the chat against the
# stand-in agent service through seeded cuts of its run streams and restarts, for 1,000 cuts.
# Arguments go to the driver (--seed N, --cuts N, --restarts N, --verbose; --help lists them).
# ZORV_SANITIZE=1 builds and runs it with the address and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh

scripts/install-deps.sh
if [[ ${ZORV_SANITIZE:-0} == 1 ]]; then
    dir=build-sanitize
    zorv_build "$dir" -DZORV_SANITIZE=ON
else
    dir=build
    zorv_build "$dir"
fi

"$dir"/reliability/zorv-reliability --cuts 1000 "$@"
