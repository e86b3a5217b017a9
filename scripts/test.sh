#!/usr/bin/env bash
# Installs what is missing, builds, runs every test, then fuzzes the readers
# of outside files for a bounded time. Exit status: non-zero when any failed.
set -eu
source "$(dirname "$0")/setup.sh"
install_missing_packages

# No test may reach beyond this machine or write into the user's tile cache:
# a tile server on 127.0.0.1 where nothing listens, a cache under build/.
configure_and_build "$repo/build" all -DTOLVEX_TEST_MAP_SETTINGS=ON
configure_and_build "$repo/build-asan" all -DTOLVEX_SANITIZE=ON -DTOLVEX_TEST_MAP_SETTINGS=ON
configure_and_build "$repo/build-fuzz" all -DTOLVEX_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

# fuzz TARGET: a minute of libFuzzer, seeded with the files that the tests wrote.
fuzz() {
    local corpus="$repo/build-fuzz/corpus/$1" seeds="$repo/build/fuzz-seeds/$1"
    mkdir -p "$corpus" "$seeds"
    "$repo/build-fuzz/fuzz_$1" -max_total_time=60 -timeout=10 -verbosity=0 -print_final_stats=1 \
        -artifact_prefix="$repo/build-fuzz/" "$corpus" "$seeds"
}

status=0
# -noreset: by default the server resets whenever its last client leaves, and
# drops a test that is connecting at that moment ("Can't open display").
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$repo/build" --output-on-failure -j "$jobs" || status=$?
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$repo/build-asan" --output-on-failure -j "$jobs" || status=$?
fuzz ExifReader || status=$?
exit $status
