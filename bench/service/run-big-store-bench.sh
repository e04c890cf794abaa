#!/bin/bash
# The service over a big store, as a range's page uses it: each read the page
# makes alone (p50/p99 at one connection), /api/bays over the whole year, the
# whole year's CSV (its time and the service's peak RSS while it streams),
# posts at 16 connections without and with 8 page pollers, and the store's
# bytes per shot (SQLite: the file; PostgreSQL: its tables, with indexes).
# Prints Markdown tables.
#
#   bench/service/run-big-store-bench.sh DATABASE [seconds per run, default 10]
#
# DATABASE is a store seed-store filled (sqlite:PATH or a postgresql:// URL);
# the posts add to it. HLX_BENCH_CSV=0 leaves out the CSV, minutes long. Needs the linux preset built and wrk (and psql for
# PostgreSQL).
set -euo pipefail
cd "$(dirname "$0")/../.."
database=$1
seconds=${2:-10}
service=build/linux/bin/shot-service
[ -x "$service" ] || { echo "build the linux preset first ($service)"; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/hlx-big-bench-XXXXXX")
source bench/service/service-bench-lib.sh
poller=""
cleanup() {
    [ -n "$poller" ] && kill "$poller" 2>/dev/null && wait "$poller" 2>/dev/null
    stop_services
    rm -rf "$work"
}
trap cleanup EXIT

start_service 127.0.0.1 "$database"
target=127.0.0.1:$started_port
service_pid=${pids[-1]}

# wrk's result line for one URL at `connections`, as shell assignments; a
# pause (ms) between an answer and the next request, or 0 for none.
measure() {  # connections script url pause
    WRK_PAUSE_MS=${4#0} wrk -t1 -c"$1" -d"${seconds}s" --latency -s "bench/service/$2" "$3" |
        grep '^wrk-result' | sed 's/^wrk-result //'
}

json_of() {  # path-and-query: the answer's body
    python3 -c 'import sys, urllib.request
print(urllib.request.urlopen(sys.argv[1], timeout=600).read().decode())' "http://$target$1"
}

now_ms=$(($(date +%s) * 1000))
midnight=$((now_ms - now_ms % 86400000))
year=$((now_ms - 365 * 86400000))
bay="Bay%2001"
first=$(json_of "/api/sessions?bay=$bay&limit=1" | python3 -c 'import datetime, json, sys
s = json.load(sys.stdin)["sessions"][0]
print(int(datetime.datetime.fromisoformat(s["first"]).timestamp() * 1000))')

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "store: $(json_of "/api/bays?since=0" | python3 -c 'import json, sys
b = json.load(sys.stdin)["bays"]
print(sum(x["shots"] + x["putts"] for x in b), "shots and putts (repeats aside),", len(b), "bays")')"
echo
# Each read twice: back to back, as fast as it answers (the client, the
# front and the read thread then share the cores, and the p99 shows the
# scheduler as much as the read), and paced 20 a second, as pages poll.
# /healthz, which reads nothing, is the baseline: what the machine's
# scheduling alone gives a request in the same run.
echo "| read (alone, 1 connection) | back to back p50 ms | p99 ms | 20 a second p50 ms | p99 ms |"
echo "|---|---|---|---|---|"
reads=(
    "baseline: /healthz (reads nothing)|/healthz"
    "overview: bays since midnight|/api/bays?since=$midnight"
    "overview: refusals|/api/rejections?limit=20"
    "bay: newest session|/api/sessions?bay=$bay&limit=1"
    "bay: sessions list|/api/sessions?bay=$bay&limit=50"
    "bay: latest session's figures|/api/bays?bay=$bay&since=$first"
    "bay: latest session's shots|/api/shots?bay=$bay&since=$first&repeats=1&limit=1000"
    "/api/bays over the year|/api/bays?since=$year"
)
for read in "${reads[@]}"; do
    # A first pass brings the pages the read needs into the cache: the
    # figures are of a running service, not of its first read after start.
    wrk -t1 -c1 -d2s "http://$target${read#*|}" >/dev/null
    eval "$(measure 1 wrk_result.lua "http://$target${read#*|}" 0)"
    line="| ${read%%|*} | $p50_ms | $p99_ms"
    eval "$(measure 1 wrk_result.lua "http://$target${read#*|}" 50)"
    echo "$line | $p50_ms | $p99_ms |"
done

if [ "${HLX_BENCH_CSV:-1}" != 0 ]; then
    echo
    echo 5 >"/proc/$service_pid/clear_refs"  # the peak RSS from here on
    rss_before=$(awk '/^VmRSS/ {print $2}' "/proc/$service_pid/status")
    csv_start=$(date +%s.%N)
    csv_bytes=$(curl -s "http://$target/api/shots.csv?since=$year&repeats=1" | wc -c)
    csv_seconds=$(echo "$(date +%s.%N) - $csv_start" | bc)
    peak=$(awk '/^VmHWM/ {print $2}' "/proc/$service_pid/status")
    echo "| the year's CSV: bytes | seconds | service RSS before (KiB) | peak RSS while streaming (KiB) |"
    echo "|---|---|---|---|"
    echo "| $csv_bytes | $csv_seconds | $rss_before | $peak |"
fi

echo
echo "| posts, 16 connections | stored shots/s | p50 ms | p99 ms | answers of 400 or above |"
echo "|---|---|---|---|---|"
post() {  # label serials
    # Each phase posts its own devices' shots: the second would otherwise
    # re-post the first's within the repeat window, and a repeat costs less.
    local stored_before
    stored_before=$(metric_of "$target" shot_service_shots_stored_total)
    eval "$(HLX_BENCH_SERIAL=$2 wrk -t2 -c16 -d"${seconds}s" --latency -s bench/service/shot_post.lua \
        "http://$target/api/shot/sdkshot" | grep '^wrk-result' | sed 's/^wrk-result //')"
    local rate
    rate=$(awk -v a="$stored_before" -v b="$(metric_of "$target" shot_service_shots_stored_total)" \
        -v s="$wrk_seconds" 'BEGIN {printf "%.0f", (b - a) / s}')
    echo "| $1 | $rate | $p50_ms | $p99_ms | $non2xx |"
}
post "no readers" BENCH
python3 bench/service/page_poller.py "http://$target" 8 &
poller=$!
sleep 3
post "8 page pollers, once a second each" BENCH-POLLED
kill "$poller"
wait "$poller" 2>/dev/null || true
poller=""

if [[ "$database" == sqlite:* ]]; then
    stop_services
    path=${database#sqlite:}
    shots=$(sqlite3 -readonly "$path" "SELECT count(*) FROM shots")
    bytes=$(stat -c %s "$path")
    echo
    echo "store file: $bytes bytes for $shots rows: $((bytes / shots)) bytes a shot"
else
    stop_services
    # Every table of the store's schema (partitions included) with its
    # indexes and TOAST: shots, the day sums, refusals and the small ones;
    # not the server's WAL nor its catalogue.
    psql -qAt "$database" -c "SELECT 'store tables: ' || sum(pg_total_relation_size(c.oid)) || ' bytes for ' ||
        (SELECT count(*) FROM shots) || ' rows: ' || sum(pg_total_relation_size(c.oid))::bigint / (SELECT count(*) FROM shots) ||
        ' bytes a shot (the shots table and its indexes alone: ' ||
        (sum(pg_total_relation_size(c.oid)) FILTER (WHERE c.relname LIKE 'shots%'))::bigint / (SELECT count(*) FROM shots) || ')'
        FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace
        WHERE n.nspname = current_schema() AND c.relkind = 'r'"
fi
