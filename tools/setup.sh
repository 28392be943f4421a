# shellcheck shell=bash
# Shared by run.sh, test.sh and package.sh: installs what is missing and builds the program.
# Sourced, not run: it defines functions and the variables repo and build.

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${LUDRAVENIQUE_BUILD_DIR:-$repo/build}"

# What the program needs to be built and to run: compiler, Qt, fonts, the
# desktop's opener for the two documents (xdg-open), and libpq with Qt's
# PostgreSQL driver for working with a centre's server.
# zlib1g-dev and libminizip-dev: libxlsxwriter's pkg-config file asks for zlib
# (and, from Debian 13 on, minizip), but its -dev package depends on neither.
# A name ending in "?" is taken only where apt offers it: Qt's SVG image
# plugins have a package of their own from Debian 13 on (before, libqt6svg6 holds them).
program_packages=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-svg-dev libqt6svg6 'qt6-svg-plugins?'
                  qt6-qpa-plugins libgl-dev libxcb1-dev libfontconfig-dev fonts-liberation xdg-utils
                  libxlsxwriter-dev zlib1g-dev libminizip-dev qt6-charts-dev libqt6opengl6-dev
                  qt6-translations-l10n libpq-dev libqt6sql6-psql)

# Names that installed packages provide (libqt6opengl6-dev is one from Debian 13 on, given by qt6-base-dev).
provided_names() {
    dpkg-query -W -f='${db:Status-Abbrev}|${Provides}\n' 2>/dev/null | awk -F'|' '$1 ~ /^ii/ {print $2}' |
        tr ',' '\n' | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep . | sort -u
}

# The packages of the list that are not there yet: neither installed nor
# provided by an installed package. A name ending in "?" counts only where apt offers it.
missing_packages() {
    local p name provided
    provided=$(provided_names)
    for p in "$@"; do
        name="${p%\?}"
        [[ "$(dpkg-query -W -f='${Status}' "$name" 2>/dev/null)" == 'install ok installed' ]] && continue
        grep -qxF -- "$name" <<<"$provided" && continue
        if [[ "$p" == *\? ]]; then
            apt-cache show --no-all-versions "$name" >/dev/null 2>&1 || continue
        fi
        echo "$name"
    done
}

# The PostgreSQL major version of this release: the one that apt's
# postgresql-client stands for, else the newest client installed. Empty when
# neither is known (lists apt has never read).
postgresql_version() {
    local version
    version=$(apt-cache depends postgresql-client 2>/dev/null |
        sed -nE 's/^[[:space:]]*Depends: postgresql-client-([0-9]+)$/\1/p' | head -n 1)
    [[ -n "$version" ]] ||
        version=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 'postgresql-client-[0-9]*' 2>/dev/null |
            awk '$1 == "ii" {sub(/^postgresql-client-/, "", $2); print $2}' | sort -n | tail -n 1)
    echo "$version"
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

# Packages that apt would remove, from apt-get -s's plan (read with LC_ALL=C).
# With --no-remove apt refuses such an install, but lists them first, under
# "The following packages will be REMOVED:", one indented line or more.
removals() {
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
    # apt's plan, which needs no root (apt-get -s).
    local simulate=(apt-get -s -q install --no-remove --no-install-recommends) plan status=0
    plan=$(LC_ALL=C "${simulate[@]}" "${missing[@]}" 2>&1) || status=$?
    # Lists that apt has never read (a machine just installed), or old ones, are read first.
    if ((status != 0)) && [[ -z "$(removals <<<"$plan")" ]]; then
        "${run[@]}" apt-get update
        mapfile -t missing < <(missing_packages "$@")
        [[ ${#missing[@]} -eq 0 ]] && return 0
        status=0
        plan=$(LC_ALL=C "${simulate[@]}" "${missing[@]}" 2>&1) || status=$?
    fi
    local removed
    removed=$(removals <<<"$plan" | paste -sd' ')
    if [[ -n "$removed" ]]; then
        cat >&2 <<EOF
No se instaló nada. Para instalar: ${missing[*]}
apt quitaría de este equipo estos paquetes: $removed
Esta orden nunca quita ni reemplaza programas instalados, así que se detiene aquí sin haber
cambiado nada. Si quiere instalarlos de todos modos, hágalo a mano cuando le convenga.
EOF
        exit 1
    fi
    if ((status != 0)); then
        # apt's own words, in the user's language.
        "${simulate[@]}" "${missing[@]}" >/dev/null || true
        echo "No se pudo instalar: ${missing[*]}. El motivo está en los mensajes de apt de arriba." >&2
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
