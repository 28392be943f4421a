# shellcheck shell=bash
# Shared by run.sh, test.sh and package.sh: installs what is missing and builds the program.
# Sourced, not run: it defines functions and the variables repo and build.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${LUDRAVENIQUE_BUILD_DIR:-$repo/build}"

# What the program needs to be built and to run: compiler, Qt, fonts, and the
# desktop's opener for the two documents (xdg-open).
program_packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
                  libgl-dev libxcb1-dev libfontconfig-dev fonts-liberation xdg-utils libxlsxwriter-dev qt6-charts-dev
                  libqt6opengl6-dev qt6-translations-l10n)

# The packages of the list that are not installed yet.
missing_packages() {
    local p
    for p in "$@"; do
        [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" == 'install ok installed' ]] || echo "$p"
    done
}

# Says, once, how to install the packages without sudo, and stops.
need_root() {
    cat >&2 <<EOF
Faltan estos paquetes: $1

Para instalarlos se necesita permiso de administrador, y $2.
Instálelos como administrador (root) con esta orden, que pide la contraseña de root:

  su -c 'apt-get update && apt-get install --no-install-recommends $1'

y después vuelva a ejecutar, como su usuario, la orden de antes.
Para usar «sudo» en adelante, como root: adduser $(id -un) sudo (instale antes el paquete sudo
si no lo tiene); el cambio vale desde la próxima vez que entre a su sesión.
EOF
    exit 1
}

# Installs the packages of the list that are missing: as root, or through sudo.
install_packages() {
    command -v dpkg-query >/dev/null && command -v apt-get >/dev/null ||
        { echo "Se necesita un sistema Debian (con apt) para instalar lo que falta." >&2; exit 1; }
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [[ ${#missing[@]} -eq 0 ]] && return 0
    local run=()
    if [[ $EUID -ne 0 ]]; then
        command -v sudo >/dev/null || need_root "${missing[*]}" "este equipo no tiene «sudo»"
        sudo -v || need_root "${missing[*]}" "«sudo» no se lo permite a este usuario"
        run=(sudo)
    fi
    echo "Instalando: ${missing[*]}"
    "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" || {
        "${run[@]}" apt-get update &&
            "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    }
}

build_program() {
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build" --parallel
}
