#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program in bin/ on FOLDER.
# Usage: scripts/run.sh [FOLDER]
set -eu
source "$(dirname "$0")/setup.sh"
install_missing_packages

# Only the program, with the map settings of build/ (TOLVEX_TILE_SERVER_BASE_URL
# and the others as last configured), not the tests' own.
configure_and_build "$repo/build" tolvex.bin -DTOLVEX_TEST_MAP_SETTINGS=OFF

cd "$repo/bin"
if [ $# -ge 1 ]; then
    exec ./tolvex.bin "$(realpath -ms -- "$1")"
fi
exec ./tolvex.bin
