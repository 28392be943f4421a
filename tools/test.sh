#!/usr/bin/env bash
# Installs what is missing, builds the program and runs the whole test suite
# without a screen. Root is needed only to install packages (through sudo).
# The printing test prints through a CUPS scheduler of its own, and the server
# test talks to a PostgreSQL server of its own, which ctest starts in temporary
# folders and stops at the end; the machine's printers, default printer,
# /etc/cups and any database cluster of the machine are left as they are.
# With --install-only it stops once the packages are there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
# What only the tests need: error injection, the private print scheduler with
# its PDF filter, reading PDFs back, an office suite that reads the exported
# workbook, psql with pg_isready for the private database server (the
# release's postgresql-client-N, which sets up no cluster; the bare
# postgresql-client brings it where apt's lists are still unread) and openssl for its test-made
# certificate. Any installed soffice does (the
# desktop's LibreOffice); only where there is none comes the one without a
# window, which would take the place of a desktop's Calc.
office=()
command -v soffice >/dev/null || office=(libreoffice-calc-nogui)
postgresql=$(postgresql_version)
install_packages "${program_packages[@]}" strace poppler-utils cups-daemon cups-client cups-filters-core-drivers unzip \
    "${office[@]}" "postgresql-client${postgresql:+-$postgresql}" openssl
# The database server's own programs, unpacked into the build folder unless
# the release's postgresql-N is installed: installing that package would make
# and start a system cluster.
bash "$repo/tools/private-postgres.sh" fetch "$build/postgresql"
[[ "${1:-}" == --install-only ]] && exit 0
trap report_installed EXIT
build_program -DLUDRAVENIQUE_TESTS=ON -DLUDRAVENIQUE_WERROR=ON
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
