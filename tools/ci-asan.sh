#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of its own, run by ctest as the normal suite is (headless,
# whatever tests ctest finds). Fails when a test fails or when a sanitizer
# reports anything, in a test or in any program a test starts.
#
# Usage: tools/ci-asan.sh [CTEST ARGUMENTS...]   e.g. -R test_info
# Environment:
#   LUDRAVENIQUE_ASAN_BUILD   build folder (default build-asan in the source tree)

set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUDRAVENIQUE_ASAN_BUILD:-$src/build-asan}"

say() { echo "ci-asan: $*"; }
die() { echo "ci-asan: $*" >&2; exit 1; }

say "configuring $build"
mkdir -p "$build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUDRAVENIQUE_SANITIZE=ON \
      -DLUDRAVENIQUE_TESTS=ON >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; die "configuration failed"; }
say "building"
cmake --build "$build" --parallel "$(nproc)"

# Every report goes to a file of its own as well, so that one from a helper
# process whose exit a test expects is not lost.
# The private database server's programs, as tools/test.sh gets them.
bash "$src/tools/private-postgres.sh" fetch "$build/postgresql"

reports="$build/sanitizer-reports"
rm -rf -- "$reports"
mkdir -p "$reports"
asan=(detect_leaks=1 check_initialization_order=1 strict_init_order=1 detect_stack_use_after_return=1
      strict_string_checks=1 halt_on_error=1 log_exe_name=1 "log_path=$reports/asan")
# Debian 12's LeakSanitizer (GCC 12) follows glibc's dynamic TLS through
# __tls_get_addr and reads a range that is not there: its tracer crashes at
# the exit of a test that prints, under C.UTF-8. The blocks of dynamic TLS come
# from ld.so, which it scans as roots all the same (use_ld_allocations).
asan+=(intercept_tls_get_addr=0)
ASAN_OPTIONS="$(IFS=:; echo "${asan[*]}")"
export ASAN_OPTIONS
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
export LSAN_OPTIONS="log_path=$reports/lsan"
export QT_QPA_PLATFORM=offscreen

status=0
(cd "$build" && ctest --output-on-failure --parallel "$(nproc)" "$@") || status=$?

# LeakSanitizer cannot stop the threads of a process that runs under ptrace
# (the tests that inject write errors start their helper under strace): it
# says so and checks nothing there. That note is no finding; anything else is.
shopt -s nullglob
found=() untraced=0
for report in "$reports"/*; do
    if grep -q 'LeakSanitizer does not work under ptrace' "$report" \
        && ! grep -qE 'ERROR: |runtime error|SUMMARY: ' "$report"; then
        untraced=$((untraced + 1))
    else
        found+=("$report")
    fi
done
((untraced == 0)) || say "leak check not possible in $untraced process(es) run under ptrace"
if ((${#found[@]})); then
    for report in "${found[@]}"; do
        echo "----- $(basename "$report")"
        cat "$report"
    done
    die "${#found[@]} sanitizer report(s), listed above"
fi
((status == 0)) || die "ctest failed (exit $status)"
say "no sanitizer reports"
