#!/usr/bin/env bash
# The linters: clang-format in check mode over every tracked C++ file, then
# clang-tidy (the project's .clang-tidy) over src/. Fails on the first file
# out of format or on any clang-tidy finding.
#
# Usage: tools/lint.sh
# Environment:
#   LUDRAVENIQUE_LINT_BUILD  build folder for compile_commands.json (default build-lint in the source tree)
#   LUDRAVENIQUE_LINT_JOBS   clang-tidy processes at a time       (default: the number of processors)

set -euo pipefail

src="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUDRAVENIQUE_LINT_BUILD:-$src/build-lint}"
jobs="${LUDRAVENIQUE_LINT_JOBS:-$(nproc)}"

say() { echo "lint: $*"; }
die() { echo "lint: $*" >&2; exit 1; }

for tool in clang-format clang-tidy; do
    command -v "$tool" >/dev/null || die "$tool is missing (apt-get install --no-remove clang-format clang-tidy)"
done

cd "$src"
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
say "clang-format on ${#files[@]} files"
clang-format --dry-run --Werror "${files[@]}" || die "files out of format; clang-format -i FILE puts them right"

# Configuring is enough: nothing under src/ includes a generated file.
say "configuring $build"
mkdir -p "$build"
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
      -DLUDRAVENIQUE_TESTS=OFF >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log"; die "configuration failed"; }

log="$build/clang-tidy.log"
say "clang-tidy on src/ with $jobs processes"
status=0
if command -v run-clang-tidy >/dev/null; then
    run-clang-tidy -quiet -j "$jobs" -p "$build" "^$src/src/" >"$log.raw" 2>&1 || status=$?
else
    git ls-files -- 'src/*.cpp' | xargs -P "$jobs" -n 4 clang-tidy --quiet -p "$build" >"$log.raw" 2>&1 || status=$?
fi
sed 's/\x1b\[[0-9;]*m//g' "$log.raw" >"$log"
# The counts of warnings that the header filter hid are no findings.
if ((status != 0)) || grep -qE '(warning|error): ' "$log"; then
    grep -vE '^clang-tidy|^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter' "$log"
    die "clang-tidy found the above"
fi
say "clean"
