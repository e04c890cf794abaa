#!/bin/bash
# One database for several instances, under load, in one run: wrk posts
# varied shots at 64 connections to shot-service on an SQLite file, on
# PostgreSQL with one instance, and on PostgreSQL with two instances (32
# connections each, at once, with serials of their own). The PostgreSQL
# server is the run's own: initdb into a temporary folder, loopback only,
# fsync and synchronous_commit on, stopped at the end. Prints a Markdown
# table of stored shots per second, p99 latency, the mean commit batch and
# the CPU the server's processes used.
#
#   bench/service/run-shared-bench.sh [seconds per run, default 10]
#
# Needs the linux preset built (build/linux/bin/shot-service), wrk and
# PostgreSQL 15 (postgresql-15).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
service=build/linux/bin/shot-service
[ -x "$service" ] || { echo "build the linux preset first ($service)"; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/hlx-shared-bench-XXXXXX")
source bench/service/service-bench-lib.sh
source bench/service/private-pg-lib.sh
cleanup() {
    stop_services
    stop_private_pg
    rm -rf "$work"
}
trap cleanup EXIT

start_private_pg
"$pg_bin/psql" -q "$(database_url postgres)" -c "CREATE DATABASE bench1" -c "CREATE DATABASE bench2"

# Runs wrk against the given "address:port" targets at once, 64 connections
# split between them, and prints the table row.
run() {
    local label=$1
    shift
    local each=$((64 / $#)) i=0 target
    local commits0=0 batched0=0 commits=0 batched=0 cpu0 cpu1
    cpu0=$(pg_cpu)
    for target in "$@"; do
        commits0=$((commits0 + $(metric_of "$target" shot_service_commits_total)))
        batched0=$((batched0 + $(metric_of "$target" shot_service_batched_shots_total)))
    done
    local loads=()
    for target in "$@"; do
        (HLX_BENCH_SERIAL="BENCH$i" wrk -t2 -c"$each" -d"${seconds}s" --latency \
            -s bench/service/shot_post.lua "http://$target/api/shot/sdkshot" |
            grep '^wrk-result' >"$work/wrk-$i.txt") &
        loads+=($!)
        i=$((i + 1))
    done
    wait "${loads[@]}"
    cpu1=$(pg_cpu)
    for target in "$@"; do
        commits=$((commits + $(metric_of "$target" shot_service_commits_total)))
        batched=$((batched + $(metric_of "$target" shot_service_batched_shots_total)))
    done
    cat "$work"/wrk-*.txt | sed 's/^wrk-result //' | awk -v label="$label" \
        -v batched=$((batched - batched0)) -v commits=$((commits - commits0)) \
        -v cpu=$(awk -v a="$cpu0" -v b="$cpu1" 'BEGIN {print b - a}') '
        { for (i = 1; i <= NF; ++i) { split($i, kv, "="); v[kv[1]] = kv[2] }
          rate += (v["requests"] - v["non2xx"]) / v["wrk_seconds"]; seconds = v["wrk_seconds"]
          if (v["p99_ms"] > p99) p99 = v["p99_ms"] }
        END { printf "| %s | %.0f | %.2f | %.2f | %s |\n", label, rate, p99,
              commits ? batched / commits : 0, label ~ /SQLite/ ? "-" : sprintf("%.0f%%", 100 * cpu / seconds) }'
    rm -f "$work"/wrk-*.txt
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo
echo "| database | stored shots/s | p99 ms | mean batch | PostgreSQL CPU (of one core) |"
echo "|---|---|---|---|---|"
start_service 127.0.0.1 "sqlite:$work/shots.db"
run "SQLite file, 1 instance" "127.0.0.1:$started_port"
stop_services
start_service 127.0.0.1 "$(database_url bench1)"
run "PostgreSQL, 1 instance" "127.0.0.1:$started_port"
stop_services
start_service 127.0.0.1 "$(database_url bench2)"
first=$started_port
start_service 127.0.0.2 "$(database_url bench2)"
run "PostgreSQL, 2 instances" "127.0.0.1:$first" "127.0.0.2:$started_port"
stop_services
# What a stored shot costs on disk, its indexes included: for the capacity plan.
"$pg_bin/psql" -qAt "$(database_url bench2)" -c "VACUUM ANALYZE shots" -c \
    "SELECT 'PostgreSQL: ' || count(*) || ' shots, ' || pg_total_relation_size('shots') / count(*) || ' bytes a shot with its indexes (' || pg_relation_size('shots') / count(*) || ' the row)' FROM shots"
