# The password canary, for scripts/reliability.sh (source it from the repository root).

# Runs the account flow of the build in $1 with a canary password and every logging category on,
# three times (signed in then quit, SIGSEGV and SIGABRT while signed in), and searches what it
# printed and wrote and its saved problem report. Prints its line of figures.
reliability_password_canary() {
    local dir=$1 output status=0
    output=$(QT_QPA_PLATFORM=offscreen "$dir"/tests/tst_password_canary 2>&1) || status=$?
    local runs files hits
    runs=$(grep -c '^PASS   : PasswordCanaryTest::canaryIsNowhere' <<<"$output" || true)
    files=$(grep -o '[0-9]* files searched' <<<"$output" | awk '{ total += $1 } END { print total + 0 }')
    hits=$(grep -A0 "'hits.isEmpty()' returned FALSE" <<<"$output" | sed 's/.*returned FALSE\. (//; s/)$//' || true)
    if ((status == 0)); then
        echo "[zorv] password canary: $runs of 3 runs, $files files searched with stdout and stderr, 0 hits"
    else
        echo "[zorv] password canary: $runs of 3 runs passed, $files files searched; hits: ${hits:-none, the flow failed}" >&2
        grep -E '^(FAIL|   Loc)' <<<"$output" >&2 || true
        return 1
    fi
}
