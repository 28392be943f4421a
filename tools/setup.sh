# Shared by run.sh and test.sh: installs what is missing and builds the program.
# Sourced, not run: it defines functions and the variables repo and build.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${LUDRAVENIQUE_BUILD_DIR:-$repo/build}"

as_root() {
    if [[ $EUID -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian/Ubuntu packages of the list that are not installed yet.
install_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [[ ${#missing[@]} -eq 0 ]] && return 0
    echo "Instalando: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" || {
        as_root apt-get update &&
            as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    }
}

# The Qt SVG development package changed its name between releases.
svg_dev_package() {
    if apt-cache show qt6-svg-dev >/dev/null 2>&1; then echo qt6-svg-dev; else echo libqt6svg6-dev; fi
}

install_build_dependencies() {
    command -v apt-cache >/dev/null || { echo "Se necesita un sistema Debian o Ubuntu (apt)." >&2; exit 1; }
    apt-cache show qt6-base-dev >/dev/null 2>&1 || as_root apt-get update
    install_packages g++ cmake ninja-build pkg-config qt6-base-dev "$(svg_dev_package)" libqt6svg6 libxlsxwriter-dev \
        qt6-qpa-plugins libgl-dev libxcb1-dev fonts-liberation qt6-charts-dev libqt6opengl6-dev
}

build_program() {
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build" --parallel
}
