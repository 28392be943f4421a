#!/usr/bin/env bash
# Builds the binary Office 97-2003 documents shipped with Ludravenique from
# their hand-written flat OpenDocument sources:
#
#   assets/documents/metodologia.fodt      -> assets/documents/metodologia.doc
#   assets/documents/formato_captura.fods  -> assets/documents/formato_captura.xls
#
# The generated .doc/.xls files are committed to the repository, so the normal
# build and the tests never need an office suite. Run this script (it needs
# LibreOffice: soffice) only after editing one of the sources, and commit the
# regenerated binaries together with the source change.
#
# Usage: tools/build-documents.sh            (SOFFICE=/path/to/soffice to override)

set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
docs="$root/assets/documents"
soffice="${SOFFICE:-soffice}"

if ! command -v "$soffice" >/dev/null 2>&1; then
    echo "build-documents: '$soffice' not found (install LibreOffice Writer and Calc)" >&2
    exit 1
fi

# A throw-away user profile: avoids touching (or locking) the caller's own
# profile, and lets soffice run as root and on CI machines without a home.
profile="$(mktemp -d "${TMPDIR:-/tmp}/ludravenique-lo.XXXXXX")"
trap 'rm -rf "$profile"' EXIT

convert() {
    local filter="$1" source="$2"
    "$soffice" -env:UserInstallation="file://$profile" \
        --headless --norestore --nolockcheck \
        --convert-to "$filter" --outdir "$docs" "$source"
}

convert 'doc:MS Word 97' "$docs/metodologia.fodt"
convert 'xls:MS Excel 97' "$docs/formato_captura.fods"

# Check that both results are OLE2 compound files (the 97-2003 container).
for f in "$docs/metodologia.doc" "$docs/formato_captura.xls"; do
    magic="$(head -c 8 "$f" | od -An -tx1 | tr -d ' \n')"
    if [ "$magic" != "d0cf11e0a1b11ae1" ]; then
        echo "build-documents: $f is not a 97-2003 compound file" >&2
        exit 1
    fi
    echo "built ${f#"$root"/} ($(wc -c <"$f") bytes)"
done
