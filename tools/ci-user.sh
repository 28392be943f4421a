#!/usr/bin/env bash
# CI, run as root after tools/test.sh has installed the packages: the README's
# commands as an ordinary user would follow them. As the user nobody, in a copy
# of the source of its own, with an ordinary PATH (no sbin) and no sudo:
#   1. the whole test suite (tools/test.sh), so that nothing in it may need root;
#   2. the .deb (tools/package.sh), which root then installs with apt;
#   3. the installed program, started on a virtual screen: it must show its menu.
# The package is removed again at the end.
#
# Usage: tools/ci-user.sh
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { echo "ci-user: $*"; }
die() { echo "ci-user: $*" >&2; exit 1; }

[[ $EUID -eq 0 ]] || die "run as root: it installs the package and runs the rest as nobody"
source "$repo/tools/setup.sh"
# What the package build and the look at the installed program need.
install_packages file dpkg-dev xvfb xauth xdotool x11-utils imagemagick appstream desktop-file-utils

work="$(mktemp -d /tmp/ludravenique-ci-user.XXXXXX)"
installed=0
cleanup() {
    ((installed)) && apt-get purge -y ludravenique >/dev/null
    rm -rf -- "$work"
}
trap cleanup EXIT
mkdir -p "$work/home/run"
chmod 0700 "$work/home/run"
git clone --quiet "$repo" "$work/src"
chmod 0755 "$work"
chown -R nobody:nogroup "$work/src" "$work/home"

as_user() {
    runuser -u nobody -- env -i HOME="$work/home" XDG_RUNTIME_DIR="$work/home/run" \
        PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 bash -c "cd '$work/src' && $1"
}

say "the test suite as $(runuser -u nobody -- id -un)"
as_user 'bash tools/test.sh'

say "the package as an ordinary user"
as_user 'bash tools/package.sh'
debs=("$work"/src/build-release/ludravenique_*.deb)
[[ -f "${debs[0]}" ]] || die "tools/package.sh made no .deb"
dpkg-deb --field "${debs[0]}" Package Version Maintainer Depends Recommends
# The listing is read whole: grep -q stopping early would break the pipe under pipefail.
contents=$(dpkg-deb --contents "${debs[0]}")
grep -q './usr/share/doc/ludravenique/copyright' <<<"$contents" || die "the .deb has no copyright file"

say "installing ${debs[0]##*/}"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${debs[0]}"
command -v ludravenique >/dev/null || die "the package installed no ludravenique command"
appstreamcli validate --no-net /usr/share/metainfo/org.ludravenique.Ludravenique.metainfo.xml
desktop-file-validate /usr/share/applications/org.ludravenique.Ludravenique.desktop

say "starting the installed program on a virtual screen"
cat >"$work/home/look.sh" <<'EOF'
set -euo pipefail
cd "$HOME"
ludravenique >program.log 2>&1 &
program=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$program" | head -n 1)
size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
sleep 1
import -window "$window" menu.png
blue=$(convert menu.png -fill black +opaque '#0000FF' -fill white -opaque '#0000FF' -format '%[fx:mean]' info:)
kill "$program"
wait "$program" || true
echo "window $size, blue part $blue"
# The menu: 723x574 pixels, half of it its blue panel.
[[ $size == 723x574 ]] && awk -v b="$blue" 'BEGIN {exit !(b > 0.3)}'
EOF
chown nobody:nogroup "$work/home/look.sh"
as_user "xvfb-run -a -s '-screen 0 1024x768x24' bash '$work/home/look.sh'" ||
    { cat "$work/home/program.log" >&2 || true; die "the installed program did not show its menu"; }
say "the installed program shows its menu"
