#!/bin/bash
# Multipart upload through the upload task vs five parallel `curl -T` of the same 5 MiB parts,
# both to benchmarks/upload_sink on loopback, plus md5sum over the same file for the cost of
# the checksum alone. Figures: wall seconds, client CPU seconds (user + system), sink CPU.
#   benchmarks/upload_bench.sh [build folder] [MiB] [rounds]
set -euo pipefail
build=$(realpath "${1:-build}")
size=${2:-1024}
rounds=${3:-3}
BENCH_WORK=$(mktemp -d /tmp/zym-upload-bench.XXXXXX)
export BENCH_WORK
work=$BENCH_WORK
# shellcheck source=/dev/null
. "$(dirname "$0")/bench_lib.sh"
bench_script_cleanup() { rm -rf "$BENCH_WORK"; }
bench_need curl:curl bc:bc

bench_random_file "$work/src.bin" "$size"
(cd "$work" && split -b 5242880 -d -a 4 src.bin part.)
bench_start_sink "$build"
cat "$work/src.bin" "$work"/part.* > /dev/null # everything in the page cache
n=0
for p in "$work"/part.*; do
    n=$((n + 1))
    echo "$p http://127.0.0.1:$SINK_PORT/big.bin?partNumber=$n&uploadId=sink-upload"
done > "$work/parts.list"
bench_curl_loop_configs "$work/parts.list"

echo "file: $size MiB, $n parts; $(nproc) cores; load: $(bench_load)"
/usr/bin/time -f "md5sum: wall %e s, cpu %U+%S s" md5sum "$work/src.bin" > /dev/null
for _ in $(seq "$rounds"); do
    bench_round_against_curl "curl x5: wall %e s, cpu %U+%S s" \
        "$build/benchmarks/upload_bench" "$work/src.bin" "$SINK_PORT" 5
done
