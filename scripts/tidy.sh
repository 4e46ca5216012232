#!/usr/bin/env bash
# clang-tidy with the repository's .clang-tidy over the core (every src/core/**/*.cpp, or the
# files named), ZYM_TIDY_JOBS (default 2) files at a time; a finding of any check the
# configuration keeps is an error. Reads the compile commands of a configured build folder
# (ZYM_BUILD_DIR, default build; CMake writes compile_commands.json there).
# Usage: scripts/tidy.sh [file.cpp...]; prints the findings, then
# "tidy: N files, N with findings in N s".
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

build=${ZYM_BUILD_DIR:-build}
jobs=${ZYM_TIDY_JOBS:-2}
tidy=$(command -v clang-tidy-14 || command -v clang-tidy) || {
    echo "tidy: clang-tidy is not installed" >&2
    exit 1
}
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: $build/compile_commands.json missing: configure the build first" >&2
    exit 1
fi
if (($#)); then
    files=("$@")
else
    mapfile -t files < <(git ls-files 'src/core/*.cpp')
fi

started=$(date +%s)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# One file: its findings go to a log of its own, named after it, kept only when it has any.
# GCC's warning options unknown to clang are not findings.
tidy_one() { # <clang-tidy> <build> <out> <file>
    local log
    log="$3/$(printf '%s' "$4" | tr / _).log"
    if ! "$1" -p "$2" --quiet --warnings-as-errors='*' --extra-arg=-Wno-unknown-warning-option "$4" \
        >"$log" 2>&1; then
        echo "$4" >>"$3/failed"
    else
        rm -f "$log"
    fi
}
export -f tidy_one
printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'tidy_one "$@"' _ "$tidy" "$build" "$out"

failed=0
if [ -f "$out/failed" ]; then
    failed=$(wc -l <"$out/failed")
    # The lines that name a finding (file:line:col: warning|error: text [check]), once each:
    # a header's finding shows in every file that includes it.
    # A header is named by its place in the source tree, not by its layer's include root.
    cat "$out"/*.log | grep -E ': (warning|error): ' | sed -E 's|[^ ]*/src/core/layers/[^/]+/|src/core/|' | sort -u
fi
echo "tidy: ${#files[@]} files, $failed with findings in $(($(date +%s) - started)) s"
((failed == 0))
