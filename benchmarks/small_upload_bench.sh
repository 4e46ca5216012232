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
command -v curl > /dev/null || apt-get install -y curl > /dev/null
work=/tmp/zym-small-upload-bench
sink_pid=
cleanup() { [ -n "$sink_pid" ] && kill "$sink_pid" 2>/dev/null; }
trap cleanup EXIT

mkdir -p "$work/files"
if [ "$(ls "$work/files" | wc -l)" != "$count" ]; then
    rm -rf "$work/files" && mkdir -p "$work/files"
    for i in $(seq 1 "$count"); do head -c 65536 /dev/urandom > "$work/files/s$i.bin"; done
fi
cat "$work"/files/* > /dev/null # everything in the page cache
"$build/benchmarks/upload_sink" > "$work/port" &
sink_pid=$!
while ! grep -q port "$work/port" 2>/dev/null; do sleep 0.1; done
port=$(awk '{print $2}' "$work/port")
sink_cpu() { awk '{printf "%.2f", ($14 + $15) / 100}' "/proc/$sink_pid/stat"; }

curl_round() {
    local i args n
    for i in 0 1 2 3 4; do
        args=()
        n=0
        for f in "$work"/files/*; do
            [ $((n % 5)) -eq "$i" ] && args+=(-T "$f" "http://127.0.0.1:$port/small/${f##*/}")
            n=$((n + 1))
        done
        curl -s -o /dev/null -H "Expect:" "${args[@]}" &
    done
    wait
}
export -f curl_round
export work port

for r in $(seq "$rounds"); do
    echo "round $r: $count files of 64 KiB; $(nproc) cores; load $(cut -d' ' -f1-3 /proc/loadavg)"
    before=$(sink_cpu)
    "$build/benchmarks/small_upload_bench" "$work/files" "$port" 5
    echo "  sink cpu $(echo "$(sink_cpu) - $before" | bc) s"
    before=$(sink_cpu)
    /usr/bin/time -f "  curl -T x5: wall %e s, cpu %U+%S s" bash -c curl_round
    echo "  sink cpu $(echo "$(sink_cpu) - $before" | bc) s; load $(cut -d' ' -f1-3 /proc/loadavg)"
done
