#!/usr/bin/env bash
# Installs what is missing, builds the program and runs the whole test suite
# without a screen. The printing test goes through a real print queue: CUPS
# with a PDF printer, started here and stopped at the end.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_build_dependencies
# What only the tests need: error injection, the print queue, reading PDFs back.
install_packages strace poppler-utils unzip libreoffice-calc-nogui cups cups-client cups-bsd printer-driver-cups-pdf
build_program -DLUDRAVENIQUE_TESTS=ON -DLUDRAVENIQUE_WERROR=ON

export LUDRAVENIQUE_CUPS_OUT="${LUDRAVENIQUE_CUPS_OUT:-/tmp/ludravenique-cups-pdf}"
as_root env LUDRAVENIQUE_CUPS_OUT="$LUDRAVENIQUE_CUPS_OUT" bash "$repo/tools/ci-cups.sh" start
trap 'as_root bash "$repo/tools/ci-cups.sh" stop || true' EXIT

cmake "$build" -DLUDRAVENIQUE_CUPS_OUT="$LUDRAVENIQUE_CUPS_OUT" >/dev/null
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
