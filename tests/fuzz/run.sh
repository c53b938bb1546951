#!/bin/sh
# Runs each fuzz target for SECONDS (default 60), starting from the seeds
# committed in tests/fuzz/seeds, and prints how many inputs each ran.
# usage: tests/fuzz/run.sh BUILD_DIR [SECONDS] [CORPUS_DIR]
# For long runs give a CORPUS_DIR: what the fuzzer learns stays there for
# the next run. A failing input is written to the current directory.
set -eu
build=$1
seconds=${2:-60}
corpus=${3:-}
seeds=$(cd "$(dirname "$0")" && pwd)/seeds
if [ -z "$corpus" ]; then
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT
fi

# seqconv-check reads its input as seqconv does: it starts from seqconv's
# seeds; seqconv-guess reads text: from txtclean's.
for target in seqconv txtclean seqconv_check seqconv_guess; do
    mkdir -p "$corpus/$target"
    case $target in
    seqconv_guess) cp "$seeds/txtclean"/* "$corpus/$target/" ;;
    *) cp "$seeds/${target%_check}"/* "$corpus/$target/" ;;
    esac
    log="$corpus/$target.log"
    echo "fuzz_$target: running for $seconds s ..."
    if ! "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=131072 -print_final_stats=1 \
        "$corpus/$target" >"$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz_$target: FAILED"
        exit 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz_$target: $runs inputs in $seconds s, no failure"
done
