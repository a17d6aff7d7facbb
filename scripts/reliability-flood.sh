# The control server flood and the fuzz campaign of scripts/reliability.sh. Source it from the
# repository root after scripts/lib.sh; each function prints one line of figures per campaign
# and returns non-zero when it found a fault.

# zorv from build folder $1 under the flood driver: 100,000 requests (ZORV_FLOOD_REQUESTS).
flood_campaign() {
    local dir=$1
    "$dir"/reliability/flood/zorv-flood --requests "${ZORV_FLOOD_REQUESTS:-100000}" --seed "${ZORV_FLOOD_SEED:-1}" \
        2> >(grep -v -e '^qt\.' -e '^QStandardPaths' >&2) | grep '^\[zorv\] flood'
    return "${PIPESTATUS[0]}"
}

# Builds the fuzz targets with clang into build-fuzz/ and runs each for ZORV_FUZZ_SECONDS (600)
# from its seeds, on a corpus kept in build-fuzz/corpus/. A crash's input is left in
# build-fuzz/crashes/<target>/; fixed at its root, it becomes a seed in tests/fuzz/<target>/.
fuzz_campaign() {
    local seconds=${ZORV_FUZZ_SECONDS:-600} failed=0 target pids=()
    if [[ ! -f build-fuzz/build.ninja ]]; then
        cmake -S . -B build-fuzz -G Ninja -DZORV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build build-fuzz --parallel "${ZORV_JOBS:-$(nproc)}"
    local targets=(request_head utf8_stream run_frame service_json markdown)
    for target in "${targets[@]}"; do
        mkdir -p "build-fuzz/corpus/$target" "build-fuzz/crashes/$target"
        build-fuzz/tests/fuzz/fuzz_"$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
            -artifact_prefix="build-fuzz/crashes/$target/" "build-fuzz/corpus/$target" "tests/fuzz/$target" \
            >"build-fuzz/$target.log" 2>&1 &
        pids+=($!)
    done
    local i
    for i in "${!targets[@]}"; do
        target=${targets[$i]}
        local status=0
        wait "${pids[$i]}" || status=$?
        local log="build-fuzz/$target.log"
        local runs coverage features corpus
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
        features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
        corpus=$(find "build-fuzz/corpus/$target" -type f | wc -l)
        if ((status == 0)); then
            echo "[zorv] fuzz $target: ${runs:-0} executions in $seconds s, coverage ${coverage:-0} edges, ${features:-0} features, corpus $corpus, no crash"
        else
            echo "[zorv] fuzz $target: FAILED after ${runs:-0} executions (coverage ${coverage:-0}); see $log and build-fuzz/crashes/$target/"
            failed=1
        fi
    done
    return "$failed"
}
