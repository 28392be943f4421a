#!/usr/bin/env bash
# Sets up a real print queue for the end-to-end printing test: CUPS with a
# cups-pdf queue as the server's default printer, writing every job as a PDF
# into one folder.
#
# Usage (as root, on Debian):
#   tools/ci-cups.sh [start]   install the packages, start cupsd, add the queue
#   tools/ci-cups.sh stop      stop the cupsd this script started (by its pid)
#
# Environment:
#   LUDRAVENIQUE_CUPS_OUT      folder the PDFs go to   (default /tmp/ludravenique-cups-pdf)
#   LUDRAVENIQUE_CUPS_QUEUE    name of the queue       (default Ludravenique_PDF)
#   LUDRAVENIQUE_CUPS_PIDFILE  where cupsd's pid is kept (default /tmp/ludravenique-cupsd.pid)
#
# There is no service manager on the CI machines, so cupsd runs in the
# foreground mode (-f) as a background process of its own session.

set -euo pipefail

out="${LUDRAVENIQUE_CUPS_OUT:-/tmp/ludravenique-cups-pdf}"
queue="${LUDRAVENIQUE_CUPS_QUEUE:-Ludravenique_PDF}"
pidfile="${LUDRAVENIQUE_CUPS_PIDFILE:-/tmp/ludravenique-cupsd.pid}"
log="${pidfile%.pid}.log"
conf=/etc/cups/cups-pdf.conf
ppd=lsb/usr/cups-pdf/CUPS-PDF_opt.ppd

say() { echo "ci-cups: $*"; }
die() { echo "ci-cups: $*" >&2; exit 1; }

scheduler_running() {
    # lpstat's exit code is 0 either way; only its words tell.
    lpstat -r 2>/dev/null | grep -q 'is running'
}

our_cupsd() {
    [[ -s "$pidfile" ]] && kill -0 "$(cat "$pidfile")" 2>/dev/null
}

install_packages() {
    local packages=(cups cups-client cups-bsd printer-driver-cups-pdf) missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [[ ${#missing[@]} -eq 0 ]] && return
    say "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y --no-install-recommends "${missing[@]}" ||
        { apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"; }
}

set_out_folder() {
    [[ -f "$conf" ]] || die "$conf is missing (is printer-driver-cups-pdf installed?)"
    mkdir -p "$out"
    # cups-pdf writes as the job's user; a folder anyone can write keeps that working for root and others alike.
    chmod 1777 "$out"
    if grep -qE '^[#[:space:]]*Out[[:space:]]' "$conf"; then
        sed -i -E "s|^[#[:space:]]*Out[[:space:]].*|Out ${out}|" "$conf"
    else
        echo "Out ${out}" >>"$conf"
    fi
    say "cups-pdf writes into $out"
}

start_scheduler() {
    if scheduler_running; then
        say "a CUPS scheduler is already running"
        return
    fi
    command -v cupsd >/dev/null || die "cupsd not found after installing cups"
    say "starting cupsd (log: $log)"
    setsid cupsd -f >"$log" 2>&1 </dev/null &
    echo $! >"$pidfile"
    for _ in $(seq 1 60); do
        scheduler_running && { say "cupsd is running, pid $(cat "$pidfile")"; return; }
        our_cupsd || die "cupsd stopped at once; see $log"
        sleep 0.5
    done
    die "cupsd did not come up within 30 s; see $log"
}

add_queue() {
    lpadmin -p "$queue" -E -v cups-pdf:/ -m "$ppd"
    # Files are named after the job's title, not after the user.
    lpadmin -p "$queue" -o TitlePref=1
    lpadmin -d "$queue"
    cupsenable "$queue"
    cupsaccept "$queue"
    say "queue $queue is the default: $(lpstat -d)"
}

stop_scheduler() {
    if ! our_cupsd; then
        say "no cupsd started by this script is running"
        rm -f "$pidfile"
        return
    fi
    local pid
    pid="$(cat "$pidfile")"
    kill "$pid"
    for _ in $(seq 1 20); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.5
    done
    kill -0 "$pid" 2>/dev/null && die "cupsd (pid $pid) did not stop"
    rm -f "$pidfile"
    say "cupsd (pid $pid) stopped"
}

case "${1:-start}" in
start)
    [[ $(id -u) -eq 0 ]] || die "run as root: it installs packages and configures CUPS"
    install_packages
    set_out_folder
    start_scheduler
    add_queue
    ;;
stop)
    stop_scheduler
    ;;
*)
    die "usage: $0 [start|stop]"
    ;;
esac
