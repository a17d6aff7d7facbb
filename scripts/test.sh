#!/usr/bin/env bash
# Installs what Zorv needs, builds it and runs the whole test suite through ctest.
# ZORV_SANITIZE=1 builds and tests with the address and undefined-behaviour sanitizers.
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

trap zorv_stop_display EXIT
zorv_ensure_display
ctest --test-dir "$dir" --output-on-failure --parallel "$(nproc)"
