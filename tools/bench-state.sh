# shellcheck shell=bash
# shellcheck disable=SC2154 # src, build, b, work and runs come from bench.sh
# The state's server gathering centres, for "tools/bench.sh estado" (sourced
# by it): private PostgreSQL servers with PostgreSQL's own defaults for
# writing, three centres and the state's, the state subscribed to each over
# 127.0.0.1 with TLS. Each run starts them afresh; the figures come out as
# median (lowest–highest) of the runs.

saves_each="${LUDRAVENIQUE_BENCH_SAVES:-500}"
# shellcheck source=tools/bench-clusters.sh
source "$src/tools/bench-clusters.sh"
say "a save at one of 3 centres until the state reads it: $runs runs of $saves_each saves at each centre at once"
for ((run = 1; run <= runs; run++)); do
    envs=()
    for name in estado centro1 centro2 centro3; do
        state_clusters+=("$work/pg-$name")
        LUDRAVENIQUE_PG_DURABLE=1 bash "$src/tools/private-postgres.sh" start "$work/pg-$name" >&2
        envs+=("$work/pg-$name/environment")
    done
    printf '%s ' "$run" >>"$work/replication.txt"
    "$b/ludravenique_bench_replication" "$saves_each" "${envs[@]}" >>"$work/replication.txt" \
        || { stop_state_clusters; exit 1; }
    stop_state_clusters
done

say "a supervisor's read of the other archivos on the state, at 10, 100 and 500 archivos of one centre: once"
envs=()
for name in estado-lista centro-lista; do
    state_clusters+=("$work/pg-$name")
    bash "$src/tools/private-postgres.sh" start "$work/pg-$name" >&2
    envs+=("$work/pg-$name/environment")
done
"$b/ludravenique_bench_replication" across:10,100,500 "${envs[@]}" >"$work/across.txt" || { stop_state_clusters; exit 1; }
stop_state_clusters

python3 - "$work" "$runs" "$saves_each" <<'PY'
import statistics, sys
work, runs, saves_each = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rows = []
for line in open(f"{work}/replication.txt"):
    f = line.split()
    rows.append({k: float(v) for k, v in zip(f[1::2], f[2::2])})
ms = lambda x: f"{x:.2f} ms".replace(".", ",")
def spread(key):
    values = [r[key] for r in rows]
    return f"{ms(statistics.median(values))} ({ms(min(values))}–{ms(max(values))})"
print(f"3 centros guardando a la vez, {saves_each} guardados cada uno; mediana de {runs} ejecuciones (mínima–máxima).\n")
print("| Qué | Tiempo |")
print("| --- | --- |")
print(f"| Del guardado confirmado en el centro a la fila leída en el estado: mediana | {spread('median_ms')} |")
print(f"| Lo mismo: p99 | {spread('p99_ms')} |")
print(f"| Lo mismo: el peor | {spread('max_ms')} |")
print(f"| El guardado en el centro (mediana) | {spread('save_median_ms')} |")
if all("state_wal_per_save" in r for r in rows):
    kib = lambda key: statistics.median(r[key] for r in rows) / 1024
    print(f"| WAL por guardado: en el centro / en el estado al aplicarlo (mediana) "
          f"| {kib('centre_wal_per_save'):.1f} KiB / {kib('state_wal_per_save'):.1f} KiB |".replace(".", ","))
PY

python3 - "$work" <<'PY'
import sys
runs = []
for line in open(f"{sys.argv[1]}/across.txt"):
    f = line.split()
    runs.append(dict(zip(f[0::2], f[1::2])))
n = lambda v, k: v[k].replace(".", ",")
print("\nLa supervisora, en el estado: abrir un archivo y leer las evaluaciones de los demás (una ejecución).\n")
print("| Archivos | Filas leídas | Almacén del programa | Piso: la misma consulta por libpq | Memoria del proceso después |")
print("| --- | --- | --- | --- | --- |")
for v in runs:
    print(f"| {v['archivos']} | {v['rows']} | {n(v, 'store_ms')} ms | {n(v, 'floor_ms')} ms | {n(v, 'rss_mib')} MiB |")
print("\nLa supervisora, en el estado: «número 747» buscado en el servidor, una página de hasta 100 filas (una ejecución).\n")
print("| Archivos | Filas halladas | Almacén del programa | Piso: la misma consulta por libpq |")
print("| --- | --- | --- | --- |")
for v in runs:
    print(f"| {v['archivos']} | {v['found']} | {n(v, 'search_ms')} ms | {n(v, 'search_floor_ms')} ms |")
PY
