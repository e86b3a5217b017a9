#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Exit status: ctest's.
set -eu
source "$(dirname "$0")/setup.sh"
install_missing_packages

# No test may reach beyond this machine or write into the user's tile cache.
configure_and_build "$repo/build" \
    -DTOLVEX_TILE_SERVER_BASE_URL=http://127.0.0.1:9/ \
    -DTOLVEX_MAP_CACHE_DIR="$repo/build/test-tile-cache/"
configure_and_build "$repo/build-asan" -DTOLVEX_SANITIZE=ON

status=0
xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$repo/build" --output-on-failure -j "$jobs" || status=$?
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$repo/build-asan" --output-on-failure -j "$jobs" || status=$?
exit $status
