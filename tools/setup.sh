# shellcheck shell=bash
# Shared by run.sh, test.sh and package.sh: installs what is missing and builds the program.
# Sourced, not run: it defines functions and the variables repo and build.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${LUDRAVENIQUE_BUILD_DIR:-$repo/build}"

# What the program needs to be built and to run: compiler, Qt, fonts, the
# desktop's opener for the two documents (xdg-open), and libpq with Qt's
# PostgreSQL driver for working with a centre's server.
# zlib1g-dev: libxlsxwriter's pkg-config file links with -lz, but its -dev package does not depend on it.
program_packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins
                  libgl-dev libxcb1-dev libfontconfig-dev fonts-liberation xdg-utils libxlsxwriter-dev zlib1g-dev
                  qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n libpq-dev libqt6sql6-psql)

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

  su -c 'apt-get update && apt-get install --no-remove --no-install-recommends $1'

y después vuelva a ejecutar, como su usuario, la orden de antes.
Para usar «sudo» en adelante, como root: adduser $(id -un) sudo (instale antes el paquete sudo
si no lo tiene); el cambio vale desde la próxima vez que entre a su sesión.
EOF
    exit 1
}

# Every installed package as "name:arch version", to tell what an install added.
installed_list() {
    dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' | awk '$1 == "ii" {print $2, $3}' | sort
}

# Packages that apt would remove to install the given ones (apt-get -s needs no root).
# With --no-remove apt refuses such an install, but lists them first, under
# "The following packages will be REMOVED:", one indented line or more.
removals() {
    LC_ALL=C apt-get -s -q install --no-remove --no-install-recommends "$@" 2>&1 |
        awk '/^The following packages will be REMOVED:/ {list = 1; next}
             list && /^ / {for (i = 1; i <= NF; i++) {sub(/\*$/, "", $i); print $i}; next}
             {list = 0}'
}

# What this run installed, for report_installed; empty when nothing was missing.
installed_report=

# Installs the packages of the list that are missing: as root, or through sudo.
# Never removes nor replaces a package the machine has: when apt would, it
# stops before changing anything and says which ones.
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
    # Lists that apt has never read (a machine just installed) are read first.
    if ! apt-get -s -q install --no-remove --no-install-recommends "${missing[@]}" >/dev/null 2>&1; then
        "${run[@]}" apt-get update
    fi
    local removed
    removed=$(removals "${missing[@]}" | paste -sd' ')
    if [[ -n "$removed" ]]; then
        cat >&2 <<EOF
No se instaló nada. Para instalar: ${missing[*]}
apt quitaría de este equipo estos paquetes: $removed
Esta orden nunca quita ni reemplaza programas instalados, así que se detiene aquí sin haber
cambiado nada. Si quiere instalarlos de todos modos, hágalo a mano cuando le convenga.
EOF
        exit 1
    fi
    local before
    before=$(installed_list)
    echo "Instalando: ${missing[*]}"
    # --no-remove: should the lists change between the check and the install, apt stops instead.
    local install=(env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-remove --no-install-recommends)
    "${run[@]}" "${install[@]}" "${missing[@]}" ||
        { "${run[@]}" apt-get update && "${run[@]}" "${install[@]}" "${missing[@]}"; } || {
        echo "No se pudieron instalar los paquetes: el motivo está en los mensajes de apt de arriba." >&2
        exit 1
    }
    local added
    mapfile -t added < <(comm -13 <(echo "$before") <(installed_list))
    ((${#added[@]})) || return 0
    # The download as apt's lists give each package's size; the disk as dpkg counts it.
    local download disk
    download=$(printf '%s\n' "${added[@]}" | tr ' ' '=' | xargs apt-cache show --no-all-versions 2>/dev/null |
        awk '/^Size:/ {s += $2} END {printf "%.0f", s / 1e6}')
    disk=$(printf '%s\n' "${added[@]}" | cut -d' ' -f1 | xargs dpkg-query -W -f='${Installed-Size}\n' |
        awk '{s += $1} END {printf "%.0f", s * 1024 / 1e6}')
    installed_report+="Se instalaron ${#added[@]} paquetes: $download MB de descarga, $disk MB en el disco."$'\n'
}

# Says what install_packages installed in this run, if anything.
report_installed() {
    [[ -z "$installed_report" ]] || printf '\n%s' "$installed_report"
}

build_program() {
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$build" --parallel
}
