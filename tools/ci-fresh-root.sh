#!/usr/bin/env bash
# CI on a Debian release that has never seen the project: a minimal root made
# with debootstrap, set up as a teacher's desktop would be (sudo, a running CUPS
# with a default printer of its own, LibreOffice Calc and Writer, a screen, the
# hosts file Debian's installer writes, where localhost is also ::1), where an
# ordinary user with sudo follows the README from a clean checkout:
#   1. the run command: it builds and shows the main menu, which is then closed;
#   2. the test command: the whole suite passes;
#   3. afterwards no package is gone, /etc (its printing above all) is as it
#      was but for what the installs themselves bring, and nothing outside the
#      user's folder and /tmp was written but by those installs;
#   4. the .deb: built, checked by that release's lintian and its AppStream and
#      desktop-file validators, installed with apt, started from another
#      folder, purged.
# Everything it mounted is unmounted and the root removed at the end, also
# when a step fails; the failed step is named, with the last lines it wrote.
#
# Usage (as root): tools/ci-fresh-root.sh SUITE [LOCALE]
#   SUITE   the release's code name: bookworm (Debian 12), trixie (Debian 13)
#   LOCALE  a locale generated and set for the user, as a Spanish desktop has
#           it (es_MX.UTF-8); without it the root has no locale but C.UTF-8
# Environment:
#   LUDRAVENIQUE_CI_LOGS  where each step's log is kept (default build-ci-root-SUITE in the source tree)

set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
suite="${1:-}"
locale="${2:-}"
[[ $suite =~ ^[a-z]+$ ]] || { echo "usage: $0 SUITE [LOCALE]  (SUITE: bookworm, trixie)" >&2; exit 2; }
logs="${LUDRAVENIQUE_CI_LOGS:-$repo/build-ci-root-$suite}"
user=maestra
home="/home/$user"
checkout="$home/ludravenique"

say() { echo "ci-fresh-root: $*"; }
die() { echo "ci-fresh-root: $*" >&2; exit 1; }

[[ $EUID -eq 0 ]] || die "run as root: it makes a root file system and mounts into it"
for tool in debootstrap git; do
    command -v "$tool" >/dev/null || die "$tool is missing (apt-get install --no-remove debootstrap git)"
done

# The Debian mirrors the machine's own apt uses, with the suite the machine
# has there (its release, its -updates, its -security) taken to the root's
# release: the same host serves every release, and debian-archive-keyring
# carries the keys of the next release too.
mapfile -t sources < <(apt-get indextargets --format '$(REPO_URI) $(RELEASE)' 'Identifier: Packages' |
    awk -v suite="$suite" '$1 ~ /\/debian(-security)?\/?$/ && $2 ~ /^[a-z]+(-updates|-security)?$/ {
        sub(/^[a-z]+/, suite, $2); print $1, $2}' | sort -u)
mirror=$(printf '%s\n' "${sources[@]}" | awk -v suite="$suite" '$2 == suite {print $1; exit}')
[[ -n "$mirror" ]] || die "the machine's apt has no Debian source to take the mirror from"

work="$(mktemp -d /tmp/ludravenique-ci-root.XXXXXX)"
root="$work/root"
rm -rf -- "$logs"
mkdir -p "$logs"

cleanup() {
    local status=$? pid link
    set +e
    # Whatever still runs inside the root was started here (the scheduler, the
    # screen, a program a failed step left): each is stopped by its pid.
    for link in /proc/[0-9]*/root; do
        [[ "$(readlink "$link" 2>/dev/null)" == "$root" ]] || continue
        pid="${link#/proc/}" pid="${pid%/root}"
        kill -KILL "$pid" 2>/dev/null
    done
    sleep 0.5
    # The mounts under the root, the deepest first.
    local target
    while read -r target; do
        umount "$target" 2>/dev/null || umount -l "$target"
    done < <(findmnt -rn -o TARGET | grep "^$root/" | sort -r)
    if findmnt -rn -o TARGET | grep -q "^$root/"; then
        echo "ci-fresh-root: still mounted under $root; the root is left in place" >&2
    else
        rm -rf --one-file-system -- "$work"
    fi
    exit "$status"
}
trap cleanup EXIT

# Runs one step with its output in a log of its own; on failure names the step,
# shows its last lines and stops.
number=0
step() {
    local name="$1" log
    shift
    number=$((number + 1))
    log="$logs/$(printf '%02d' "$number")-${name//[^A-Za-z0-9.]/-}.log"
    say "step $number: $name"
    local start=$SECONDS status=0
    # In a process of its own, so that the step stops at its first failing command.
    "$@" >"$log" 2>&1 &
    wait $! || status=$?
    if ((status != 0)); then
        echo "----- last lines of $log" >&2
        tail -n 40 "$log" >&2
        die "step $number failed: $name"
    fi
    say "  done in $((SECONDS - start)) s"
}

in_root() { chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
# As the ordinary user, in a login-like environment with the screen and no sbin on PATH.
as_user() { chroot "$root" runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" \
    SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin LANG="${locale:-C.UTF-8}" DISPLAY=":$(cat "$work/display" 2>/dev/null)" bash -c "$1"; }

make_root() {
    # The .deb files the machine has downloaded already, linked into a cache of
    # this root's own: debootstrap and apt check each one against the
    # checksums of the lists before using it, so only files that match are used.
    mkdir -p "$work/debs"
    find /var/cache/apt/archives -maxdepth 1 -name '*.deb' -exec cp -l -t "$work/debs" {} + 2>/dev/null ||
        find /var/cache/apt/archives -maxdepth 1 -name '*.deb' -exec cp -t "$work/debs" {} +
    debootstrap --variant=minbase --cache-dir="$work/debs" "$suite" "$root" "$mirror"
    : >"$root/etc/apt/sources.list"
    local uri suite
    for line in "${sources[@]}"; do
        read -r uri suite <<<"$line"
        echo "deb $uri $suite main" >>"$root/etc/apt/sources.list"
    done
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # As Debian's installer writes it: its own name resolves (sudo looks it
    # up), and localhost is ::1 as well as 127.0.0.1.
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n\n%s\n%s\n%s\n%s\n' "$(hostname)" \
        '# The following lines are desirable for IPv6 capable hosts' \
        '::1     localhost ip6-localhost ip6-loopback' 'ff02::1 ip6-allnodes' 'ff02::2 ip6-allrouters' \
        >"$root/etc/hosts"
    # No service starts by itself here: what runs in the root is started by this script.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod 0755 "$root/usr/sbin/policy-rc.d"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    # Those debootstrap has used are there already.
    cp -ln "$work"/debs/*.deb "$root/var/cache/apt/archives/"
}

# What a teacher's desktop has before the project comes: sudo, printing with a
# default printer, LibreOffice Calc and Writer, a screen with X tools.
make_desktop() {
    in_root apt-get update
    local spanish=()
    if [[ -n "$locale" ]]; then
        # As the installer leaves a Spanish desktop: it answers the locales
        # package's own questions, and the package generates the locale and
        # makes it the system's default.
        spanish=(locales)
        printf 'locales locales/locales_to_be_generated multiselect %s %s\nlocales locales/default_environment_locale select %s\n' \
            "$locale" "${locale#*.}" "$locale" | in_root debconf-set-selections
    fi
    in_root apt-get install -y --no-remove --no-install-recommends sudo cups libreoffice-calc libreoffice-writer \
        xvfb xauth x11-utils xdotool "${spanish[@]}"
    if [[ -n "$locale" ]] && ! in_root locale -a | grep -qix "${locale/UTF-8/utf8}"; then
        die "the locales package did not generate $locale"
    fi
    in_root useradd --create-home --shell /bin/bash --groups sudo,lpadmin "$user"
    # The password that the user would type is not asked for (sudo -v included).
    printf 'Defaults:%s !authenticate\n' "$user" >"$root/etc/sudoers.d/ci"
    chmod 0440 "$root/etc/sudoers.d/ci"
    # The desktop's own scheduler, on the socket where every client looks, with a
    # queue of its own as default printer. Its configuration and queues live in
    # a folder of its own under /run, made from copies of the installed files,
    # so that the root's /etc/cups stays as the package left it. It listens on
    # its socket only: the network is the machine's, whose port 631 may have a
    # scheduler of its own.
    local cups=/run/ludravenique-desktop-cups
    mkdir -p "$root$cups" "$root/run/cups"
    grep -v '^Listen ' "$root/etc/cups/cupsd.conf" >"$root$cups/cupsd.conf"
    echo 'Listen /run/cups/cups.sock' >>"$root$cups/cupsd.conf"
    { cat "$root/etc/cups/cups-files.conf"; echo "ServerRoot $cups"; } >"$root$cups/cups-files.conf"
    printf '<DefaultPrinter Aula>\nState Idle\nAccepting Yes\nDeviceURI file:///dev/null\n</DefaultPrinter>\n' \
        >"$root$cups/printers.conf"
    setsid chroot "$root" /usr/sbin/cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" \
        >"$work/cupsd.log" 2>&1 </dev/null &
    local i
    for i in $(seq 1 100); do
        in_root lpstat -r 2>/dev/null | grep -q 'is running' && break
        sleep 0.1
    done
    in_root lpstat -d -v
    # The screen takes a display number that no other screen of the machine
    # has (their sockets share one name space), and says which.
    setsid chroot "$root" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" \
        >"$work/xvfb.log" 2>&1 </dev/null &
    for i in $(seq 1 100); do
        [[ -s "$work/display" ]] && break
        sleep 0.1
    done
    [[ -s "$work/display" ]] || { cat "$work/xvfb.log"; return 1; }
    echo "screen :$(cat "$work/display")"
}

# The clean checkout: the files git tracks, as a user gets them.
copy_checkout() {
    git clone --quiet --no-hardlinks "$repo" "$root$checkout"
    in_root chown -R "$user:$user" "$checkout"
}

# What is on the machine: the packages, /etc, the printing, the files outside
# the user's folder and /tmp.
snapshot() {
    local into="$work/$1"
    mkdir -p "$into"
    in_root dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package} ${Version}\n' | awk '$1 == "ii" {print $2, $3}' |
        sort >"$into/versions"
    cut -d' ' -f1 "$into/versions" >"$into/packages"
    (cd "$root" && find etc \( -type f -o -type l \) -print0 | sort -z |
        xargs -0 -r stat -c '%n %F %s %a %U:%G' >"$into/etc-meta" &&
        find etc -type f -print0 | sort -z | xargs -0 -r sha256sum >"$into/etc-sums" &&
        find etc -type l -print0 | sort -z | xargs -0 -r -n 1 sh -c 'echo "$0 -> $(readlink "$0")"' >"$into/etc-links")
    in_root bash "$checkout/tools/ci-printing-state.sh" >"$into/printing"
}

# Waits for the program that COMMAND starts to show its main menu (a window of
# 723x574 pixels) within SECONDS, then closes the program.
shows_menu() {
    local command="$1" seconds="$2" output="$3"
    as_user "$command" >"$output" 2>&1 &
    local started=$! window size pid i
    for ((i = 0; i < seconds; i++)); do
        sleep 1
        for window in $(as_user 'xdotool search --onlyvisible --class ludravenique' 2>/dev/null); do
            size=$(as_user "xwininfo -id $window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
            [[ $size == 723x574 ]] || continue
            pid=$(as_user "xdotool getwindowpid $window")
            echo "the menu: window $window of 723x574 pixels, process $pid"
            kill "$pid"
            wait "$started" || true
            cat "$output"
            return 0
        done
        if ! kill -0 "$started" 2>/dev/null; then
            cat "$output"
            echo "it ended without showing the menu"
            return 1
        fi
    done
    cat "$output"
    echo "no menu within $seconds s"
    return 1
}

run_command() {
    touch "$work/stamp"
    sleep 1
    # The first run builds before it shows anything.
    shows_menu 'cd ~/ludravenique && bash tools/run.sh' 1800 "$logs/run.sh.log"
}

test_command() {
    as_user "cd ~/ludravenique && bash tools/test.sh"
    # The tests remove what they make; the program's own temporary folders are called so.
    local left
    left=$(find "$root/tmp" -maxdepth 1 -name 'ludravenique-??????')
    if [[ -n "$left" ]]; then
        echo "left in /tmp by the tests:"
        echo "$left"
        return 1
    fi
}

# The .deb as this release's lintian sees it, and its AppStream and desktop
# files as this release's validators do. The tools come after the last
# snapshot: they are CI's, not the desktop's.
check_deb() {
    local deb unpacked=/tmp/ludravenique-ci-deb
    deb=$(cd "$root$checkout" && ls build-release/ludravenique_*.deb)
    in_root apt-get install -y --no-remove --no-install-recommends lintian appstream desktop-file-utils
    in_root lintian --fail-on error,warning --tag-display-limit 0 "$checkout/$deb"
    rm -rf -- "$root$unpacked"
    in_root dpkg-deb -x "$checkout/$deb" "$unpacked"
    in_root appstreamcli validate --no-net "$unpacked/usr/share/metainfo/org.ludravenique.Ludravenique.metainfo.xml"
    in_root desktop-file-validate "$unpacked/usr/share/applications/org.ludravenique.Ludravenique.desktop"
    rm -rf -- "$root$unpacked"
}

# How long the last build in the checkout's build folder took, from ninja's
# own record: each of its lines gives a step's start and end in milliseconds
# from the start of that build; the builds before are the lines already counted.
ninja_lines=0
build_took() {
    local record="$root$checkout/build/.ninja_log"
    [[ -f "$record" ]] || return 0
    awk -F'\t' -v from="$ninja_lines" -v what="$1" -v cores="$(nproc)" '
        NR > from && !/^#/ {if (min == "" || $1 < min) min = $1; if ($2 > max) max = $2}
        END {if (max) printf "ci-fresh-root: %s took %d s on %d cores\n", what, (max - min) / 1000, cores}' "$record"
    ninja_lines=$(wc -l <"$record")
}

# After the first runs every package of the run command's list counts as
# installed, also those an installed package provides: the next run asks sudo
# for nothing (on a desktop, no password prompt; without sudo, no loop).
nothing_missing() {
    local left
    left=$(as_user 'cd ~/ludravenique && source tools/setup.sh && missing_packages "${program_packages[@]}"')
    if [[ -n "$left" ]]; then
        echo "still missing after the first runs: $left"
        return 1
    fi
    echo "nothing missing: the next run asks sudo for nothing"
}

# An install that would take a package away stops before changing anything:
# the windowless Calc would replace the desktop's.
install_refuses_removal() {
    local status=0
    as_user "cd ~/ludravenique && source tools/setup.sh && install_packages libreoffice-calc-nogui" || status=$?
    ((status == 1)) || { echo "the install ended with $status, not 1"; return 1; }
    in_root dpkg-query -W libreoffice-calc
}

# No package removed, /etc and the printing as before, nothing written outside
# the user's folder and /tmp but by the installs.
compare() {
    local a="$work/$1" b="$work/$2" status=0
    local gone
    gone=$(comm -23 "$a/packages" "$b/packages")
    if [[ -n "$gone" ]]; then
        echo "packages removed:"
        echo "$gone"
        status=1
    fi
    echo "packages added: $(comm -13 "$a/packages" "$b/packages" | wc -l)"
    if ! diff "$a/printing" "$b/printing"; then
        echo "the printing changed (above: < before, > after)"
        status=1
    fi
    # Files of /etc that were there before and changed or went: only those that
    # the new packages' own scripts keep (the registries of alternatives, the
    # libraries' cache, the MIME handlers, the system's users and groups).
    local changed
    changed=$(cat <(diff <(cut -d' ' -f2- "$a/etc-sums" | paste -d' ' <(cut -d' ' -f1 "$a/etc-sums") -) \
        <(cut -d' ' -f2- "$b/etc-sums" | paste -d' ' <(cut -d' ' -f1 "$b/etc-sums") -) | awk '$1 == "<" {print $3}') \
        <(diff "$a/etc-links" "$b/etc-links" | awk '$1 == "<" {print $2}') | sort -u |
        grep -vE '^etc/(alternatives/|ld\.so\.cache$|mailcap$|(passwd|group|shadow|gshadow|subuid|subgid)-?$)' || true)
    if [[ -n "$changed" ]]; then
        echo "files of /etc changed or removed:"
        echo "$changed"
        status=1
    fi
    if [[ -n "$(comm -3 <(grep '^etc/cups/' "$a/etc-sums") <(grep '^etc/cups/' "$b/etc-sums"))" ]]; then
        echo "/etc/cups changed"
        status=1
    fi
    return "$status"
}

# Files written since the stamp outside the user's folder and /tmp that no
# package brought: what the installs' own triggers keep (caches, dpkg's and
# apt's books, logs) aside, there must be none. /etc/networks is made by
# netbase's own install script, which the PostgreSQL client brings along.
written_outside() {
    # The files of the packages installed or upgraded since.
    local added
    mapfile -t added < <(comm -13 "$work/before/versions" "$work/after/versions" | cut -d' ' -f1)
    # dpkg names them as the packages do, /lib and /bin where the system has /usr/lib and /usr/bin.
    { ((${#added[@]} == 0)) || in_root dpkg-query -L "${added[@]}"; } |
        sed -E 'p; s#^/(bin|sbin|lib|lib32|lib64|libx32)/#/usr/\1/#' | sort -u >"$work/owned"
    (cd "$root" && find . -xdev \( -newer "$work/stamp" -o -cnewer "$work/stamp" \) \( -type f -o -type l \) \
        -not -path './home/*' -not -path './tmp/*' -not -path './var/tmp/*' -not -path './run/*' \
        -not -path './var/lib/dpkg/*' -not -path './var/lib/apt/*' -not -path './var/cache/*' \
        -not -path './var/log/*' -not -path './var/lib/ucf/*' -not -path './var/spool/cups/*' \
        -not -path './var/lib/sgml-base/*' -not -path './var/lib/systemd/deb-systemd-*' \
        -not -path './etc/alternatives/*' -not -lname '/etc/alternatives/*' -not -path './var/lib/python/*' |
        sed 's|^\.||' | sort) >"$work/written"
    local left
    left=$(comm -23 "$work/written" "$work/owned" |
        grep -vE '^/etc/(ld\.so\.cache|python3/debian_config|networks)$|/(icon-theme\.cache|gschemas\.compiled|giomodule\.cache|loaders\.cache|mimeinfo\.cache|immodules\.cache)$|^/usr/share/mime/|^/usr/share/info/dir|^/usr/lib/python3/dist-packages/.*\.pyc$|/__pycache__/|^/var/lib/(dbus|fontconfig|polkit-1)/|^/usr/share/fonts/.*(fonts\.(dir|scale)|\.uuid)$|^/usr/lib/x86_64-linux-gnu/qt6/plugins/.*$' ||
        true)
    if [[ -n "$left" ]]; then
        echo "written outside the user's folder and /tmp by no package:"
        echo "$left"
        return 1
    fi
    echo "nothing outside the user's folder and /tmp but what the packages brought"
}

deb_route() {
    as_user "cd ~/ludravenique && bash tools/package.sh"
    local deb
    deb=$(cd "$root$checkout" && ls build-release/ludravenique_*.deb)
    cp "$root$checkout/$deb" "$logs/"
    as_user "cd ~/ludravenique && sudo DEBIAN_FRONTEND=noninteractive apt install -y --no-remove ./$deb"
    # Started from another folder, which is where it keeps its data.
    shows_menu 'mkdir -p ~/otra && cd ~/otra && ludravenique' 60 "$logs/installed.log"
    as_user 'sudo DEBIAN_FRONTEND=noninteractive apt purge -y ludravenique && sudo DEBIAN_FRONTEND=noninteractive apt autoremove -y'
    if in_root dpkg-query -W ludravenique 2>/dev/null; then
        echo "ludravenique is still known to dpkg after the purge"
        return 1
    fi
}

step "minimal Debian root of $suite" make_root
step "the desktop: sudo, CUPS with a default printer, LibreOffice, a screen" make_desktop
step "a clean checkout in the home of $user" copy_checkout
step "the machine before" snapshot before
step "README: bash tools/run.sh, the menu on the screen" run_command
build_took "the run command's build"
step "README: bash tools/test.sh" test_command
build_took "the test command's build"
step "a second run finds nothing missing" nothing_missing
step "an install that would remove a package stops" install_refuses_removal
step "the machine after" snapshot after
step "no package removed, /etc and the printing as before" compare before after
step "nothing written outside the user's folder and /tmp" written_outside
grep -h '^Se instalaron' "$logs/run.sh.log" "$logs"/*tools-test.sh.log 2>/dev/null | sed 's/^/ci-fresh-root: first run: /' || true
step "README: the .deb built, installed, started and purged" deb_route
step "the machine at the end" snapshot end
step "no package removed, /etc and the printing as before, after the .deb" compare before end
step "Debian's checks of the .deb, with the tools of $suite" check_deb
say "the README's commands work on a fresh Debian $suite and leave the machine as it was"
