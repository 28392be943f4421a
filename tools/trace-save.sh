#!/usr/bin/env bash
# One «Guardar Registro» traced, the real evaluation window driven on the
# offscreen platform by a probe (bench/save_probe.cpp), in five cases:
#   nuevo      no data file yet; a new evaluation typed into record 1 and saved (it gets dated)
#   lleno      1000 full records; record 1 changed and saved (the run's first save: its backup)
#   segundo    1000 full records; record 1 changed and saved twice, the second save traced
#   otro       1000 full records; record 1 changed and left, record 2 changed and saved
#   servidor   an archivo of 1000 full records on a private PostgreSQL (durable writes, as a
#              centre runs it); record 1 changed and saved
# For each: (a) the system calls between the probe's marks, by file, with the
# bytes read, written and synced (strace -f), and for the server the
# connection's bytes and what the database server's processes wrote meanwhile;
# (b) the source files each write's stack walks from the outermost frame, and
# how often it comes back to a file; (c) every copy of 233000 bytes or more
# (a record table or a whole data file) with its stack (gdb).
#
# Usage: tools/trace-save.sh [CASE…]     (default: all five)
# Environment: LUDRAVENIQUE_TRACE_BUILD  build folder (default build-trace in the source tree),
#              configured here with the benchmark programs, RelWithDebInfo for the stacks' lines
set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/setup.sh
source "$src/tools/setup.sh"
build="${LUDRAVENIQUE_TRACE_BUILD:-$src/build-trace}"
say() { echo "trace-save: $*" >&2; }
cases=("$@")
((${#cases[@]})) || cases=(nuevo lleno segundo otro servidor)
for c in "${cases[@]}"; do
    [[ $c =~ ^(nuevo|lleno|segundo|otro|servidor)$ ]] || { say "unknown case: $c (nuevo, lleno, segundo, otro, servidor)"; exit 2; }
done
for tool in strace gdb python3; do
    command -v "$tool" >/dev/null || { say "$tool is missing: install it"; exit 2; }
done

say "building the probes in $build"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUDRAVENIQUE_TESTS=OFF -DLUDRAVENIQUE_BENCHMARKS=ON \
    >"$build.configure.log" 2>&1 || { cat "$build.configure.log" >&2; exit 1; }
rm -f -- "$build.configure.log"
cmake --build "$build" --parallel "${LUDRAVENIQUE_TRACE_JOBS:-8}" --target ludravenique_save_probe \
    ludravenique_server_save_probe ludravenique ludravenique_servidor >&2
b="$build/bench"

work="$(mktemp -d "${TMPDIR:-/tmp}/ludravenique-trace.XXXXXX")"
pg_state=''
strace_pid=''
cleanup() {
    if [[ -n $strace_pid ]]; then kill "$strace_pid" 2>/dev/null || true; wait "$strace_pid" 2>/dev/null || true; fi
    if [[ -n $pg_state ]]; then bash "$src/tools/private-postgres.sh" stop "$pg_state" >&2 || true; fi
    rm -rf -- "$work"
}
trap cleanup EXIT
probe_env=(env QT_QPA_PLATFORM=offscreen LC_ALL=es_MX.UTF-8 LANG=es_MX.UTF-8 XDG_STATE_HOME="$work/state")

# The stacks of the writes and syncs between the marks, and of the large copies.
cat >"$work/stops.py" <<'PY'
import os

import gdb

WRITES = ["write", "pwrite64", "writev", "pwritev", "fsync", "fdatasync", "send", "sendto", "rename", "renameat"]
COPIES = ["memcpy", "memmove", "__memcpy_chk", "__memmove_chk"]
points = []


def arm(on):
    for p in points:
        p.enabled = on


def frames():
    """Each frame's function and the file that defines it, inlined ones included."""
    frame = gdb.newest_frame()
    while frame is not None:
        function = frame.function()
        if function is not None and function.symtab is not None:
            print(f"@@frame {function.symtab.fullname()} {function.print_name}")
        frame = frame.older()


last = None


class Stop(gdb.Breakpoint):
    def __init__(self, function, what, copy=False):
        # The C library's function alone, not every method of that name.
        super().__init__("-qualified " + function, internal=True)
        self.what, self.copy = what, copy
        self.enabled = False

    def stop(self):
        global last
        # memcpy and memmove may be one function: one stop each call.
        here = (int(gdb.parse_and_eval("$pc")), int(gdb.parse_and_eval("$sp")), int(gdb.parse_and_eval("$rdi")))
        if here == last:
            return False
        last = here
        if self.copy:
            # The size, third argument in the x86-64 calling convention.
            size = int(gdb.parse_and_eval("$rdx"))
            if size < 233000:
                return False
            what = f"copy {size} B"
        else:
            what = self.what
            # Which file the call is on, as the process names it now.
            fd = int(gdb.parse_and_eval("$rdi"))
            if self.what not in ("rename", "renameat"):
                try:
                    target = os.readlink(f"/proc/{gdb.selected_inferior().pid}/fd/{fd}")
                except OSError:
                    target = "?"
                if fd in (1, 2):
                    shown = "(standard output)"
                elif target.startswith("/"):
                    shown = os.path.basename(target) + ("/" if os.path.isdir(target) else "")
                else:
                    shown = target.split(":")[0]
                what = f"{self.what} {shown}"
        print(f"@@stop {what} thread {gdb.selected_thread().num}")
        frames()
        return False


class Mark(gdb.Breakpoint):
    def stop(self):
        what = gdb.parse_and_eval("what").string()
        arm(what == "begin")
        return what == "end"


gdb.execute("set pagination off")
gdb.execute("set print frame-arguments none")
gdb.execute("set breakpoint pending on")
Mark("traceMark", internal=True)
for name in WRITES:
    points.append(Stop(name, name))
for name in COPIES:
    points.append(Stop(name, "copy", copy=True))
PY

prepare() {
    local case="$1" dir="$2"
    rm -rf -- "$dir" "$work/state" && mkdir -p "$dir"
    [[ $case == nuevo || $case == servidor ]] || (cd "$dir" && "${probe_env[@]}" "$b/ludravenique_save_probe" --write-data)
}

server_env=()
start_server() {
    pg_state="$work/postgres"
    export LUDRAVENIQUE_PG_FETCHED="$build/postgresql"
    bash "$src/tools/private-postgres.sh" fetch "$LUDRAVENIQUE_PG_FETCHED" >&2
    LUDRAVENIQUE_PG_DURABLE=1 bash "$src/tools/private-postgres.sh" start "$pg_state" >&2
    local PGHOST PGPORT PGUSER PGPASSFILE LUDRAVENIQUE_PG_CLIENTS LUDRAVENIQUE_PG_PID
    # shellcheck disable=SC1091
    source "$pg_state/environment"
    export PGHOST PGPORT PGUSER PGPASSFILE
    local secret pass="$work/pgpass"
    secret="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
    (umask 077 && cp "$PGPASSFILE" "$pass" &&
        printf '*:*:*:admin_traza:%s\n*:*:*:docente_traza:%s\n' "$secret" "$secret" >>"$pass")
    "$LUDRAVENIQUE_PG_CLIENTS/psql" -X -q -v ON_ERROR_STOP=1 -d postgres >&2 <<SQL
CREATE DATABASE ludravenique_traza;
CREATE ROLE ludravenique_docente NOLOGIN;
CREATE ROLE ludravenique_director NOLOGIN;
CREATE ROLE escuela_traza NOLOGIN IN ROLE ludravenique_docente;
CREATE ROLE admin_traza LOGIN PASSWORD '$secret';
GRANT CREATE ON DATABASE ludravenique_traza TO admin_traza;
CREATE ROLE docente_traza LOGIN PASSWORD '$secret' IN ROLE escuela_traza;
SQL
    local where="host=$PGHOST port=$PGPORT dbname=ludravenique_traza"
    # The schema and an archivo of 1000 full records, as an administrator makes them with the program.
    mkdir -p "$work/archivo"
    (cd "$work/archivo" && "${probe_env[@]}" "$b/ludravenique_save_probe" --write-data)
    "${probe_env[@]}" PGPASSFILE="$pass" "$build/ludravenique" --servidor "$where user=admin_traza" --crear-esquema >&2
    "${probe_env[@]}" PGPASSFILE="$pass" "$build/ludravenique" --servidor "$where user=admin_traza" \
        --importar "$work/archivo/ludravenique.dat" --archivo "Banco 01" >&2
    PGPASSFILE="$pass" "$LUDRAVENIQUE_PG_CLIENTS/psql" -X -q -v ON_ERROR_STOP=1 "$where user=admin_traza" >&2 <<'SQL'
INSERT INTO ludravenique.permisos (archivo, rol) SELECT id, 'escuela_traza' FROM ludravenique.archivos;
ANALYZE;
SQL
    server_pid="$LUDRAVENIQUE_PG_PID"
    server_env=(PGPASSFILE="$pass" LUDRAVENIQUE_BENCH_SERVER="$where user=docente_traza"
                LUDRAVENIQUE_BENCH_ARCHIVO="Banco 01")
    "$LUDRAVENIQUE_PG_CLIENTS/psql" -X -At -d postgres -c 'SHOW server_version' >"$work/server-version"
}

run_case() {
    local case="$1" dir="$work/$1" probe="$b/ludravenique_save_probe" args=()
    [[ $case == otro || $case == segundo ]] && args=("$case")
    if [[ $case == servidor ]]; then
        probe="$b/ludravenique_server_save_probe"
        [[ -n $pg_state ]] || start_server
    fi
    echo "== $case"
    [[ $case == servidor ]] && echo "PostgreSQL $(cat "$work/server-version")"
    prepare "$case" "$dir"
    local server_trace=()
    if [[ $case == servidor ]]; then
        # Every process of the database server, the backend this probe's connection starts included.
        strace -f -ttt -yy -qq -o "$work/server.strace" -p "$server_pid" &
        strace_pid=$!
        sleep 1
        server_trace=("$work/server.strace")
    fi
    (cd "$dir" && "${probe_env[@]}" "${server_env[@]}" strace -f -ttt -yy -qq -o "$work/$case.strace" \
        "$probe" "${args[@]}" >"$work/$case.out" 2>"$work/$case.err") ||
        { cat "$work/$case.out" "$work/$case.err" >&2; say "$case: the probe failed"; exit 1; }
    if [[ -n $strace_pid ]]; then
        kill "$strace_pid" || true
        wait "$strace_pid" 2>/dev/null || true
        strace_pid=''
    fi
    python3 "$src/tools/trace-save.py" calls "$work/$case.strace" "$dir" "${server_trace[@]}"

    prepare "$case" "$dir"
    (cd "$dir" && "${probe_env[@]}" "${server_env[@]}" gdb -q -batch -x "$work/stops.py" -ex run \
        --args "$probe" "${args[@]}" >"$work/$case.gdb" 2>&1) || true
    grep -q '^saved' "$work/$case.gdb" || { tail -20 "$work/$case.gdb" >&2; say "$case: the probe did not save under gdb"; exit 1; }
    python3 "$src/tools/trace-save.py" walks "$work/$case.gdb" "$src"
}

for c in "${cases[@]}"; do run_case "$c"; done
