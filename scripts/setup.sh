# Shared by run.sh and test.sh: installs what is missing and builds.
# Source it; it defines functions only.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

install_missing_packages() {
    local wanted missing=()
    wanted=$(grep -v '^#' "$repo/scripts/packages.txt" | grep -v '^$')
    for package in $wanted; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" != 0 ]; then
        echo "Missing Debian packages (install them as root): ${missing[*]}" >&2
        exit 1
    fi
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# configure_and_build BUILD_DIR TARGET [CMAKE_ARGUMENTS...]; TARGET "all"
# builds everything.
configure_and_build() {
    local dir=$1 target=$2
    shift 2
    cmake -S "$repo" -B "$dir" "$@"
    cmake --build "$dir" --target "$target" -j "$jobs"
}
