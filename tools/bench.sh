#!/usr/bin/env bash
# Reproduces the benchmark figures of docs/benchmarks.md: builds the benchmark
# programs in their own folder, runs them, and prints each figure beside its
# floor (the cheapest the same work can cost on this machine) as a ratio.
#
# Usage: tools/bench.sh
# Environment:
#   LUDRAVENIQUE_BENCH_BUILD  build folder          (default build-bench in the source tree)
#   LUDRAVENIQUE_BENCH_RUNS   start-up runs a case  (default 20)
#   LUDRAVENIQUE_BENCH_REPS   repetitions a benchmark, medians taken (default 10)
#   DISPLAY                   X display for the start-up figures (default :99, an Xvfb);
#                             without one they are taken on the offscreen platform only

set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUDRAVENIQUE_BENCH_BUILD:-$src/build-bench}"
runs="${LUDRAVENIQUE_BENCH_RUNS:-20}"
reps="${LUDRAVENIQUE_BENCH_REPS:-10}"
export DISPLAY="${DISPLAY:-:99}"
# The programs read the regional format as the users' machines give it.
locale_env=(env LC_ALL=es_MX.UTF-8 LANG=es_MX.UTF-8)

say() { echo "bench: $*" >&2; }

mkdir -p "$build"
say "configuring and building in $build (Release)"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUDRAVENIQUE_BENCHMARKS=ON >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --parallel "$(nproc)" --target ludravenique_bench ludravenique_startup_probe \
      ludravenique_startup_floor ludravenique_startup_runner >"$build/build.log" 2>&1 \
    || { tail -50 "$build/build.log"; exit 1; }
b="$build/bench"

work="$(mktemp -d "${TMPDIR:-/tmp}/ludravenique-bench.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT

say "core and window benchmarks ($reps repetitions each)"
"${locale_env[@]}" QT_QPA_PLATFORM=offscreen "$b/ludravenique_bench" --benchmark_repetitions="$reps" \
    --benchmark_report_aggregates_only=true --benchmark_format=json --benchmark_out="$work/core.json" \
    --benchmark_out_format=json >/dev/null 2>"$work/core.err" || { cat "$work/core.err"; exit 1; }

startup() { # platform case
    local platform=$1 case=$2
    local run=("${locale_env[@]}" QT_QPA_PLATFORM="$platform" "$b/ludravenique_startup_runner" "$runs")
    case $case in
        floor) "${run[@]}" "$b/ludravenique_startup_floor" ;;
        *) "${run[@]}" --full-data "$b/ludravenique_startup_probe" "$case" ;;
    esac 2>>"$work/startup.err"
}

platforms=(offscreen)
if QT_QPA_PLATFORM=xcb "$b/ludravenique_startup_runner" 1 "$b/ludravenique_startup_floor" >/dev/null 2>&1; then
    platforms=(xcb offscreen)
else
    say "no X display at $DISPLAY: start-up on the offscreen platform only"
fi
: >"$work/startup.txt"
for platform in "${platforms[@]}"; do
    for case in floor menu entrada; do
        say "start-up, $platform, $case ($runs runs)"
        echo "$platform $case $(startup "$platform" "$case")" >>"$work/startup.txt"
    done
done

python3 - "$work/core.json" "$work/startup.txt" "$runs" "$reps" <<'PY'
import json, sys

core = json.load(open(sys.argv[1]))
runs, reps = sys.argv[3], sys.argv[4]
med = {}
for b in core["benchmarks"]:
    if b.get("aggregate_name") == "median":
        name = b["run_name"].split("/")[0]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        med[name] = b["real_time"] * scale

def t(s):
    return f"{s * 1e3:.3f} ms" if s >= 1e-4 else f"{s * 1e6:.1f} µs"

wfloor, rfloor = med["Floor_Write233000Fsync"], med["Floor_Read233000"]
print(f"Datos: archivo de 1000 evaluaciones (233 000 bytes); mediana de {reps} repeticiones.\n")
print("| Operación | Tiempo (mediana) | Piso | Tiempo / piso |")
print("| --- | --- | --- | --- |")
print(f"| Cargar el archivo completo (`DataFile::loadAll`) | {t(med['DataFile_LoadAll'])} "
      f"| leer 233 000 bytes: {t(rfloor)} | {med['DataFile_LoadAll'] / rfloor:.2f} |")
print(f"| Guardar una evaluación (`writeOne`) | {t(med['DataFile_WriteOne'])} "
      f"| escribir 233 000 bytes + fsync: {t(wfloor)} | {med['DataFile_WriteOne'] / wfloor:.2f} |")
print(f"| Guardar todas (`writeAll`, con fsync y cambio de nombre) | {t(med['DataFile_WriteAll'])} "
      f"| escribir 233 000 bytes + fsync: {t(wfloor)} | {med['DataFile_WriteAll'] / wfloor:.2f} |")
print(f"| Procesar los puntajes de una evaluación (`scores::process`) | {t(med['Scores_Process'])} | — | — |")
print(f"| Abrir la ventana de evaluación (crear + secuencia de apertura) | {t(med['Entrada_Open'])} | — | — |")

rows = {}
for line in open(sys.argv[2]):
    f = line.split()
    platform, case, kv = f[0], f[1], dict(zip(f[2::2], f[3::2]))
    rows[(platform, case)] = (float(kv["median_frame_ms"]), int(kv["median_maxrss_kb"]))
print(f"\nArranque: mediana de {runs} ejecuciones, del inicio del proceso al primer cuadro.\n")
print("| Plataforma | Caso | Primer cuadro | / piso | Memoria máxima (RSS) | / piso |")
print("| --- | --- | --- | --- | --- | --- |")
names = {"floor": "piso: ventana Qt vacía", "menu": "menú principal",
         "entrada": "ventana de evaluación con archivo completo"}
for platform in ("xcb", "offscreen"):
    if (platform, "floor") not in rows:
        continue
    fms, frss = rows[(platform, "floor")]
    for case in ("floor", "menu", "entrada"):
        ms, rss = rows[(platform, case)]
        print(f"| {platform} | {names[case]} | {ms:.1f} ms | {ms / fms:.2f} "
              f"| {rss / 1024:.1f} MiB | {rss / frss:.2f} |")
PY
