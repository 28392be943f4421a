#!/usr/bin/env bash
# A database server of the tests' own: a private PostgreSQL cluster made by
# initdb in a fresh temporary folder, run by whoever runs the tests (as root:
# by the unprivileged user nobody, since the server refuses root), listening
# on a unix socket in that folder. No system cluster is made, started or
# read, and nothing under /etc is touched. For the TLS case it also listens on
# every address of localhost (127.0.0.1, and ::1 where the hosts file says so,
# as Debian writes it), at a random port, with a certificate made for the occasion.
#
# Usage:
#   tools/private-postgres.sh fetch DIR     make the server's programs available without installing
#                                           the server package (see below); needs apt-get only
#   tools/private-postgres.sh start STATE   make the cluster and start its server
#   tools/private-postgres.sh stop STATE    stop that server (by its pid) and remove its folder
#
# The version is the release's (the one its postgresql-client stands for, or
# the client installed; N below). The server's programs come from
# LUDRAVENIQUE_PG_BINDIR, else from /usr/lib/postgresql/N/bin when the package
# postgresql-N is installed, else from the copy that "fetch DIR" unpacked into
# DIR. Installing postgresql-N makes and starts a system cluster and a
# certificate under /etc; "fetch" instead
# downloads the same package with apt-get and only unpacks it, after installing
# the libraries it needs (which make nothing by themselves).
#
# With LUDRAVENIQUE_PG_DURABLE=1 the server keeps PostgreSQL's own defaults for
# writing (fsync, synchronous commit, full pages), as a centre's server runs:
# for measuring saves. Without it, the tests' server skips them.
#
# STATE is a folder of the caller's (the build folder's private-postgres/). While
# the server runs it holds the file "environment", KEY=VALUE lines for a client:
#   PGHOST                        the socket's folder
#   PGPORT                        the port: the socket's name, and the TLS port on localhost
#   LUDRAVENIQUE_PG_CA            the authority that signed the server's certificate (for localhost)
#   LUDRAVENIQUE_PG_OTHER_CA      an authority that signed nothing of this server
#   PGUSER                        the cluster's superuser, for setting up test roles
#   PGPASSFILE                    a password file (0600) with that superuser's password
#   PGDATABASE                    postgres
#   LUDRAVENIQUE_PG_BINDIR        where the server's programs (postgres, pg_ctl) are
#   LUDRAVENIQUE_PG_CLIENTS       where psql and pg_dump are
#   LUDRAVENIQUE_PG_PID           the server's pid
#   LUDRAVENIQUE_PG_ROOT          the temporary folder
#   LUDRAVENIQUE_PG_SERVER_PASSFILE  the server's own password file (0600, empty at first), for the
#                                 connections it makes itself: a subscription to another server
#
# The server runs with wal_level = logical, so that another private server may
# subscribe to what it publishes, and with room for the workers of a state
# subscribed to several centres at once: PostgreSQL's default of 4 logical
# replication workers is taken by the apply workers of 3 subscriptions, and
# their first copies then wait for a free one, seconds at a time.

set -euo pipefail

say() { echo "private-postgres: $*"; }
die() { echo "private-postgres: $*" >&2; exit 1; }

superuser=ludravenique_admin_pruebas
# shellcheck source=setup.sh
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
version="$(postgresql_version)"
[[ -n "$version" ]] || die "apt knows no postgresql-client and none is installed: run 'sudo apt-get update'"
# psql and pg_isready, from postgresql-client-N, which sets up nothing.
clients="/usr/lib/postgresql/$version/bin"

find_bindir() {
    local dir
    local fetched=''
    [[ -n "${LUDRAVENIQUE_PG_FETCHED:-}" ]] && fetched="$LUDRAVENIQUE_PG_FETCHED/usr/lib/postgresql/$version/bin"
    for dir in "${LUDRAVENIQUE_PG_BINDIR:-}" "/usr/lib/postgresql/$version/bin" "$fetched"; do
        [[ -n "$dir" && -x "$dir/postgres" && -x "$dir/initdb" ]] && { echo "$dir"; return 0; }
    done
    return 1
}

fetch() {
    local dir="$1"
    if find_bindir >/dev/null || [[ -x "$dir/usr/lib/postgresql/$version/bin/postgres" ]]; then
        say "the server's programs are there already"
        return 0
    fi
    mkdir -p "$dir/deb"
    (cd "$dir/deb" && rm -f ./*.deb && apt-get download "postgresql-$version") ||
        die "apt-get could not download postgresql-$version (its message is above)"
    local deb
    deb="$(ls "$dir"/deb/postgresql-"$version"_*.deb)"
    # Its libraries, without the packages that set up a system cluster and its
    # certificate, and without LLVM, which only the just-in-time compiler (off) loads.
    local deps
    mapfile -t deps < <(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -E 's/\|.*//; s/\(.*\)//; s/[[:space:]]//g' |
        grep -vE "^(postgresql-common|postgresql-client-$version|ssl-cert|debconf|locales|locales-all|libllvm[0-9.]*|)\$")
    install_packages "${deps[@]}"
    dpkg-deb -x "$deb" "$dir"
    rm -rf -- "$dir/deb"
    [[ -x "$dir/usr/lib/postgresql/$version/bin/postgres" ]] || die "the package held no server"
    say "the server's programs are in $dir/usr/lib/postgresql/$version/bin"
}

# As root the server runs as nobody, who must own its folder.
as_server() {
    if [[ $EUID -eq 0 ]]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups -- "$@"
    else
        "$@"
    fi
}

# shellcheck source=private-service.sh
source "$(dirname "${BASH_SOURCE[0]}")/private-service.sh"
alive() { service_alive postgres; }
starting() { service_starting; }

fail() {
    tail -n 30 "$root/server.log" >&2 2>/dev/null || true
    stop_if_running
    die "$1"
}

# A certificate authority of the test's own, a server certificate it signed
# for localhost, 127.0.0.1 and ::1, and a second authority that signed nothing of
# this server, for a client that must refuse it.
make_certificates() {
    local tls="$root/tls" name
    mkdir -p "$tls"
    for name in ca other-ca; do
        openssl req -new -x509 -days 2 -nodes -newkey rsa:2048 -subj "/CN=Ludravenique test $name" \
            -keyout "$tls/$name.key" -out "$tls/$name.crt" 2>/dev/null || fail "openssl could not make $name"
    done
    openssl req -new -nodes -newkey rsa:2048 -subj /CN=localhost -keyout "$tls/server.key" -out "$tls/server.csr" \
        2>/dev/null || fail "openssl could not make the server's key"
    printf 'subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1\n' >"$tls/server.ext"
    openssl x509 -req -days 2 -in "$tls/server.csr" -CA "$tls/ca.crt" -CAkey "$tls/ca.key" -CAcreateserial \
        -extfile "$tls/server.ext" -out "$tls/server.crt" 2>/dev/null || fail "openssl could not sign the server's certificate"
    chmod 0600 "$tls/server.key"
    if [[ $EUID -eq 0 ]]; then chown -R nobody:nogroup "$tls"; fi
}

start() {
    command -v openssl >/dev/null || die "openssl is missing: install openssl"
    [[ -x "$clients/psql" && -x "$clients/pg_isready" ]] || die "PostgreSQL $version's clients are missing: install postgresql-client-$version"
    local bindir
    bindir="$(find_bindir)" || die "PostgreSQL $version's server is missing: run 'tools/private-postgres.sh fetch DIR' or install postgresql-$version"
    stop_if_running
    mkdir -p "$state"
    root="$(mktemp -d /tmp/ludravenique-pg.XXXXXX)"
    local password
    password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    printf '%s\n' "$password" >"$root/pwfile"
    if [[ $EUID -eq 0 ]] && ! setpriv --reuid=nobody --regid=nogroup --clear-groups -- test -x "$bindir/postgres"; then
        # An unpacked copy in a folder that nobody cannot enter (root's own): the
        # server's programs and data files go with the cluster, in their layout.
        local usr="${bindir%/lib/postgresql/"$version"/bin}"
        mkdir -p "$root/usr/lib" "$root/usr/share"
        cp -a "$usr/lib/postgresql" "$root/usr/lib/" && cp -a "$usr/share/postgresql" "$root/usr/share/"
        bindir="$root/usr/lib/postgresql/$version/bin"
    fi
    # The server account's password file, what it needs to reach another server;
    # its home is the folder, so that libpq finds no client certificate of the caller's.
    (umask 077 && : >"$root/servidor.pgpass")
    if [[ $EUID -eq 0 ]]; then chown -R nobody:nogroup "$root"; fi
    chmod 0700 "$root"
    say "making a private cluster in $root"
    # Passwords checked on every connection, scram-sha-256 as a real centre has it.
    as_server "$bindir/initdb" -D "$root/data" -U "$superuser" --pwfile="$root/pwfile" -A scram-sha-256 \
        -E UTF8 --locale=C.UTF-8 --no-sync >"$root/initdb.log" 2>&1 ||
        { cat "$root/initdb.log" >&2; rm -rf -- "$root"; die "initdb failed"; }
    rm -f -- "$root/pwfile"
    local passfile="$state/pgpass"
    # Test-made server only: the password is random and the file the caller's alone.
    (umask 077 && printf '*:*:*:%s:%s\n' "$superuser" "$password" >"$passfile")
    make_certificates
    # The socket in the folder, and TLS on the addresses a client's "localhost"
    # reaches, at a random port (another one if that is taken); no log collector,
    # and unless asked, no fsync (it is thrown away). The settings are the
    # cluster's own, in its folder, so that a test that stops the server and
    # starts it again with pg_ctl gets the same server.
    local run=() up='' attempt settings="$root/data/privado.conf"
    {
        echo "unix_socket_directories = '$root'"
        echo "listen_addresses = 'localhost'"
        echo "ssl = on"
        echo "ssl_cert_file = '$root/tls/server.crt'"
        echo "ssl_key_file = '$root/tls/server.key'"
        echo "jit = off"
        echo "wal_level = logical"
        echo "max_logical_replication_workers = 16"
        echo "max_worker_processes = 24"
        if [[ ${LUDRAVENIQUE_PG_DURABLE:-0} != 1 ]]; then
            echo "fsync = off"
            echo "synchronous_commit = off"
            echo "full_page_writes = off"
        fi
    } >"$settings"
    echo "include 'privado.conf'" >>"$root/data/postgresql.conf"
    if [[ $EUID -eq 0 ]]; then
        chown nobody:nogroup "$settings"
        run=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    fi
    for attempt in 1 2 3 4 5; do
        port="$(shuf -i 20000-60999 -n 1)"
        sed -i '/^port = /d' "$settings"
        echo "port = $port" >>"$settings"
        HOME="$root" PGPASSFILE="$root/servidor.pgpass" setsid "${run[@]}" "$bindir/postgres" -D "$root/data" \
            >"$root/server.log" 2>&1 </dev/null &
        pid=$!
        printf 'LUDRAVENIQUE_PG_PID=%s\nLUDRAVENIQUE_PG_ROOT=%s\n' "$pid" "$root" >"$state/environment"
        # Up once it answers on its socket; a server that stopped is not waited for.
        for _ in $(seq 1 300); do
            if "$clients/pg_isready" -q -h "$root" -p "$port" -U "$superuser" -d postgres; then up=1; break; fi
            starting || break
            sleep 0.1
        done
        [[ -n "$up" ]] && break
        starting && fail "the server did not come up within 30 s"
        wait "$pid" 2>/dev/null || true
        grep -q 'could not bind' "$root/server.log" || fail "the server stopped at once"
        say "port $port is taken (attempt $attempt)"
    done
    [[ -n "$up" ]] || fail "no free port for the server"
    alive || fail "pid $pid is not the server"
    cat >"$state/environment" <<EOF
PGHOST=$root
PGPORT=$port
PGUSER=$superuser
PGPASSFILE=$passfile
PGDATABASE=postgres
LUDRAVENIQUE_PG_BINDIR=$bindir
LUDRAVENIQUE_PG_CLIENTS=$clients
LUDRAVENIQUE_PG_PID=$pid
LUDRAVENIQUE_PG_ROOT=$root
LUDRAVENIQUE_PG_CA=$root/tls/ca.crt
LUDRAVENIQUE_PG_OTHER_CA=$root/tls/other-ca.crt
LUDRAVENIQUE_PG_SERVER_PASSFILE=$root/servidor.pgpass
EOF
    say "postgres (pid $pid) listens on $root/.s.PGSQL.$port and on localhost:$port (TLS)"
}

read_state() { service_read_state LUDRAVENIQUE_PG; }

stop_if_running() {
    read_state
    if alive; then
        # A fast shutdown: sessions are ended, nothing waits for clients.
        service_stop INT 100
        say "postgres (pid $pid) stopped"
    fi
    # Only ever a folder this script made.
    if [[ "$root" == /tmp/ludravenique-pg.* && -d "$root" ]]; then
        cp "$root/server.log" "$state/server.log" 2>/dev/null || true
        rm -rf -- "$root"
    fi
    rm -f -- "$state/environment" "$state/pgpass"
}

[[ $# -eq 2 ]] || die "usage: $0 fetch DIR | start STATE | stop STATE"
state="$2"
case "$1" in
fetch) fetch "$2" ;;
start) start ;;
stop) stop_if_running ;;
*) die "usage: $0 fetch DIR | start STATE | stop STATE" ;;
esac
