#!/bin/bash
# Download throughput of the engine (through zym_transfer_driver) against aria2c, curl and md5sum,
# all reading the same files from one server on loopback in the same run. Not a test.
#
# The server is benchmarks/file_source (sendfile, as nginx sends files), because it answers each
# file's MD5 as its ETag, as the service does: the engine then checks what it downloads.
# Needs: a built zym_transfer_driver and file_source (cmake --build build --target
# zym_transfer_driver file_source); aria2c, curl, md5sum and bc are installed from Debian's
# packages when missing.
#
#   benchmarks/download_bench.sh [build folder] [work folder]
#   BIG_MIBS="1024 4096" RUNS=2 SMALL_COUNT=10000 LIMIT_KIB=20480 benchmarks/download_bench.sh
#
# Per run and size: aria2c -x5, curl, md5sum of the finished file, the engine with 5 connections
# with and without the check (wall, CPU and peak memory of the process) and with one connection;
# then the small files against aria2c -j5; once at the end the bandwidth limit (LIMIT_KIB, 0 to
# skip) over the first size and a limit lifted 2 s into a download. The bench_load average is printed
# with each run. Writes its figures to standard output (the lines to copy into results.md).
set -euo pipefail
BUILD=$(realpath "${1:-build}")
WORK=${2:-/tmp/zym-download-bench}
DRIVER=$(realpath "$BUILD/benchmarks/zym_transfer_driver")
PORT=${PORT:-18431}
BIG_MIBS=${BIG_MIBS:-${BIG_MIB:-1024}}
SMALL_COUNT=${SMALL_COUNT:-2000}
RUNS=${RUNS:-2}
LIMIT_KIB=${LIMIT_KIB:-0}

export BENCH_WORK=$WORK
# shellcheck source=/dev/null
. "$(dirname "$0")/bench_lib.sh"
bench_need aria2c:aria2 curl:curl md5sum:coreutils bc:bc

mkdir -p "$WORK/www" "$WORK/out"
cd "$WORK"
for mib in $BIG_MIBS; do bench_random_file "www/big$mib.bin" "$mib"; done
bench_small_files www/small "$SMALL_COUNT"

URL=http://127.0.0.1:$PORT
HOST=localhost:$PORT # the engine asks for bucket.host: bench.localhost resolves to loopback

clean() { rm -rf "$WORK/out" "$WORK"/*.db* && mkdir -p "$WORK/out" && sync; }

# Each file's MD5: the ETag the source answers and the engine's list carries, as the service's.
: > etags.list
for mib in $BIG_MIBS; do
    etag=$(md5sum "www/big$mib.bin" | cut -d' ' -f1)
    printf 'bench\tbig%s.bin\t%s/out/big.bin\t%s\t%s\t%s\n' "$mib" "$WORK" "$(stat -c %s "www/big$mib.bin")" \
        "$etag" "$HOST" > "big$mib.list"
    echo "/big$mib.bin $etag" >> etags.list
done
: > small.list; : > small.urls
(cd www/small && md5sum -- s*.bin) | while read -r etag name; do
    i=${name#s}; i=${i%.bin}
    printf 'bench\tsmall/s%d.bin\t%s/out/s%d.bin\t65536\t%s\t%s\n' "$i" "$WORK" "$i" "$etag" "$HOST" >> small.list
    echo "/small/$name $etag" >> etags.list
    echo "$URL/small/$name" >> small.urls
done
bench_start_file_source "$BUILD" "$WORK/www" "$WORK/etags.list" "$PORT"

for run in $(seq 1 "$RUNS"); do
    for mib in $BIG_MIBS; do
        load_start=$(bench_load)
        clean; t_aria=$(bench_timed aria2c -x5 -s5 -k20M --file-allocation=falloc -d "$WORK/out" -o big.bin "$URL/big$mib.bin")
        clean; t_curl=$(bench_timed curl -s -o "$WORK/out/big.bin" "$URL/big$mib.bin")
        m_md5=$(bench_measured md5sum "$WORK/out/big.bin")
        clean; m_e0=$(bench_measured "$DRIVER" --db "$WORK/e.db" --list "big$mib.list" --peers 5 --tasks 5 --verify 0)
        cmp -s "$WORK/out/big.bin" "www/big$mib.bin" || echo "engine (verify 0) wrote wrong bytes"
        clean; m_e1=$(bench_measured "$DRIVER" --db "$WORK/e.db" --list "big$mib.list" --peers 5 --tasks 5 --verify 1)
        cmp -s "$WORK/out/big.bin" "www/big$mib.bin" || echo "engine (verify 1) wrote wrong bytes"
        clean; t_e1c=$(bench_timed "$DRIVER" --db "$WORK/e.db" --list "big$mib.list" --peers 1 --tasks 1 --verify 0)
        t_md5=${m_md5%% *}; t_e0=${m_e0%% *}; t_e1=${m_e1%% *}
        echo "run $run, $mib MiB (load $load_start -> $(bench_load)): aria2c -x5 $t_aria s, curl $t_curl s," \
             "md5sum $m_md5 (wall s, CPU s, peak KiB); engine 5 conn verify 0 $m_e0, verify 1 $m_e1;" \
             "engine 1 conn $t_e1c s"
        best=$(bench_smaller "$t_aria" "$t_curl")
        echo "  ratios: verify 0 / best tool $(bench_ratio "$t_e0" "$best");" \
             "verify 1 / max(best tool, md5sum) $(bench_ratio "$t_e1" "$(bench_larger "$best" "$t_md5")") (goal <= 1.05);" \
             "1 conn throughput / curl's $(bench_ratio "$t_curl" "$t_e1c")"
    done
    load_start=$(bench_load)
    clean; t_aria_small=$(bench_timed aria2c -j5 -x1 -d "$WORK/out" -i small.urls)
    clean; m_e_small=$(bench_measured "$DRIVER" --db "$WORK/e.db" --list small.list --peers 1 --tasks 5 --verify 1)
    n_ok=$(find "$WORK/out" -maxdepth 1 -name 's*' | wc -l)
    t_e_small=${m_e_small%% *}
    echo "run $run, $SMALL_COUNT x 64 KiB (load $load_start -> $(bench_load)): aria2c -j5 $t_aria_small s," \
         "engine 5 tasks x 1 conn $m_e_small ($n_ok files); files per second / aria2c's" \
         "$(bench_ratio "$t_aria_small" "$t_e_small") (goal >= 2)"
done

if [ "$LIMIT_KIB" -gt 0 ]; then
    mib=${BIG_MIBS%% *}
    load_start=$(bench_load)
    clean; m_lim=$(bench_measured "$DRIVER" --db "$WORK/e.db" --list "big$mib.list" --peers 5 --tasks 5 --verify 1 --limit "$LIMIT_KIB")
    cmp -s "$WORK/out/big.bin" "www/big$mib.bin" || echo "engine (limited) wrote wrong bytes"
    t_lim=${m_lim%% *}
    rate=$(echo "scale=2; $mib * 1024 / $t_lim" | bc)
    echo "limit $LIMIT_KIB KiB/s, $mib MiB (load $load_start -> $(bench_load)): $m_lim; average $rate KiB/s," \
         "$(bench_ratio "$rate" "$LIMIT_KIB") of the limit (goal 0.95-1.05)"
    clean; "$DRIVER" --db "$WORK/e.db" --list "big$mib.list" --peers 5 --tasks 5 --verify 0 --limit 10240 \
        --limit-after 2:0 | grep -E '^(limit changed|rate after|elapsed)' | tr '\n' ' '
    echo "(10 MiB/s, lifted after 2 s)"
fi
