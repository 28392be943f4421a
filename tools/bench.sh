#!/usr/bin/env bash
# Reproduces the benchmark figures of docs/benchmarks.md: installs what is
# missing, builds the benchmark programs in their own folder (Release), runs every task and its floors in
# turn, run after run: the bare floor (the least the same task can cost on this
# machine, with no text at all) and, for the windows and the sheet, the
# same-content floor (the program's own content in stock Qt widgets). Prints
# for each figure the median with the lowest and highest run, each floor's, and
# the ratios taken run by run.
#
# Usage: tools/bench.sh            the data file, the windows and the command line
#        tools/bench.sh servidor   the centre's server (a private PostgreSQL started here)
#        tools/bench.sh estado     three centres' servers published to a state's (private ones)
#        tools/bench.sh supervisora  a supervisor's list on a state's server of 10, 100 and 500 archivos
# Environment:
#   LUDRAVENIQUE_BENCH_BUILD        build folder (default build-bench in the source tree)
#   LUDRAVENIQUE_BENCH_RUNS         runs of each task and its floor, at least 7 (default 10)
#   LUDRAVENIQUE_BENCH_DISPLAY      an X display with a window manager to measure on; without it
#                                   the script starts its own Xvfb and openbox and stops them at the end
#   LUDRAVENIQUE_BENCH_ALLOW_TMPFS  1: measure even when TMPDIR is in memory (tmpfs), where saving
#                                   costs a fraction of what it costs on a disk
#   LUDRAVENIQUE_BENCH_CLIENTS      servidor: computers saving at once (default 20)
#   LUDRAVENIQUE_BENCH_SAVES        servidor: saves of each (default 500)
#   LUDRAVENIQUE_BENCH_ARCHIVOS     supervisora: the sizes (default 10,100,500)
#   LUDRAVENIQUE_BENCH_SEARCH_KIND  supervisora: the floor's search, "page" (the server's, default) or "others" (read them all)

set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck source=tools/setup.sh
source "$src/tools/setup.sh"
build="${LUDRAVENIQUE_BENCH_BUILD:-$src/build-bench}"
runs="${LUDRAVENIQUE_BENCH_RUNS:-10}"
# The programs read the regional format as the users' machines give it.
locale_env=(env LC_ALL=es_MX.UTF-8 LANG=es_MX.UTF-8)

say() { echo "bench: $*" >&2; }
mode="${1:-}"
[[ -z $mode || $mode == servidor || $mode == estado || $mode == supervisora ]] \
    || { say "unknown part: $mode (none, servidor, estado or supervisora)"; exit 2; }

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
    # The private database server of "servidor", stopped by its pid.
    if [[ -n ${pg_state:-} ]]; then bash "$src/tools/private-postgres.sh" stop "$pg_state" >&2 || true; fi
    # Those of "estado", likewise.
    if declare -F stop_state_clusters >/dev/null; then stop_state_clusters; fi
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
if [[ $mode == estado ]]; then
    targets=(ludravenique_bench_replication)
elif [[ $mode == supervisora ]]; then
    targets=(ludravenique_bench_replication ludravenique_server_probe ludravenique_startup_runner
             ludravenique_search_floor)
elif [[ $mode == servidor ]]; then
    targets=(ludravenique_bench_server ludravenique_open_file ludravenique_server_probe ludravenique_startup_probe
             ludravenique_startup_runner)
else
    targets=(ludravenique ludravenique_bench ludravenique_startup_probe ludravenique_startup_floor
             ludravenique_startup_samecontent ludravenique_startup_runner ludravenique_export_floor
             ludravenique_pdf_floor)
fi
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}" >"$build/build.log" 2>&1 \
    || { tail -50 "$build/build.log"; exit 1; }
b="$build/bench"

if [[ $mode == estado ]]; then
    # shellcheck source=tools/bench-state.sh
    source "$src/tools/bench-state.sh"
    exit 0
fi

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

if [[ $mode == servidor ]]; then
    # shellcheck source=tools/bench-server.sh
    source "$src/tools/bench-server.sh"
    exit 0
fi
if [[ $mode == supervisora ]]; then
    # shellcheck source=tools/bench-supervisor.sh
    source "$src/tools/bench-supervisor.sh"
    exit 0
fi

say "data file and scoring: $runs runs"
for ((i = 1; i <= runs; i++)); do
    "$b/ludravenique_bench" --benchmark_min_time=0.2 --benchmark_format=json \
        >"$work/core-$i.json" 2>"$work/core.err" || { cat "$work/core.err"; exit 1; }
done

say "start-up and windows: $runs runs of the program, the bare floor and the same-content floor, in turn"
for mode in "" --list; do
    "${locale_env[@]}" QT_QPA_PLATFORM=xcb "$b/ludravenique_startup_runner" $mode "$runs" "$b/ludravenique_startup_probe" \
        "$b/ludravenique_startup_floor" "$b/ludravenique_startup_samecontent" >>"$work/windows.txt" \
        2>"$work/windows.err" || { cat "$work/windows.err"; exit 1; }
done

say "export and sheet from the command line: $runs runs of each and its floor, in turn"
"${locale_env[@]}" python3 - "$work" "$runs" "$build/ludravenique" "$b" <<'PY' || exit 1
import os, shutil, subprocess, sys, time
work, runs, program, b = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
folder = os.path.join(work, "jobs")
os.makedirs(folder)
# The runner leaves a full data file in each of its folders; one is made here the same way.
subprocess.run([f"{b}/ludravenique_export_floor", "--write-data"], cwd=folder, check=True)
jobs = {
    "export": [("program", [program, "--exportar", "todas.xlsx"]),
               ("floor", [f"{b}/ludravenique_export_floor", "piso.xlsx"])],
    "sheet": [("program", [program, "--hoja", "1", "hoja.pdf"]),
              ("floor", [f"{b}/ludravenique_pdf_floor", "piso.pdf"]),
              ("floor2", [f"{b}/ludravenique_pdf_floor", "piso2.pdf", "--same-content"])],
    # Every child's progress report against every record's sheet, over the same 1000 records.
    "report": [("program", [program, "--informe", "todas", "informes.pdf"]),
               ("sheets", [program, "--hoja", "todas", "hojas"])],
}
with open(os.path.join(work, "jobs.txt"), "w") as out:
    for run in range(1, runs + 1):
        for job, commands in jobs.items():
            for who, command in commands if run % 2 else reversed(commands):
                start = time.perf_counter_ns()
                subprocess.run(command, cwd=folder, check=True, stdout=subprocess.DEVNULL,
                               env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
                out.write(f"{job} {who} {run} {(time.perf_counter_ns() - start) / 1e6:.3f}\n")
PY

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

runs_of = {}
for line in open(f"{work}/windows.txt"):
    f = line.split()
    mode = "list" if "list_ms" in f else "entrada"
    runs_of.setdefault(mode, {}).setdefault(f[0], {})[int(f[1])] = {k: float(v) for k, v in zip(f[2::2], f[3::2])}

ms = lambda x: f"{x:.1f} ms".replace(".", ",")
mib = lambda kb: f"{kb / 1024:.1f} MiB".replace(".", ",")
count = lambda x: f"{x:.0f}"

def wrow(name, mode, key, bare, fmt=ms):
    of = runs_of[mode]
    order = sorted(of["program"])
    p = [of["program"][i][key] for i in order]
    fl = [of["floor"][i][key] for i in order]
    same = [of["floor2"][i][key] for i in order]
    bare_ratio = [a / b for a, b in zip(p, fl)]
    same_ratio = [a / b for a, b in zip(p, same)]
    print(f"| {name} | {spread(p, fmt)} | {bare}: {spread(fl, fmt)} | {spread(bare_ratio, r)} "
          f"| {spread(same, fmt)} | {spread(same_ratio, r)} |")

print(f"\nVentanas en X (Xvfb con gestor de ventanas), procesos nuevos; mediana de {runs} ejecuciones")
print("(mínima–máxima); programa, piso desnudo y piso del mismo contenido alternados, proporción")
print("ejecución por ejecución. Piso desnudo: Qt sin ningún texto. Mismo contenido: los mismos")
print("controles, textos, tipos de letra e imágenes del programa, en controles de Qt sin nada del programa.\n")
print("| Qué | Programa | Piso desnudo | Programa / desnudo | Mismo contenido | Programa / mismo contenido |")
print("| --- | --- | --- | --- | --- | --- |")
wrow("Inicio → primer cuadro del menú", "entrada", "menu_ms", "ventana vacía del tamaño del menú")
wrow("«Procesamiento de datos» → ventana de evaluación asentada", "entrada", "entrada_ms",
     "segunda ventana maximizada con un cuadro de color")
wrow("«Registro Siguiente» → ventana asentada", "entrada", "next_ms", "cambiar el color del cuadro")
wrow("Memoria máxima (RSS) con la ventana de evaluación", "entrada", "maxrss_kb", "las dos ventanas del piso", mib)
wrow("«Evaluaciones» → primer cuadro de la lista (1000 evaluaciones)", "list", "list_first_ms",
     "segunda ventana maximizada con una caja de texto vacía")
wrow("«Evaluaciones» → lista asentada", "list", "list_ms", "la misma ventana")
wrow("Primera tecla en la búsqueda → filas filtradas en pantalla", "list", "key1_rows_ms",
     "una tecla en la caja vacía")
wrow("Primera tecla → asentada (con el botón de borrar, que Qt hace aparecer poco a poco)", "list", "key1_ms",
     "la misma tecla")
wrow("Primera tecla: pasadas de pintado", "list", "key1_passes", "las de la caja", count)
wrow("Segunda tecla en la búsqueda → filas filtradas en pantalla", "list", "key2_rows_ms", "otra tecla en la caja")
wrow("Segunda tecla → asentada", "list", "key2_ms", "la misma tecla")
wrow("Segunda tecla: pasadas de pintado", "list", "key2_passes", "las de la caja", count)

jobs = {}
for line in open(f"{work}/jobs.txt"):
    job, who, run, value = line.split()
    jobs.setdefault(job, {}).setdefault(who, {})[int(run)] = float(value)
print(f"\nÓrdenes de la línea de órdenes, proceso completo (del inicio al final del proceso); mediana de")
print(f"{runs} ejecuciones (mínima–máxima), programa y piso alternados.\n")
def jrow(name, job, floor, floor_name):
    of = jobs[job]
    order = sorted(of["program"])
    p = [of["program"][i] for i in order]
    fl = [of[floor][i] for i in order]
    print(f"| {name} | {spread(p, ms)} | {floor_name} | {spread(fl, ms)} | {spread([a / b for a, b in zip(p, fl)], r)} |")

print("| Qué | Programa | Piso | Piso: tiempo | Programa / piso |")
print("| --- | --- | --- | --- | --- |")
jrow("`ludravenique --exportar todas.xlsx`", "export", "floor",
     "mismo contenido: la misma tabla escrita con libxlsxwriter solo")
jrow("`ludravenique --hoja 1 hoja.pdf`", "sheet", "floor", "desnudo: un PDF de tres páginas sin texto (QPdfWriter)")
jrow("`ludravenique --hoja 1 hoja.pdf`", "sheet", "floor2",
     "mismo contenido: la ventana de evaluación en controles de Qt, dibujada en tres páginas")
jrow("`ludravenique --informe todas informes.pdf`", "report", "sheets",
     "`ludravenique --hoja todas hojas` sobre los mismos 1000 registros")
PY
