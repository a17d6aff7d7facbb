# The preferences file under kill -9, for scripts/reliability.sh (source it from the repository root).

# Runs the kill campaign of the build in $1: 10,000 numbered writes through the host's store with
# 1,000 SIGKILLs at seeded moments, then the corrupt-file table. Prints its line of figures.
# ZORV_KILL_SEED picks the seed (default 1).
reliability_preference_kills() {
    local dir=$1
    "$dir"/reliability/zorv-preference-kills --seed "${ZORV_KILL_SEED:-1}" --writes 10000 --kills 1000 --time-limit 900
}

# The same campaign on the sanitizer build (built here when missing, only what it needs).
reliability_preference_kills_sanitized() {
    local dir=build-sanitize
    if [[ ! -f $dir/build.ninja ]]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORV_SANITIZE=ON
    fi
    cmake --build "$dir" --parallel "${ZORV_JOBS:-$(nproc)}" --target zorv-preference-kills
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" reliability_preference_kills "$dir"
}
