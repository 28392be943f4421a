#!/usr/bin/env bash
# Reproduces the benchmark figures of docs/benchmarks.md: installs what is
# missing, builds the benchmark programs in their own folder (Release), runs every task and its floor (the
# least the same task can cost on this machine) in turn, run after run, and
# prints for each figure the median with the lowest and highest run, the
# floor's, and the ratio taken run by run.
#
# Usage: tools/bench.sh
# Environment:
#   LUDRAVENIQUE_BENCH_BUILD        build folder (default build-bench in the source tree)
#   LUDRAVENIQUE_BENCH_RUNS         runs of each task and its floor, at least 7 (default 10)
#   LUDRAVENIQUE_BENCH_DISPLAY      an X display with a window manager to measure on; without it
#                                   the script starts its own Xvfb and openbox and stops them at the end
#   LUDRAVENIQUE_BENCH_ALLOW_TMPFS  1: measure even when TMPDIR is in memory (tmpfs), where saving
#                                   costs a fraction of what it costs on a disk

set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/setup.sh
source "$src/tools/setup.sh"
build="${LUDRAVENIQUE_BENCH_BUILD:-$src/build-bench}"
runs="${LUDRAVENIQUE_BENCH_RUNS:-10}"
# The programs read the regional format as the users' machines give it.
locale_env=(env LC_ALL=es_MX.UTF-8 LANG=es_MX.UTF-8)

say() { echo "bench: $*" >&2; }

if ! [[ $runs =~ ^[0-9]+$ ]] || ((runs < 7)); then
    say "LUDRAVENIQUE_BENCH_RUNS must be a number of at least 7 (a median of fewer says little)"
    exit 2
fi

install_packages "${program_packages[@]}" libbenchmark-dev python3 xvfb openbox

work="$(mktemp -d "${TMPDIR:-/tmp}/ludravenique-bench.XXXXXX")"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf -- "$work"
}
trap cleanup EXIT

# The data file benchmarks write under TMPDIR: what they measure is the
# filesystem there. In memory an fsync costs nothing, and the figures with it.
fs="$(stat -f -c %T "$work")"
say "TMPDIR filesystem: $fs ($work)"
if [[ $fs == tmpfs || $fs == ramfs ]] && [[ ${LUDRAVENIQUE_BENCH_ALLOW_TMPFS:-0} != 1 ]]; then
    say "TMPDIR is in memory ($fs): saves would look 6 to 17 times cheaper than on a disk."
    say "Point TMPDIR at a folder on a disk, or set LUDRAVENIQUE_BENCH_ALLOW_TMPFS=1 to measure anyway."
    exit 2
fi

mkdir -p "$build"
say "configuring and building in $build (Release)"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLUDRAVENIQUE_TESTS=OFF -DLUDRAVENIQUE_BENCHMARKS=ON \
    >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --parallel "$(nproc)" --target ludravenique_bench ludravenique_startup_probe \
      ludravenique_startup_floor ludravenique_startup_texts ludravenique_startup_runner >"$build/build.log" 2>&1 \
    || { tail -50 "$build/build.log"; exit 1; }
b="$build/bench"

if [[ -n ${LUDRAVENIQUE_BENCH_DISPLAY:-} ]]; then
    export DISPLAY="$LUDRAVENIQUE_BENCH_DISPLAY"
else
    # A private X server of the size of a common screen, and a window manager
    # that maximises and decorates windows as a desktop does.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.1; done
    number="$(tr -dc 0-9 <"$work/display")"
    [[ -n $number ]] || { say "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
    export DISPLAY=":$number"
    openbox >"$work/openbox.log" 2>&1 &
    pids+=($!)
    sleep 1
fi
say "X display $DISPLAY"

say "data file and scoring: $runs runs"
for ((i = 1; i <= runs; i++)); do
    "$b/ludravenique_bench" --benchmark_min_time=0.2 --benchmark_format=json \
        >"$work/core-$i.json" 2>"$work/core.err" || { cat "$work/core.err"; exit 1; }
done

say "start-up and windows: $runs runs of the program, the floor and the menu's texts alone, in turn"
"${locale_env[@]}" QT_QPA_PLATFORM=xcb "$b/ludravenique_startup_runner" "$runs" "$b/ludravenique_startup_probe" \
    "$b/ludravenique_startup_floor" "$b/ludravenique_startup_texts" >"$work/windows.txt" 2>"$work/windows.err" \
    || { cat "$work/windows.err"; exit 1; }

python3 - "$work" "$runs" "$fs" <<'PY'
import glob, json, statistics, sys

work, runs, fs = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def spread(values, fmt):
    return f"{fmt(statistics.median(values))} ({fmt(min(values))}–{fmt(max(values))})"

def t(s):
    return f"{s * 1e3:.3f} ms".replace(".", ",") if s >= 1e-4 else f"{s * 1e6:.1f} µs".replace(".", ",")

def r(x):
    return f"{x:.2f}".replace(".", ",")

def row(name, task, floor_name, floor):
    ratios = [a / b for a, b in zip(task, floor)]
    print(f"| {name} | {spread(task, t)} | {floor_name} | {spread(floor, t)} | {spread(ratios, r)} |")

core = {}
for path in sorted(glob.glob(f"{work}/core-*.json")):
    for b in json.load(open(path))["benchmarks"]:
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        core.setdefault(b["run_name"].split("/")[0], []).append(b["real_time"] * scale)

print(f"Archivo de datos completo (1000 evaluaciones, 233 000 bytes) en un sistema de archivos {fs}.")
print(f"Cada cifra: mediana de {runs} ejecuciones (mínima–máxima); el piso se mide en la misma")
print("ejecución y la proporción se calcula ejecución por ejecución.\n")
print("| Operación | Programa | Piso | Piso: tiempo | Programa / piso |")
print("| --- | --- | --- | --- | --- |")
row("Cargar el archivo completo", core["DataFile_LoadAll"], "leer 233 000 bytes", core["Floor_Read233000"])
row("Guardar un registro", core["DataFile_WriteOne"], "escribir 233 bytes en su lugar + fsync",
    core["Floor_WriteRecordFsync"])
row("Guardar todo", core["DataFile_WriteAll"],
    "escribir 233 000 bytes + fsync, cambiar el nombre, fsync de la carpeta", core["Floor_ReplaceFile"])
scores = core["Scores_Process"]
print(f"| Procesar los puntajes de una evaluación | {spread(scores, t)} | — | — | — |")

runs_of = {"program": {}, "floor": {}, "yardstick1": {}}
for line in open(f"{work}/windows.txt"):
    f = line.split()
    runs_of[f[0]][int(f[1])] = {k: float(v) for k, v in zip(f[2::2], f[3::2])}
order = sorted(runs_of["program"])
def series(who, key):
    return [runs_of[who][i][key] for i in order]

def wrow(name, key, floor_name, fmt, floor="floor"):
    p, fl = series("program", key), series(floor, key)
    ratios = [a / b for a, b in zip(p, fl)]
    print(f"| {name} | {spread(p, fmt)} | {floor_name} | {spread(fl, fmt)} | {spread(ratios, r)} |")

ms = lambda x: f"{x:.1f} ms".replace(".", ",")
mib = lambda kb: f"{kb / 1024:.1f} MiB".replace(".", ",")
print(f"\nVentanas en X (Xvfb con gestor de ventanas), procesos nuevos; mediana de {runs} ejecuciones")
print("(mínima–máxima), programa y piso alternados; proporción ejecución por ejecución.\n")
print("| Qué | Programa | Piso | Piso: valor | Programa / piso |")
print("| --- | --- | --- | --- | --- |")
wrow("Inicio → primer cuadro del menú", "menu_ms", "ventana Qt vacía del tamaño del menú", ms)
wrow("«Procesamiento de datos» → ventana de evaluación asentada", "entrada_ms",
     "abrir una segunda ventana maximizada", ms)
wrow("«Registro Siguiente» → ventana asentada", "next_ms", "volver a pintar una etiqueta", ms)
wrow("Memoria máxima (RSS) con la ventana de evaluación", "maxrss_kb", "las dos ventanas del piso", mib)
print("\nReferencia, no piso: lo que Qt solo cobra por los textos del menú (la ventana del piso con")
print("esos textos en sus tipos de letra, en etiquetas y botones de Qt), medida en las mismas ejecuciones.\n")
print("| Qué | Programa | Referencia | Referencia: valor | Programa / referencia |")
print("| --- | --- | --- | --- | --- |")
wrow("Inicio → primer cuadro del menú", "menu_ms", "ventana Qt con los textos del menú", ms, "yardstick1")
PY
