#!/usr/bin/env bash
# The checks of the sources that need no build, each fast: the C++ in the repository's
# clang-format style (a difference fails), shellcheck over the scripts, pyflakes over the Python,
# ESLint over the pages' scripts and the page tests (after npm ci in tests/pages), no
# '#include "../..."' in src/, and no read of time in src/ past the clock.
# Usage: scripts/lint.sh; prints one line per check and "lint: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

passed=0 failed=0
check() { # <name> <command...>
    local name=$1
    shift
    if "$@"; then
        echo "lint: $name ok"
        passed=$((passed + 1))
    else
        echo "lint: $name FAILED"
        failed=$((failed + 1))
    fi
}

format_check() {
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
}
shell_check() {
    { git ls-files '*.sh'; echo .ci/run; } | xargs shellcheck
}
python_check() {
    # The Python files, and the scripts without an extension that start Python.
    {
        git ls-files '*.py'
        git ls-files tools scripts | while read -r f; do
            case $f in *.*) continue ;; esac
            head -n 1 "$f" | grep -q '^#!.*python' && echo "$f"
        done
    } | xargs pyflakes3
}
# An include that climbs out of its folder would pass by the layers' include roots.
include_check() {
    ! git grep -n -E '#[[:space:]]*include[[:space:]]*"\.\./' -- src
}
# Time is read and slept through the clock (src/core/platform/clock.h), so a test can set it;
# only the crash handler reads time() itself (a signal handler calls only signal-safe functions).
clock_check() {
    ! git grep -n -E '[^[:alnum:]_]time\(nullptr\)|_clock::now\(|this_thread::sleep_|QThread::(m|u)?sleep|QDateTime::current|QElapsedTimer' -- src \
        ':!src/core/platform/clock.cpp' ':!src/core/platform/crash_report.cpp'
}
eslint_check() {
    local eslint=tests/pages/node_modules/.bin/eslint
    if [ ! -x "$eslint" ]; then
        echo "lint: $eslint missing: (cd tests/pages && npm ci)" >&2
        return 1
    fi
    "$eslint" -c tests/pages/eslint.config.mjs UI/js tests/pages benchmarks scripts
}

check clang-format format_check
check shellcheck shell_check
check pyflakes python_check
check eslint eslint_check
check includes include_check
check clock clock_check
echo "lint: $passed passed, $failed failed"
((failed == 0))
