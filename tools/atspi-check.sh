#!/usr/bin/env bash
# Reads the program as a screen reader does: starts it on a private X display
# (Xvfb, openbox) with its own session bus and accessibility bus, from a fresh
# temporary working folder, and lets tools/atspi-check.py walk and drive its
# windows through AT-SPI. Nothing of the desktop or the machine is touched.
#
#   tools/atspi-check.sh [path/to/ludravenique]     (default: build/ludravenique)
#
# Needs: xvfb openbox at-spi2-core dbus-x11 python3-pyatspi.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=$(realpath "${1:-$repo/build/ludravenique}")

missing=()
for tool in Xvfb openbox dbus-run-session; do command -v "$tool" >/dev/null || missing+=("$tool"); done
[[ -x /usr/libexec/at-spi-bus-launcher ]] || missing+=(at-spi2-core)
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
if [[ ${#missing[@]} -gt 0 ]]; then
    echo "atspi-check: falta ${missing[*]} (paquetes xvfb openbox at-spi2-core dbus-x11 python3-pyatspi)" >&2
    exit 2
fi
[[ -x "$program" ]] || { echo "atspi-check: no existe el programa $program" >&2; exit 2; }

if [[ -z "${ATSPI_CHECK_INSIDE:-}" ]]; then
    exec env ATSPI_CHECK_INSIDE=1 dbus-run-session -- "$0" "$program"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP PIPE

# A display number nobody uses.
display=90
while [[ -e /tmp/.X11-unix/X$display || -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.1; done

openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/atspi.log" 2>&1 &
pids+=($!)
sleep 1

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
(cd "$work" && exec "$program") >"$work/program.log" 2>&1 &
pids+=($!)

status=0
/usr/bin/python3 "$repo/tools/atspi-check.py" || status=$?
if [[ $status -ne 0 && -s "$work/program.log" ]]; then
    echo "--- salida del programa ---" >&2
    cat "$work/program.log" >&2
fi
exit $status
