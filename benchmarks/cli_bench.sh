#!/bin/bash
# The zym command line against the tools a user would pick, in the same run. Not a test.
#   1. `zym cp` of one large object (1 GiB) from nginx on loopback, against aria2c -x5 and curl
#      (nginx ignores the signature and serves the file; its ETag is no MD5, so no check runs);
#   2. `zym cp -r` of 10,000 small files (64 KiB) from nginx, against aria2c -j5 (nginx answers
#      the listing with a prepared document of the 10,000 keys);
#   3. a `zym sync` of 100,000 files that finds nothing to do (local walk + listing of the local
#      ZYM service + compare, MD5 of each file against its ETag), time and peak memory: once with
#      no checksum kept and once with every checksum in the cache, beside md5sum of the same files.
#
# Needs: nginx, aria2 (apt-get install nginx-light aria2), a built zym (cmake --build build
# --target zym), python3 with moto for the local service. ONLY_SYNC=1 runs the sync alone.
#
#   benchmarks/cli_bench.sh [build folder] [work folder]
set -euo pipefail
BUILD=$(realpath "${1:-build}")
WORK=${2:-/tmp/zym-cli-bench}
ZYM="$BUILD/bin/zym"
SRC=$(realpath "$(dirname "$0")/..")
PORT=${PORT:-18441}
BIG_MIB=${BIG_MIB:-1024}
SMALL_COUNT=${SMALL_COUNT:-10000}
SYNC_COUNT=${SYNC_COUNT:-100000}

mkdir -p "$WORK/www/b/small" "$WORK/nginx" "$WORK/home"
cd "$WORK"
if [ ! -f www/b/big.bin ] || [ "$(stat -c %s www/b/big.bin)" != $((BIG_MIB * 1048576)) ]; then
    head -c $((BIG_MIB * 1048576)) /dev/urandom > www/b/big.bin
fi
if [ "$(find www/b/small -mindepth 1 -maxdepth 1 | wc -l)" != "$SMALL_COUNT" ]; then
    rm -rf www/b/small && mkdir www/b/small
    for i in $(seq 1 "$SMALL_COUNT"); do head -c 65536 /dev/urandom > "www/b/small/s$i.bin"; done
fi
# The listing of small/ in one page, in key order, as the service would send it.
python3 - "$WORK/www/b" "$SMALL_COUNT" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
keys = sorted("small/s%d.bin" % i for i in range(1, count + 1))
with open(os.path.join(root, "listing.xml"), "w") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<ListBucketResult><Name>b</Name><Prefix>small/</Prefix>'
            '<Marker/><MaxKeys>1000</MaxKeys><IsTruncated>false</IsTruncated>')
    for k in keys:
        f.write('<Contents><Key>%s</Key><LastModified>2026-01-01T00:00:00.000Z</LastModified>'
                '<ETag>"x"</ETag><Type>Normal</Type><Size>65536</Size></Contents>' % k)
    f.write('</ListBucketResult>')
PY
cat > nginx/nginx.conf <<CONF
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 100000;
    client_body_temp_path $WORK/nginx/body;
    proxy_temp_path $WORK/nginx/proxy;
    fastcgi_temp_path $WORK/nginx/fastcgi;
    uwsgi_temp_path $WORK/nginx/uwsgi;
    scgi_temp_path $WORK/nginx/scgi;
    server {
        listen 127.0.0.1:$PORT default_server;
        root $WORK/www/b;
        location = / { default_type application/xml; try_files /listing.xml =404; }
    }
}
CONF
nginx -c "$WORK/nginx/nginx.conf" -g 'daemon on;'
SERVICE_PID=
cleanup() {
    kill "$(cat "$WORK/nginx/nginx.pid")" 2>/dev/null || true
    if [ -n "$SERVICE_PID" ]; then kill "$SERVICE_PID" 2>/dev/null || true; fi
}
trap cleanup EXIT

URL=http://127.0.0.1:$PORT
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
export ZYM_ACCESS_KEY_ID=bench ZYM_SECRET_ACCESS_KEY=bench ZYM_LOCATION=bench ZYM_ENDPOINT=localhost:$PORT

now() { date +%s.%N; }
timed() { local s e; s=$(now); "$@" > /dev/null 2>&1; e=$(now); echo "$e - $s" | bc; }
clean() { rm -rf "$WORK/out" "$WORK/home/.local" && mkdir -p "$WORK/out" && sync; }

for i in $(seq 1 "$SMALL_COUNT"); do echo "$URL/small/s$i.bin"; done > small.urls

if [ -z "${ONLY_SYNC:-}" ]; then

clean; t_aria=$(timed aria2c -x5 -s5 -k20M --file-allocation=falloc -d "$WORK/out" -o big.bin "$URL/big.bin")
clean; t_curl=$(timed curl -s -o "$WORK/out/big.bin" "$URL/big.bin")
clean; t_zym=$(timed "$ZYM" cp zym://b/big.bin "$WORK/out/big.bin")
cmp -s "$WORK/out/big.bin" www/b/big.bin || echo "zym cp wrote wrong bytes"
clean; t_aria_small=$(timed aria2c -j5 -x1 -d "$WORK/out" -i small.urls)
clean; t_zym_small=$(timed "$ZYM" cp -r --transfers 5 --connections 1 zym://b/small/ "$WORK/out")
n_ok=$(find "$WORK/out" -mindepth 1 -maxdepth 1 -name 's*' | wc -l)
echo "cp: 1 object of $BIG_MIB MiB: aria2c -x5 $t_aria s, curl $t_curl s, zym cp $t_zym s;" \
     "$SMALL_COUNT x 64 KiB: aria2c -j5 $t_aria_small s, zym cp -r $t_zym_small s ($n_ok files)"
best=$(echo "if ($t_aria < $t_curl) $t_aria else $t_curl" | bc)
echo "  ratios: zym cp vs best tool $(echo "scale=2; $t_zym / $best" | bc);" \
     "zym cp -r vs aria2c -j5 $(echo "scale=2; $t_zym_small / $t_aria_small" | bc)"
fi

# 3. A no-change sync of SYNC_COUNT files against the local service.
"$SRC/tools/zym-local-service/zym-local-service" --port 0 > service.out 2> service.err &
SERVICE_PID=$!
for _ in $(seq 1 100); do grep -q ready service.out 2>/dev/null && break; sleep 0.2; done
ENDPOINT=$(sed -n 's|ready http://||p' service.out)
export ZYM_ACCESS_KEY_ID=demo-key-id ZYM_SECRET_ACCESS_KEY=demo-key-secret ZYM_LOCATION=l1 ZYM_ENDPOINT=$ENDPOINT
"$ZYM" mb zym://syncbench > /dev/null
if [ "$(find tree -type f 2>/dev/null | wc -l)" != "$SYNC_COUNT" ]; then
    rm -rf tree
    python3 - "$WORK/tree" "$SYNC_COUNT" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(count):
    folder = os.path.join(root, "d%02d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%06d" % i), "wb") as f:
        f.write(b"zym")
PY
fi
# The same keys and bytes on the service, seeded in one request per folder.
python3 - "$WORK/tree" "$ENDPOINT" <<'PY'
import json, os, sys, urllib.request
root, endpoint = sys.argv[1], sys.argv[2]
port = endpoint.rsplit(":", 1)[1]
for folder in sorted(os.listdir(root)):
    keys = ["t/%s/%s" % (folder, n) for n in sorted(os.listdir(os.path.join(root, folder)))]
    req = urllib.request.Request("http://127.0.0.1:%s/_control/seed" % port,
                                 data=json.dumps({"bucket": "syncbench", "keys": keys, "body": "zym"}).encode(),
                                 headers={"Host": endpoint, "Content-Type": "application/json"})
    urllib.request.urlopen(req).read()
PY
# The first run reads every file (no checksum kept yet); the second finds them all in the checksum
# cache and reads none. md5sum over the same files, in the same minute, is what the cache saves.
rm -f "$XDG_DATA_HOME/ZYMClient/cli/md5cache.db"*
t_sync_cold=0 t_sync_warm=0
for run in cold warm; do
    s=$(now)
    /usr/bin/time -f "%M %U %S" -o "sync.$run.rss" "$ZYM" sync --json "$WORK/tree" zym://syncbench/t > "sync.$run.out"
    e=$(now)
    t=$(echo "$e - $s" | bc)
    read -r rss user system < "sync.$run.rss"
    echo "sync ($run checksum cache): $SYNC_COUNT files, nothing to do: $t s wall, $user+$system CPU-s," \
         "peak memory $rss KiB; $(tail -1 "sync.$run.out")"
    if [ "$run" = cold ]; then t_sync_cold=$t; else t_sync_warm=$t; fi
done
s=$(now)
find "$WORK/tree" -type f -print0 | xargs -0 md5sum > /dev/null
e=$(now)
t_md5sum=$(echo "$e - $s" | bc)
echo "  md5sum of the $SYNC_COUNT files: $t_md5sum s; ratios: warm/cold $(echo "scale=2; $t_sync_warm / $t_sync_cold" | bc)," \
     "warm/md5sum $(echo "scale=2; $t_sync_warm / $t_md5sum" | bc); load $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%FT%TZ)"
