#!/usr/bin/env bash
# Installs what is missing, builds the program and runs the whole test suite
# without a screen. Root is needed only to install packages (through sudo).
# The printing test prints through a CUPS scheduler of its own, which ctest
# starts in a temporary folder and stops at the end; the machine's printers,
# default printer and /etc/cups are left as they are.
# With --install-only it stops once the packages are there.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
# What only the tests need: error injection, the private print scheduler with
# its PDF filter, reading PDFs back, and an office suite that reads the
# exported workbook. Any installed soffice does (the desktop's LibreOffice);
# only where there is none comes the one without a window, which would take
# the place of a desktop's Calc.
office=()
command -v soffice >/dev/null || office=(libreoffice-calc-nogui)
install_packages "${program_packages[@]}" strace poppler-utils cups-daemon cups-client cups-filters-core-drivers unzip \
    "${office[@]}"
[[ "${1:-}" == --install-only ]] && exit 0
trap report_installed EXIT
build_program -DLUDRAVENIQUE_TESTS=ON -DLUDRAVENIQUE_WERROR=ON
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
