#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program in bin/ on FOLDER.
# Usage: scripts/run.sh [FOLDER]
set -eu
source "$(dirname "$0")/setup.sh"
install_missing_packages

# The program's own map settings, whatever the last test build set.
configure_and_build "$repo/build" -UTOLVEX_TILE_SERVER_BASE_URL -UTOLVEX_MAP_CACHE_DIR

cd "$repo/bin"
if [ $# -ge 1 ]; then
    exec ./tolvex.bin "$(realpath -ms -- "$1")"
fi
exec ./tolvex.bin
