#!/usr/bin/env bash
# Builds everything and runs the suite (unit, integration against the local service, page tests
# of the real program; the tests labelled slow are left to the full checks).
# ZYM_FULL_CHECKS=1 (CI's .ci/run sets it) then runs the full checks: clang-tidy over the core
# (scripts/tidy.sh), the slow tests, each fuzz target for a bounded time (scripts/fuzz.sh), the
# unit and integration tests under
# AddressSanitizer + UndefinedBehaviorSanitizer and the engine and pool tests under
# ThreadSanitizer (scripts/sanitize.sh).
# Usage: scripts/test.sh [extra ctest arguments for the suite]
# Each stage ends with a one-line summary and its time.
set -euo pipefail
cd "$(dirname "$0")/.."

started=$(date +%s)
stage_start=$started
stage_done() { # <name>
    local now
    now=$(date +%s)
    echo "test: stage $1 done in $((now - stage_start)) s (total $((now - started)) s)"
    stage_start=$now
}

# What failed, named again at the very end: CI keeps only the last lines of a run.
failures=()
failed() { # <stage> [<ctest folder>]: the stage, and the tests CTest recorded as failed there
    failures+=("$1")
    local list="${2:-}/Testing/Temporary/LastTestsFailed.log" line
    if [ -n "${2:-}" ] && [ -f "$list" ]; then
        while IFS= read -r line; do failures+=("  $1: ${line#*:}"); done <"$list"
    fi
}

descendants() { # <pid>: every process below it
    local p
    for p in $(ps -o pid= --ppid "$1"); do
        echo "$p"
        descendants "$p"
    done
}

scripts/install-deps.sh
# Paths relative to the checkout in the compiler cache's keys: a fresh clone anywhere reuses
# what another checkout of the same sources compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
full=${ZYM_FULL_CHECKS:-0}

BUILD_DIR=${ZYM_BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
stage_done build

# The sanitizer folders build in the background, at the lowest priority, while the suite runs:
# the suite spends much of its time waiting on the service and the pages, and keeps the cores
# it needs.
sanitizer_build=0
if [ "$full" != 0 ]; then
    mkdir -p "$BUILD_DIR"
    sanitizer_log="$BUILD_DIR/sanitizer-build.log"
    nice -n 19 scripts/sanitize.sh --build-only asan tsan >"$sanitizer_log" 2>&1 &
    sanitizer_build=$!
fi

if [ -f tests/pages/package.json ]; then
    (cd tests/pages && npm ci --no-audit --no-fund --loglevel=error)
fi

scripts/lint.sh || failed lint
stage_done lint

suite=0
(cd "$BUILD_DIR" && ctest --output-on-failure -j "$(nproc)" --timeout 600 -LE slow "$@") || suite=$?
if ((suite == 0)); then echo "test: suite passed"; else echo "test: suite FAILED"; failed suite "$BUILD_DIR"; fi
stage_done suite

if [ "$full" != 0 ]; then
    # Nothing else of ours runs now: the rest of those builds goes at the priority of the later
    # stages (nice), not behind every other program on a shared machine.
    mapfile -t builders < <(descendants "$sanitizer_build")
    renice -n "$(($(nice) + 10 > 19 ? 19 : $(nice) + 10))" -p "${builders[@]}" "$sanitizer_build" >/dev/null 2>&1 || true
    if wait "$sanitizer_build"; then
        tail -n 1 "$sanitizer_log"
    else
        echo "test: sanitizer builds FAILED; log $sanitizer_log"
        failed sanitizer-builds
        tail -n 30 "$sanitizer_log"
    fi
    stage_done sanitizer-builds
    ZYM_BUILD_DIR=$BUILD_DIR scripts/tidy.sh || failed tidy
    stage_done tidy
    (cd "$BUILD_DIR" && ctest --output-on-failure --timeout 3600 -L slow) || failed slow "$BUILD_DIR"
    stage_done slow
    scripts/fuzz.sh || failed fuzz
    stage_done fuzz
    scripts/sanitize.sh asan || failed asan "${ZYM_FUZZ_BUILD_DIR:-build-fuzz}"
    stage_done asan
    scripts/sanitize.sh tsan || failed tsan "${ZYM_TSAN_BUILD_DIR:-build-tsan}"
    stage_done tsan
fi
if ((${#failures[@]} == 0)); then
    echo "test: all passed"
    exit 0
fi
echo "test: FAILED:"
printf '  %s\n' "${failures[@]}"
exit 1
