#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it in the current
# folder, which is where it keeps its data file ludravenique.dat.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${program_packages[@]}"
build_program -DLUDRAVENIQUE_TESTS=OFF
report_installed
exec "$build/ludravenique"
