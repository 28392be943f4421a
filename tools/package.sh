#!/usr/bin/env bash
# Installs what is missing and builds the program's Debian package (Release)
# in build-release/, ready for: sudo apt install --no-remove ./build-release/ludravenique_*.deb
# Environment: LUDRAVENIQUE_BUILD_DIR (default build-release), LUDRAVENIQUE_MAINTAINER
# (the package's Maintainer, "Name <address>"; see packaging/CPackSettings.cmake).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
build="${LUDRAVENIQUE_BUILD_DIR:-$repo/build-release}"
# cpack's DEB generator reads the binaries' libraries with file and dpkg-shlibdeps.
install_packages "${program_packages[@]}" file dpkg-dev
maintainer=()
[[ -n "${LUDRAVENIQUE_MAINTAINER:-}" ]] && maintainer=("-DLUDRAVENIQUE_MAINTAINER=$LUDRAVENIQUE_MAINTAINER")
# Installed under /usr, the modules go where Debian keeps a program's private
# libraries (/usr/lib/<architecture>/ludravenique), which the linker's cache
# does not look at: the package needs no ldconfig run.
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DLUDRAVENIQUE_TESTS=OFF \
    "${maintainer[@]}"
cmake --build "$build" --parallel
rm -f "$build"/ludravenique_*.deb
(cd "$build" && cpack -G DEB)
deb=("$build"/ludravenique_*.deb)
echo
echo "Paquete listo: ${deb[0]}"
echo "Para instalarlo:  sudo apt install --no-remove ${deb[0]}"
