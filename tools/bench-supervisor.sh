# shellcheck shell=bash
# shellcheck disable=SC2154 # src, build, b, work, runs and locale_env come from bench.sh
# A supervisor's list on the state's server, for "tools/bench.sh supervisora"
# (sourced by it, with the X display set): a private centre server and a
# private state's server subscribed to it, the centre grown to 10, 100 and
# 500 archivos of 1000 evaluations (LUDRAVENIQUE_BENCH_ARCHIVOS changes the
# sizes). At each size, run after run in turn: the program's probe as the
# supervisor (the list's first frame, two keystrokes until their rows are on
# screen, its peak memory) and the floor, the list's statements through libpq.
# bench_replication grows the centre and calls this file again, with
# "at-size", once the state has each size.

if [[ ${1:-} == at-size ]]; then
    set -euo pipefail
    size="$LUDRAVENIQUE_BENCH_ARCHIVOS"
    for ((run = 1; run <= runs; run++)); do
        # Each run starts with the other of the two.
        order=(program floor)
        ((run % 2)) || order=(floor program)
        for who in "${order[@]}"; do
            if [[ $who == program ]]; then
                line="$("${locale_env[@]}" QT_QPA_PLATFORM=xcb LUDRAVENIQUE_BENCH_ARCHIVO="Banco — Centro 1" \
                    "$b/ludravenique_startup_runner" --supervisor 1 "$b/ludravenique_server_probe" 2>>"$work/supervisor.err")"
                echo "$size ${line/program 1/program $run}" >>"$work/supervisor.txt"
            else
                echo "$size floor $run $("$b/ludravenique_search_floor" "$LUDRAVENIQUE_BENCH_SERVER" \
                    "Banco — Centro 1" "$search_kind")" >>"$work/supervisor.txt"
            fi
        done
    done
    exit 0
fi

sizes="${LUDRAVENIQUE_BENCH_ARCHIVOS:-10,100,500}"
# How the list searches the other archivos, for its floor: "others" (it reads
# them all at the first search) or "page" (it asks the server for a page).
search_kind="${LUDRAVENIQUE_BENCH_SEARCH_KIND:-page}"
# shellcheck source=tools/bench-clusters.sh
source "$src/tools/bench-clusters.sh"
envs=()
# Only read from while measured: started as the tests start them, without fsync.
for name in estado centro; do
    state_clusters+=("$work/pg-$name")
    bash "$src/tools/private-postgres.sh" start "$work/pg-$name" >&2
    envs+=("$work/pg-$name/environment")
done
say "a supervisor's list at $sizes archivos: $runs runs of the program and its floor ($search_kind) at each size"
export src b work runs search_kind
export locale_env_text="${locale_env[*]}"
LUDRAVENIQUE_BENCH_AT_SIZE="bash -c 'locale_env=(\$locale_env_text); source \"\$src/tools/bench-supervisor.sh\" at-size'" \
    "$b/ludravenique_bench_replication" "list:$sizes" "${envs[@]}" >"$work/growth.txt" || { stop_state_clusters; exit 1; }
stop_state_clusters

python3 - "$work" "$runs" "$search_kind" <<'PY'
import statistics, sys
work, runs, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rows = {}
for line in open(f"{work}/supervisor.txt"):
    f = line.split()
    rows.setdefault(int(f[0]), {}).setdefault(f[1], {})[int(f[2])] = {k: float(v) for k, v in zip(f[3::2], f[4::2])}
ms = lambda x: f"{x:.1f} ms".replace(".", ",")
mib = lambda kb: f"{kb / 1024:.1f} MiB".replace(".", ",")
r = lambda x: f"{x:.2f}".replace(".", ",")
def spread(values, fmt):
    return f"{fmt(statistics.median(values))} ({fmt(min(values))}–{fmt(max(values))})"
print(f"La supervisora en el servidor del estado; mediana de {runs} ejecuciones (mínima–máxima), programa y piso por turnos.")
print(f"Piso: las mismas sentencias por libpq ({kind}), el resultado recibido entero y contado.\n")
print("| Archivos | Qué | Programa | Piso | Programa / piso |")
print("| --- | --- | --- | --- | --- |")
for size in sorted(rows):
    p, fl = rows[size]["program"], rows[size]["floor"]
    order = sorted(p)
    def row(name, key, floor):
        a = [p[i][key] for i in order]
        b = [floor(fl[i]) for i in order]
        print(f"| {size} | {name} | {spread(a, ms)} | {spread(b, ms)} | {spread([x / y for x, y in zip(a, b)], r)} |")
    row("«Evaluaciones» → primer cuadro (abrir incluido)", "list_first_ms", lambda v: v["connect_ms"] + v["open_ms"])
    row("Primera tecla («5») → filas en pantalla", "key1_rows_ms", lambda v: v["key1_ms"])
    if kind == "page":
        row("Segunda tecla («57») → filas en pantalla", "key2_rows_ms", lambda v: v["key2_ms"])
    else:
        # Read at the first search: the second asks nothing of the server.
        a = [p[i]["key2_rows_ms"] for i in order]
        print(f"| {size} | Segunda tecla («57») → filas en pantalla | {spread(a, ms)} | — (ya leídas) | — |")
    a = [p[i]["maxrss_kb"] for i in order]
    print(f"| {size} | Memoria máxima (RSS) | {spread(a, mib)} | — | — |")
    print(f"| {size} | Filas del piso: abrir / «5» / «57» | — | {fl[order[0]]['open_rows']:.0f} / "
          f"{fl[order[0]]['key1_rows']:.0f} / {fl[order[0]]['key2_rows']:.0f} | — |")
mib = lambda x: f"{x / 1048576:.1f} MiB".replace(".", ",")
print("\nEl estado al crecer (una vez): filas nuevas copiadas en el centro de una sentencia y aplicadas por la suscripción.\n")
print("| Archivos | Preparación | WAL del estado por fila nueva | Evaluaciones en el disco del estado, con índices | Por evaluación |")
print("| --- | --- | --- | --- | --- |")
for line in open(f"{work}/growth.txt"):
    f = line.split()
    v = {k: float(x) for k, x in zip(f[0::2], f[1::2])}
    per_row = f"{v['state_wal_bytes'] / v['added_rows']:.0f} bytes" if v["added_rows"] else "—"
    print(f"| {v['archivos']:.0f} | {v['setup_s']:.0f} s | {per_row} | {mib(v['state_bytes'])} "
          f"| {v['state_bytes'] / (v['archivos'] * 1000):.0f} bytes |")
PY
