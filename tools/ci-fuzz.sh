#!/usr/bin/env bash
# A short, bounded run of every libFuzzer target: the data-file loader and the
# conversion of a box's text to a score. Fails when a fuzzer finds a crash, a
# hang, a memory error or undefined behaviour; the input that did it is kept.
#
# Usage: tools/ci-fuzz.sh
# Environment:
#   LUDRAVENIQUE_FUZZ_SECONDS  time for each fuzzer        (default 45)
#   LUDRAVENIQUE_FUZZ_BUILD    build folder                (default build-fuzz in the source tree)
#   LUDRAVENIQUE_FUZZ_OUT      where crashing inputs go    (default <build folder>/artifacts)

set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUDRAVENIQUE_FUZZ_BUILD:-$src/build-fuzz}"
seconds="${LUDRAVENIQUE_FUZZ_SECONDS:-45}"
out="${LUDRAVENIQUE_FUZZ_OUT:-$build/artifacts}"
fuzzers=(fuzz_datafile fuzz_scoreconversion)

say() { echo "ci-fuzz: $*"; }
die() { echo "ci-fuzz: $*" >&2; exit 1; }

# clang and its sanitizer runtimes (libFuzzer among them) come from Debian.
runtime="/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a"
if ! command -v clang++ >/dev/null || ! compgen -G "$runtime" >/dev/null; then
    [[ $EUID -eq 0 ]] || die "clang++ and libclang-rt-dev are missing; install them as root"
    say "installing clang and its sanitizer runtimes"
    apt-get install -y --no-remove clang libclang-rt-dev >/dev/null
fi

say "configuring $build"
mkdir -p "$build"
cmake -S "$src" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DLUDRAVENIQUE_TESTS=OFF -DLUDRAVENIQUE_FUZZ=ON >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; die "configuration failed"; }
say "building ${fuzzers[*]}"
cmake --build "$build" --parallel "$(nproc)" --target "${fuzzers[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/ludravenique-ci-fuzz.XXXXXX")"
shm="$(mktemp -d /dev/shm/ludravenique-ci-fuzz.XXXXXX 2>/dev/null || mktemp -d "$work/files.XXXXXX")"
trap 'rm -rf -- "$work" "$shm"' EXIT
mkdir -p "$out"

# A few ordinary inputs to start from; the fuzzers reach the rest themselves.
mkdir -p "$work/fuzz_datafile" "$work/fuzz_scoreconversion"
printf '\000Nombre' >"$work/fuzz_datafile/short"
printf '\377%s' "$(printf '%-233s' 'Juan')" >"$work/fuzz_datafile/full"
i=0
for text in '1' '0' ' 1 ' '-1' '+0' '1.5' '2,5' '0.5' '-0,5' '32767' '-32768' '32768' '.5' '1e3' ''; do
    printf '%s' "$text" >"$work/fuzz_scoreconversion/seed$((i++))"
done

failed=()
for fuzzer in "${fuzzers[@]}"; do
    say "running $fuzzer for ${seconds}s"
    log="$work/$fuzzer.log"
    if LUDRAVENIQUE_FUZZ_TMP="$shm" "$build/fuzz/$fuzzer" "$work/$fuzzer" \
           -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
           -print_final_stats=1 -artifact_prefix="$out/$fuzzer-" >"$log" 2>&1; then
        say "$fuzzer: $(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}') inputs, no fault"
    else
        tail -n 60 "$log"
        failed+=("$fuzzer")
    fi
done

if ((${#failed[@]})); then
    die "faults found by ${failed[*]}; the inputs are in $out"
fi
say "all fuzzers ran clean"
