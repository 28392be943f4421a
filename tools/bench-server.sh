# shellcheck shell=bash
# shellcheck disable=SC2154 # src, build, b, work and runs come from bench.sh
# The centre's server measured, for "tools/bench.sh servidor" (sourced by it,
# with $src, $build, $b, $work, $runs and say() set): a private PostgreSQL
# with PostgreSQL's own defaults for writing (fsync and synchronous commit on,
# as a centre runs it), reached over 127.0.0.1 with TLS and scram-sha-256
# passwords, as the guide sets a centre's server up. Each task and its floor
# run in turn, run after run; the figures come out as median (lowest–highest).

clients="${LUDRAVENIQUE_BENCH_CLIENTS:-20}"
saves_each="${LUDRAVENIQUE_BENCH_SAVES:-500}"
postgresql=$(postgresql_version)
install_packages "postgresql-client${postgresql:+-$postgresql}" openssl
LUDRAVENIQUE_BENCH_PG_VERSION=$(postgresql_version)
export LUDRAVENIQUE_BENCH_PG_VERSION
pg_state="$work/postgres"
export LUDRAVENIQUE_PG_FETCHED="$build/postgresql"
bash "$src/tools/private-postgres.sh" fetch "$LUDRAVENIQUE_PG_FETCHED" >&2
LUDRAVENIQUE_PG_DURABLE=1 bash "$src/tools/private-postgres.sh" start "$pg_state" >&2
# shellcheck disable=SC1091
set -a && source "$pg_state/environment" && set +a
say "server data in $LUDRAVENIQUE_PG_ROOT: $(stat -f -c %T "$LUDRAVENIQUE_PG_ROOT") filesystem"

# Roles as a centre has them: an administrator of the schema, a school's group
# holding the grants, one teacher per computer in it, and a director.
pass="$work/pgpass"
(umask 077 && cp "$PGPASSFILE" "$pass")
secret="$(head -c 18 /dev/urandom | base64 | tr -d '/+=')"
roles_sql="CREATE DATABASE ludravenique_banco;
CREATE ROLE ludravenique_docente NOLOGIN;
CREATE ROLE ludravenique_director NOLOGIN;
CREATE ROLE escuela_banco NOLOGIN IN ROLE ludravenique_docente;
CREATE ROLE admin_banco LOGIN PASSWORD '$secret';
GRANT CREATE ON DATABASE ludravenique_banco TO admin_banco;
CREATE ROLE directora_banco LOGIN PASSWORD '$secret' IN ROLE ludravenique_director;"
printf '*:*:*:admin_banco:%s\n*:*:*:directora_banco:%s\n' "$secret" "$secret" >>"$pass"
for ((c = 1; c <= clients; c++)); do
    printf -v who 'docente%02d' "$c"
    roles_sql+=$'\n'"CREATE ROLE $who LOGIN PASSWORD '$secret' IN ROLE escuela_banco;"
    printf '*:*:*:%s:%s\n' "$who" "$secret" >>"$pass"
done
"$LUDRAVENIQUE_PG_CLIENTS/psql" -X -q -v ON_ERROR_STOP=1 <<<"$roles_sql" >&2
export PGPASSFILE="$pass"
unset PGUSER PGDATABASE
tls="host=localhost hostaddr=127.0.0.1 port=$PGPORT dbname=ludravenique_banco sslmode=verify-full sslrootcert=$LUDRAVENIQUE_PG_CA"
admin="$tls user=admin_banco"
teachers="$tls user=docente%1"
server_bench="$b/ludravenique_bench_server"

say "one archivo of 1000 full evaluations"
"$server_bench" setup "$admin" 1 1 escuela_banco

say "saves: $clients clients × $saves_each, $runs runs of each kind in turn"
kinds=(floor floor-log qtsql store)
# Each computer keeps its unsaved work in a folder of its own under this one.
export XDG_STATE_HOME="$work/state"
for ((run = 1; run <= runs; run++)); do
    # Each run starts with another kind, so that none always goes first.
    for ((k = 0; k < ${#kinds[@]}; k++)); do
        kind="${kinds[$(((run + k) % ${#kinds[@]}))]}"
        printf '%s %s ' "$kind" "$run" >>"$work/saves.txt"
        "$server_bench" saves "$kind" "$clients" "$saves_each" "$teachers" "$admin" "Banco 01" >>"$work/saves.txt"
    done
done

# Fresh processes in turn, each in its folder with the full data file.
opening() {
    local label="$1" archivo="$2" run who
    local folder="$work/open"
    mkdir -p "$folder"
    (cd "$folder" && "$b/ludravenique_open_file" --write-data)
    python3 - "$work/open-$label.txt" "$runs" "$folder" "$b" "$tls" "$archivo" <<'PY'
import subprocess, sys, time
out, runs, folder, b, tls, archivo = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], sys.argv[5], sys.argv[6]
server = f"{b}/ludravenique_bench_server"
jobs = [("file", [f"{b}/ludravenique_open_file"]),
        ("server", [server, "open", f"{tls} user=docente01", archivo]),
        ("director", [server, "open", f"{tls} user=directora_banco", archivo]),
        ("qtconnect", [server, "qtconnect", f"{tls} user=docente01"]),
        ("connect", [server, "connect", f"{tls} user=docente01"])]
with open(out, "w") as f:
    for run in range(1, runs + 1):
        # Each run starts with another of them.
        for who, command in jobs[run % len(jobs):] + jobs[:run % len(jobs)]:
            start = time.perf_counter_ns()
            inside = subprocess.run(command, cwd=folder, check=True, capture_output=True, text=True).stdout.split()
            whole = (time.perf_counter_ns() - start) / 1e6
            f.write(f"{who} {run} process_ms {whole:.3f} {' '.join(inside)}\n")
PY
}

say "opening the archivo alone against the data file: $runs runs in turn"
opening one "Banco 01"

say "49 archivos more (50 000 evaluations in all)"
"$server_bench" setup "$admin" 2 50 escuela_banco

say "opening one archivo among 50 against the data file: $runs runs in turn"
opening fifty "Banco 37"

say "the list through the program, on an archivo among 50 and on the data file: $runs runs in turn"
LUDRAVENIQUE_BENCH_SERVER="$tls user=docente01" LUDRAVENIQUE_BENCH_ARCHIVO="Banco 37" \
    "${locale_env[@]}" QT_QPA_PLATFORM=xcb "$b/ludravenique_startup_runner" --list "$runs" \
    "$b/ludravenique_server_probe" "$b/ludravenique_startup_probe" >"$work/list.txt" 2>"$work/list.err" \
    || { cat "$work/list.err"; exit 1; }

say "reading across the 50 archivos: $runs runs, teacher and director in turn"
for ((run = 1; run <= runs; run++)); do
    for who in docente01 directora_banco; do
        printf '%s %s ' "$who" "$run" >>"$work/across.txt"
        "$server_bench" across "$tls user=$who" "57" >>"$work/across.txt"
    done
done

# What the 50 archivos and every save's change log take on the server's disk.
"$server_bench" sizes "$admin" >"$work/sizes.txt"

python3 - "$work" "$runs" "$clients" "$saves_each" "$(nproc)" <<'PY'
import os, statistics, sys

work, runs, clients, saves_each, cores = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]

def spread(values, fmt):
    return f"{fmt(statistics.median(values))} ({fmt(min(values))}–{fmt(max(values))})"

ms = lambda x: f"{x:.2f} ms".replace(".", ",")
rate = lambda x: f"{x:.0f}/s"
r = lambda x: f"{x:.2f}".replace(".", ",")

def parse(path):
    rows = {}
    for line in open(path):
        f = line.split()
        rows.setdefault(f[0], {})[int(f[1])] = {k: float(v) for k, v in zip(f[2::2], f[3::2])}
    return rows

saves = parse(f"{work}/saves.txt")
expected = clients * saves_each
print(f"Servidor PostgreSQL {os.environ['LUDRAVENIQUE_BENCH_PG_VERSION']} privado, escritura como la deja PostgreSQL (fsync y confirmación síncrona),")
print(f"por 127.0.0.1 con TLS y contraseñas scram-sha-256; equipo de {cores} núcleos. {clients} clientes a la vez,")
print(f"{saves_each} guardados cada uno ({expected} en total), cada uno su propio proceso, rol y conexión.")
print(f"Mediana de {runs} ejecuciones (mínima–máxima), los tipos por turnos; proporción ejecución por ejecución.\n")
names = {"floor": "piso desnudo: UPDATE preparado (libpq) en una tabla igual sin disparadores",
         "floor-log": "piso del servidor: el mismo UPDATE en la tabla de los archivos (versión, historia, aviso)",
         "qtsql": "el mismo UPDATE por el controlador de Qt, en su transacción (BEGIN, UPDATE, COMMIT)",
         "store": "«Guardar Registro» por el almacén del servidor"}
print("| Qué | Guardados por segundo | Mediana | p99 | Perdidos (versiones / historia) | Registro de escritura (WAL) por guardado |")
print("| --- | --- | --- | --- | --- | --- |")
size = lambda x: f"{x / 1024:.1f} KiB".replace(".", ",")
order = sorted(saves["floor"])
kinds = [k for k in ["floor", "floor-log", "qtsql", "store"] if k in saves]
for kind in kinds:
    of = saves[kind]
    lost_v = max(expected - of[i]["versions"] for i in order)
    lost_l = f"{max(expected - of[i]['logged'] for i in order):.0f}" if kind != "floor" else "—"
    print(f"| {names[kind]} | {spread([of[i]['per_s'] for i in order], rate)} "
          f"| {spread([of[i]['median_ms'] for i in order], ms)} | {spread([of[i]['p99_ms'] for i in order], ms)} "
          f"| {lost_v:.0f} / {lost_l} | {spread([of[i]['wal_bytes'] / expected for i in order], size)} |")
print("\nProporciones, ejecución por ejecución (en guardados por segundo: el piso entre lo medido).\n")
print("| Qué | Contra | Mediana | p99 | Guardados por segundo |")
print("| --- | --- | --- | --- | --- |")
for kind in kinds[1:]:
    for floor, floor_name in [("floor", "piso desnudo"), ("floor-log", "piso del servidor")]:
        if floor == kind:
            continue
        of, fl = saves[kind], saves[floor]
        ratio = lambda key: [of[i][key] / fl[i][key] for i in order]
        print(f"| {names[kind]} | {floor_name} | {spread(ratio('median_ms'), r)} | {spread(ratio('p99_ms'), r)} "
              f"| {spread([fl[i]['per_s'] / of[i]['per_s'] for i in order], r)} |")

def opening(label, title):
    of = parse(f"{work}/open-{label}.txt")
    order = sorted(of["file"])
    f = lambda who, key: [of[who][i][key] for i in order]
    print(f"\n{title}: procesos nuevos, archivo de datos y servidor por turnos, mediana de {runs} ejecuciones.\n")
    print("| Qué | Archivo de datos | Servidor, docente | Docente / archivo | Servidor, directora | Directora / archivo |")
    print("| --- | --- | --- | --- | --- | --- |")
    for name, key in [("Proceso completo (del inicio al final)", "process_ms"),
                      ("Abrir: todas las evaluaciones en memoria", "open_ms")]:
        file = f("file", key)
        cells = []
        for who in ["server", "director"]:
            values = f(who, key)
            cells += [spread(values, ms), spread([a / b for a, b in zip(values, file)], r)]
        print(f"| {name} | {spread(file, ms)} | {' | '.join(cells)} |")
    for name, who in [("…de ello, la conexión del programa (TCP, TLS, contraseña, comprobar el rol), sola", "qtconnect"),
                      ("Piso de la conexión: libpq sola, el mismo TLS y la misma contraseña", "connect")]:
        print(f"| {name} | — | {spread(f(who, 'connect_ms'), ms)} | — | — | — |")

opening("one", "Abrir un archivo de 1000 evaluaciones completas, solo en el servidor")
opening("fifty", "Abrir un archivo de 1000 entre 50 (50 000 evaluaciones en el servidor)")

listed = parse(f"{work}/list.txt")
order = sorted(listed["program"])
print(f"\nLa lista por el programa (Xvfb 1280×1024 con openbox, procesos nuevos), un archivo de 1000 entre 50 en el")
print(f"servidor contra el archivo de datos; mediana de {runs} ejecuciones por turnos. Del clic en «Evaluaciones»:")
print("el servidor se abre entonces, como el archivo de datos.\n")
print("| Qué | Servidor | Archivo de datos | Servidor / archivo |")
print("| --- | --- | --- | --- |")
for name, key in [("«Evaluaciones» → primer cuadro de la lista (abrir incluido)", "list_first_ms"),
                  ("«Evaluaciones» → lista asentada", "list_ms"),
                  ("Primera tecla en la búsqueda → filas filtradas en pantalla", "key1_rows_ms"),
                  ("Segunda tecla → filas filtradas en pantalla", "key2_rows_ms"),
                  ("Segunda tecla → asentada", "key2_ms")]:
    p = [listed["program"][i][key] for i in order]
    fl = [listed["floor"][i][key] for i in order]
    print(f"| {name} | {spread(p, ms)} | {spread(fl, ms)} | {spread([a / b for a, b in zip(p, fl)], r)} |")

across = parse(f"{work}/across.txt")
print(f"\nLeer a través de los 50 archivos, una conexión ya abierta; mediana de {runs} ejecuciones.\n")
print("| Rol | Todas las evaluaciones que puede leer | Filas | Búsqueda «57» en el nombre | Filas |")
print("| --- | --- | --- | --- | --- |")
for who, title in [("docente01", "docente (los 50 concedidos a su escuela)"), ("directora_banco", "directora (lee todo)")]:
    of = across[who]
    order = sorted(of)
    g = lambda key: [of[i][key] for i in order]
    print(f"| {title} | {spread(g('all_ms'), ms)} | {g('all_rows')[0]:.0f} | {spread(g('search_ms'), ms)} "
          f"| {g('search_rows')[0]:.0f} |")
PY
python3 - "$work/sizes.txt" <<'PY'
import sys
f = open(sys.argv[1]).read().split()
v = {k: int(x) for k, x in zip(f[::2], f[1::2])}
mib = lambda x: f"{x / 1048576:.1f} MiB".replace(".", ",")
print(f"\nEn el disco del servidor al final: {v['evaluations']} evaluaciones, {mib(v['evaluation_bytes'])} con sus índices "
      f"({v['evaluation_bytes'] / v['evaluations']:.0f} bytes cada una); {v['changes']} cambios en la historia, "
      f"{mib(v['change_bytes'])} ({v['change_bytes'] / v['changes']:.0f} bytes cada uno).")
PY
