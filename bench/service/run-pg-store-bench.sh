#!/bin/bash
# The store alone (store_bench, no HTTP), PostgreSQL against the SQLite file
# at 64 clients with flight figures, in alternating rounds so that each ratio
# compares two figures taken side by side on a shared machine. The
# PostgreSQL server is the run's own (see private-pg-lib.sh); its database
# keeps growing over the rounds, as a range's does. Prints a Markdown table:
# each writer's stored shots a second, mean batch and time a commit, and
# PostgreSQL's share of the SQLite rate, with the server's CPU a stored shot.
#
#   bench/service/run-pg-store-bench.sh [rounds, default 3] [server setting ...]
#
# With HLX_BASELINE_STORE_BENCH naming store_bench built from another commit
# (e.g. main's, copied aside), each round runs it too, on a database of its
# own (the two may want different schema versions), and the table gains its
# rate and this build's share of it.
#
# A server setting is NAME=VALUE (e.g. wal_buffers=16MB); fsync and
# synchronous_commit stay on. Needs the linux preset built.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-3}
shift || true
bench=build/linux/bin/store_bench
[ -x "$bench" ] || { echo "build the linux preset first ($bench)"; exit 1; }
baseline=${HLX_BASELINE_STORE_BENCH:-}
[ -z "$baseline" ] || [ -x "$baseline" ] || { echo "no store_bench at $baseline"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/hlx-pg-store-bench-XXXXXX")
source bench/service/private-pg-lib.sh
cleanup() {
    stop_private_pg
    rm -rf "$work"
}
trap cleanup EXIT

start_private_pg "$@"
"$pg_bin/psql" -q "$(database_url postgres)" -c "CREATE DATABASE bench" -c "CREATE DATABASE baseline"

# One benchmark's figures as "rate mean_batch ms_per_commit", read from
# store_bench's JSON.
figures() {  # filter [store_bench database]
    HLX_BENCH_DIR="$work" HLX_BENCH_PG_URL="$(database_url "${3:-bench}")" "${2:-$bench}" \
        --benchmark_filter="$1" --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
print("%.0f %.1f %.2f" % (b["items_per_second"], b["mean_batch"], b["ms_per_commit"]))'
}

# A first round into the empty table, not shown: until its statistics
# exist, the planner reads the small table whole, and each statement's plan
# stays so for the connection until autovacuum's ANALYZE a minute later.
figures 'BM_PgStoreInsert/clients:64/' >/dev/null
"$pg_bin/psql" -q "$(database_url bench)" -c "ANALYZE"
if [ -n "$baseline" ]; then
    figures 'BM_PgStoreInsert/clients:64/' "$baseline" baseline >/dev/null
    "$pg_bin/psql" -q "$(database_url baseline)" -c "ANALYZE"
fi

# The server's CPU a stored shot, in µs, over a PostgreSQL figure of 64
# clients of 200 shots each (store_bench's one iteration).
per_shot() {  # cpu_before cpu_after
    awk -v a="$1" -v b="$2" 'BEGIN {printf "%.0f", (b - a) / (64 * 200) * 1e6}'
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
[ $# -gt 0 ] && echo "server settings: $*"
echo
header="| round | SQLite file shots/s | batch | ms/commit | PostgreSQL shots/s | batch | ms/commit | server µs/shot | PostgreSQL ÷ SQLite |"
rule="|---|---|---|---|---|---|---|---|---|"
if [ -n "$baseline" ]; then
    header+=" baseline shots/s | server µs/shot | baseline ÷ SQLite | this ÷ baseline |"
    rule+="---|---|---|---|"
fi
echo "$header"
echo "$rule"
for round in $(seq "$rounds"); do
    read -r sqlite sqlite_batch sqlite_ms < <(figures 'BM_StoreInsert/clients:64/file:1/flight:1/')
    before=$(pg_cpu)
    read -r pg pg_batch pg_ms < <(figures 'BM_PgStoreInsert/clients:64/')
    row="| $round | $sqlite | $sqlite_batch | $sqlite_ms | $pg | $pg_batch | $pg_ms | $(per_shot "$before" "$(pg_cpu)") | $(awk -v p="$pg" -v s="$sqlite" 'BEGIN {printf "%.0f%%", 100 * p / s}') |"
    if [ -n "$baseline" ]; then
        before=$(pg_cpu)
        read -r base _ _ < <(figures 'BM_PgStoreInsert/clients:64/' "$baseline" baseline)
        row+=" $base | $(per_shot "$before" "$(pg_cpu)") | $(awk -v b="$base" -v s="$sqlite" 'BEGIN {printf "%.0f%%", 100 * b / s}') | $(awk -v p="$pg" -v b="$base" 'BEGIN {printf "%.2f", p / b}') |"
    fi
    echo "$row"
done
