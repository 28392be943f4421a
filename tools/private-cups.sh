#!/usr/bin/env bash
# A print service of the tests' own: a private CUPS scheduler run by whoever
# runs the tests, with its configuration, spool, state and socket in a fresh
# temporary folder and one queue, its default, that writes each job's PDF into
# a file of that folder. The machine's own CUPS (its /etc/cups, queues and
# default printer) is neither read nor changed, whether or not it is running.
#
# Usage:
#   tools/private-cups.sh start STATE   start the scheduler and add the queue
#   tools/private-cups.sh stop STATE    stop that scheduler (by its pid) and remove its folder
#
# STATE is a folder of the caller's (the build folder's private-cups/): it gets
# the scheduler's logs once it stops, and while it runs the file "environment",
# KEY=VALUE lines that point a client at the scheduler:
#   CUPS_SERVER       the scheduler's socket
#   CUPS_SERVERROOT   its configuration, so that no client.conf or lpoptions of the machine apply
#   LPDEST            the queue, so that a user's own default printer does not apply
#   LUDRAVENIQUE_CUPS_OUT  the file each job is written to (replaced by the next job)
#   LUDRAVENIQUE_CUPS_PID  the scheduler's pid

set -euo pipefail

queue=Ludravenique_PDF
# cupsd and the administration commands live in sbin, which is not on an ordinary user's PATH.
PATH="$PATH:/usr/sbin:/sbin"

say() { echo "private-cups: $*"; }
die() { echo "private-cups: $*" >&2; exit 1; }
# A start that failed: the scheduler's own words, then stop what did start.
fail() {
    tail -n 30 "$root/log/cupsd.out" "$root/log/error_log" >&2 2>/dev/null || true
    stop_if_running
    die "$1 (logs: $state/log)"
}

# Run with the clients pointed at the private scheduler only.
client() {
    CUPS_SERVER="$sock" CUPS_SERVERROOT="$root/conf" "$@"
}

write_config() {
    local group
    group="$(id -gn)"
    mkdir -p "$root/conf" "$root/spool/tmp" "$root/cache" "$root/state" "$root/out" "$root/log"
    cat >"$root/conf/cups-files.conf" <<EOF
ServerRoot $root/conf
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
Printcap $root/state/printcap
AccessLog $root/log/access_log
ErrorLog $root/log/error_log
PageLog $root/log/page_log
LogFileGroup $group
SystemGroup $group
ServerBin /usr/lib/cups
DataDir /usr/share/cups
DocumentRoot /usr/share/cups/doc-root
FileDevice Yes
EOF
    # Only the socket, no network port, nothing shared or browsed; whoever can
    # reach the socket (only the caller) may administer the scheduler.
    cat >"$root/conf/cupsd.conf" <<EOF
Listen $sock
LogLevel info
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    # A PDF printer: the job goes through pdftopdf, as on a real printer, and
    # what comes out is the PDF file, with no printer language around it.
    cat >"$root/pdf-printer.ppd" <<'EOF'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LUDRAPDF.PPD"
*Manufacturer: "Ludravenique"
*Product: "(Ludravenique test PDF printer)"
*ModelName: "Ludravenique test PDF printer"
*ShortNickName: "Ludravenique test PDF printer"
*NickName: "Ludravenique test PDF printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: True
*DefaultColorSpace: RGB
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*cupsFilter2: "application/vnd.cups-pdf application/pdf 0 -"
*OpenUI *PageSize/Page Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*PageSize Letter/Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion/Page Region: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]/ImagingBBox null>>setpagedevice"
*PageRegion Letter/Letter: "<</PageSize[612 792]/ImagingBBox null>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "12 12 583 830"
*ImageableArea Letter/Letter: "12 12 600 780"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/Letter: "612 792"
EOF
}

# shellcheck source=private-service.sh
source "$(dirname "${BASH_SOURCE[0]}")/private-service.sh"
alive() { service_alive cupsd; }
starting() { service_starting; }

start() {
    command -v cupsd >/dev/null || die "cupsd is missing: install cups-daemon"
    [[ -x /usr/lib/cups/filter/pdftopdf ]] || die "the pdftopdf filter is missing: install cups-filters"
    stop_if_running
    mkdir -p "$state"
    rm -rf -- "$state/log"
    # Everything the scheduler touches is in /tmp and the caller's: a socket path
    # has a length limit, as root the scheduler runs its filters as the user lp,
    # who must get into the spool, and the confinement that Debian gives cupsd
    # lets it write there but not in a build folder. Its logs are copied into
    # STATE when it stops.
    root="$(mktemp -d /tmp/ludravenique-cups.XXXXXX)"
    if [[ $EUID -eq 0 ]]; then chmod 0711 "$root"; fi
    # The socket's folder is the caller's alone: nobody else reaches the scheduler.
    mkdir -m 0700 "$root/run"
    sock="$root/run/cups.sock"
    write_config
    say "starting a private cupsd in $root"
    # No system bus: the scheduler registers no colour profiles of its queue with the machine.
    # Its own client side, too, looks at the private configuration only.
    DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent CUPS_SERVER="$sock" CUPS_SERVERROOT="$root/conf" \
        setsid cupsd -f -c "$root/conf/cupsd.conf" -s "$root/conf/cups-files.conf" \
        >"$root/log/cupsd.out" 2>&1 </dev/null &
    pid=$!
    printf 'LUDRAVENIQUE_CUPS_PID=%s\nLUDRAVENIQUE_CUPS_ROOT=%s\n' "$pid" "$root" >"$state/environment"
    for _ in $(seq 1 100); do
        [[ -S "$sock" ]] && [[ "$(client lpstat -r 2>/dev/null)" == *'is running'* ]] && break
        starting || fail "cupsd stopped at once"
        sleep 0.1
    done
    [[ -S "$sock" ]] || fail "cupsd did not come up within 10 s"

    local out="$root/out/job.pdf"
    client lpadmin -p "$queue" -E -v "file://$out" -P "$root/pdf-printer.ppd" 2>&1 | grep -v 'deprecated' >&2 || true
    client cupsenable "$queue"
    client cupsaccept "$queue"
    [[ "$(client lpstat -p "$queue" 2>&1)" == *"$queue"* ]] || fail "the queue $queue could not be set up"
    cat >"$state/environment" <<EOF
CUPS_SERVER=$sock
CUPS_SERVERROOT=$root/conf
LPDEST=$queue
LUDRAVENIQUE_CUPS_OUT=$out
LUDRAVENIQUE_CUPS_PID=$pid
LUDRAVENIQUE_CUPS_ROOT=$root
EOF
    say "cupsd (pid $pid) serves $queue on $sock"
}

# Reads the pid and folder that the last start left.
read_state() { service_read_state LUDRAVENIQUE_CUPS; }

stop_if_running() {
    read_state
    if alive; then
        service_stop TERM 50
        say "cupsd (pid $pid) stopped"
    fi
    # Only ever a folder this script made.
    if [[ "$root" == /tmp/ludravenique-cups.* && -d "$root" ]]; then
        rm -rf -- "$state/log"
        cp -r "$root/log" "$state/log" 2>/dev/null || true
        rm -rf -- "$root"
    fi
    rm -f -- "$state/environment"
}

[[ $# -eq 2 ]] || die "usage: $0 start|stop STATE-FOLDER"
state="$2"
case "$1" in
start) start ;;
stop) stop_if_running ;;
*) die "usage: $0 start|stop STATE-FOLDER" ;;
esac
