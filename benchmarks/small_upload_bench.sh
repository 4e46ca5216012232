#!/bin/bash
# Small files: the upload engine (small_upload_bench: queue, scheduler, 5 upload tasks of one
# connection, one PUT per file with its ETag checked) against five `curl -T` loops, each sending
# a fifth of the files over one kept-alive connection, both to benchmarks/upload_sink on
# loopback. Figures: wall seconds, client CPU seconds, sink CPU seconds, files per second.
#   benchmarks/small_upload_bench.sh [build folder] [files] [rounds]
set -euo pipefail
build=$(realpath "${1:-build}")
count=${2:-10000}
rounds=${3:-1}
export BENCH_WORK=/tmp/zym-small-upload-bench
work=$BENCH_WORK
# shellcheck source=/dev/null
. "$(dirname "$0")/bench_lib.sh"
bench_need curl:curl bc:bc

bench_small_files "$work/files" "$count"
cat "$work"/files/* > /dev/null # everything in the page cache
bench_start_sink "$build"
for f in "$work"/files/*; do echo "$f http://127.0.0.1:$SINK_PORT/small/${f##*/}"; done > "$work/files.list"
bench_curl_loop_configs "$work/files.list"

for r in $(seq "$rounds"); do
    echo "round $r: $count files of 64 KiB; $(nproc) cores; load $(bench_load)"
    bench_round_against_curl "  curl -T x5: wall %e s, cpu %U+%S s" \
        "$build/benchmarks/small_upload_bench" "$work/files" "$SINK_PORT" 5
    echo "  load $(bench_load)"
done
