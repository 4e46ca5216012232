#!/bin/bash
# The set-up the benchmark scripts share: the tools they compare against, random test files,
# nginx on loopback, the upload sink, five `curl -T` loops, and the timing helpers. Sourced by
# the scripts (BENCH_WORK names their work folder), never run by itself.

# Installs (from Debian's packages) each missing "command:package" pair.
bench_need() {
    local missing=() tool
    for tool in "$@"; do
        command -v "${tool%%:*}" > /dev/null || missing+=("${tool#*:}")
    done
    [ -x /usr/bin/time ] || missing+=(time)
    if [ ${#missing[@]} -gt 0 ]; then
        apt-get install -y "${missing[@]}" > /dev/null
    fi
}

# At exit: the servers started here stop, then the script's own bench_script_cleanup runs
# when it has one.
bench_cleanup() {
    if [ -f "$BENCH_WORK/nginx/nginx.pid" ]; then kill "$(cat "$BENCH_WORK/nginx/nginx.pid")" 2>/dev/null || true; fi
    if [ -n "${SINK_PID:-}" ]; then kill "$SINK_PID" 2>/dev/null || true; fi
    if [ -n "${SOURCE_PID:-}" ]; then kill "$SOURCE_PID" 2>/dev/null || true; fi
    if declare -F bench_script_cleanup > /dev/null; then bench_script_cleanup; fi
}
trap bench_cleanup EXIT

# A file of MIB random mebibytes, made again only when its size is wrong.
bench_random_file() {
    local path=$1 mib=$2
    if [ ! -f "$path" ] || [ "$(stat -c %s "$path")" != $((mib * 1048576)) ]; then
        head -c $((mib * 1048576)) /dev/urandom > "$path"
    fi
}

# COUNT random files of 64 KiB, s1.bin ... sCOUNT.bin, in FOLDER (kept when the count is right).
bench_small_files() {
    local folder=$1 count=$2 i
    mkdir -p "$folder"
    if [ "$(find "$folder" -mindepth 1 -maxdepth 1 | wc -l)" != "$count" ]; then
        rm -rf "$folder" && mkdir -p "$folder"
        for i in $(seq 1 "$count"); do head -c 65536 /dev/urandom > "$folder/s$i.bin"; done
    fi
}

# nginx serving ROOT on 127.0.0.1:PORT, its files under $BENCH_WORK/nginx; further lines for the
# server block (a location) may follow. Stopped at exit.
bench_start_nginx() {
    local port=$1 root=$2 extra=${3:-}
    mkdir -p "$BENCH_WORK/nginx"
    cat > "$BENCH_WORK/nginx/nginx.conf" <<CONF
worker_processes 1;
pid $BENCH_WORK/nginx/nginx.pid;
error_log $BENCH_WORK/nginx/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 100000;
    client_body_temp_path $BENCH_WORK/nginx/body;
    proxy_temp_path $BENCH_WORK/nginx/proxy;
    fastcgi_temp_path $BENCH_WORK/nginx/fastcgi;
    uwsgi_temp_path $BENCH_WORK/nginx/uwsgi;
    scgi_temp_path $BENCH_WORK/nginx/scgi;
    server {
        listen 127.0.0.1:$port default_server;
        root $root;
        $extra
    }
}
CONF
    nginx -c "$BENCH_WORK/nginx/nginx.conf" -g 'daemon on;'
}

# benchmarks/file_source of the build folder BUILD serving ROOT on 127.0.0.1:PORT, each file's
# MD5 (from LIST, "<path> <md5>" lines) as its ETag, so a download's check runs against it as
# against the service. Stopped at exit.
bench_start_file_source() {
    local build=$1 root=$2 list=$3 port=$4
    "$build/benchmarks/file_source" "$root" "$list" "$port" > "$BENCH_WORK/source.port" &
    SOURCE_PID=$!
    while ! grep -q port "$BENCH_WORK/source.port" 2>/dev/null; do sleep 0.1; done
}

# benchmarks/upload_sink of the build folder BUILD on a free port: sets SINK_PID and SINK_PORT.
bench_start_sink() {
    "$1/benchmarks/upload_sink" > "$BENCH_WORK/sink.port" &
    SINK_PID=$!
    while ! grep -q port "$BENCH_WORK/sink.port" 2>/dev/null; do sleep 0.1; done
    export SINK_PORT
    SINK_PORT=$(awk '{print $2}' "$BENCH_WORK/sink.port")
}
# CPU seconds the sink has used so far.
bench_sink_cpu() { awk '{printf "%.2f", ($14 + $15) / 100}' "/proc/$SINK_PID/stat"; }

# Five curl configuration files from LIST ("path url" lines): loop I sends every fifth file, all
# over one kept-alive connection, as `curl -T f1 URL1 -T f2 URL2 ...` does. Written before the
# clock starts, so the loops' time is curl's alone.
bench_curl_loop_configs() {
    local list=$1 i
    for i in 0 1 2 3 4; do
        awk -v i="$i" '(NR - 1) % 5 == i {printf "upload-file = \"%s\"\nurl = \"%s\"\noutput = \"/dev/null\"\n", $1, $2}' \
            "$list" > "$BENCH_WORK/curl-loop$i.cfg"
    done
}
# The five loops at once, GNU time's figures on standard error in FORMAT.
bench_curl_loops() {
    local script="for i in 0 1 2 3 4; do curl -s -H Expect: -K $BENCH_WORK/curl-loop\$i.cfg > /dev/null & done; wait"
    /usr/bin/time -f "$1" bash -c "$script"
}

# One round against the sink: COMMAND (the engine's side), then the five curl loops (their line in
# GNU time's FORMAT), each followed by the sink's CPU for it.
bench_round_against_curl() { # <format> <command...>
    local format=$1 before
    shift
    before=$(bench_sink_cpu)
    "$@"
    echo "  sink cpu $(echo "$(bench_sink_cpu) - $before" | bc) s"
    before=$(bench_sink_cpu)
    bench_curl_loops "$format"
    echo "  sink cpu $(echo "$(bench_sink_cpu) - $before" | bc) s"
}

bench_now() { date +%s.%N; }
bench_load() { cut -d' ' -f1-3 /proc/loadavg; }
# Wall seconds of a command.
bench_timed() {
    local s e
    s=$(bench_now)
    "$@" > /dev/null 2>&1
    e=$(bench_now)
    echo "$e - $s" | bc
}
# "wall user+system peak-KiB" of a command (GNU time); its output goes to $BENCH_WORK/run.out.
bench_measured() {
    /usr/bin/time -f '%e %U %S %M' -o "$BENCH_WORK/time.out" "$@" > "$BENCH_WORK/run.out" 2>&1
    awk '{printf "%s %.2f %s", $1, $2 + $3, $4}' "$BENCH_WORK/time.out"
}
bench_ratio() { echo "scale=2; $1 / $2" | bc; }
bench_smaller() { echo "if ($1 < $2) $1 else $2" | bc; }
bench_larger() { echo "if ($1 > $2) $1 else $2" | bc; }
