#!/bin/bash
# The shot service under load: wrk posts varied shots at 1, 16 and 64
# connections, to a database file and to an in-memory database, in one run,
# with the disk's flush rate measured beside it. Prints a Markdown table of
# stored shots per second, p50 and p99 latency and the mean commit batch
# (from /metrics).
#
#   bench/service/run-service-bench.sh [seconds per run, default 10]
#
# Needs the linux preset built (build/linux/bin/shot-service) and wrk.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-10}
service=build/linux/bin/shot-service
[ -x "$service" ] || { echo "build the linux preset first ($service)"; exit 1; }
command -v wrk >/dev/null || { echo "wrk is missing (apt-get install wrk)"; exit 1; }

work=$(mktemp -d "${TMPDIR:-/var/tmp}/hlx-service-bench-XXXXXX")
source bench/service/service-bench-lib.sh
cleanup() {
    stop_services
    rm -rf "$work"
}
trap cleanup EXIT

# fsyncs per second of a small file in the folder that holds the database:
# what one commit per shot would be bounded by.
flush_rate() {
    python3 - "$work" <<'PY'
import os, sys, time
path = os.path.join(sys.argv[1], "flush-probe")
fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o600)
count, start = 0, time.monotonic()
while time.monotonic() - start < 3:
    os.pwrite(fd, b"x" * 4096, 0)
    os.fsync(fd)
    count += 1
print(f"{count / (time.monotonic() - start):.0f}")
os.close(fd)
os.unlink(path)
PY
}

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo "disk flush rate (fsync of 4 KiB in $work): $(flush_rate) per second"
echo
echo "| database | connections | stored shots/s | p50 ms | p99 ms | mean batch |"
echo "|---|---|---|---|---|---|"
for database in "sqlite:$work/shots.db" "sqlite::memory:"; do
    rm -f "$work"/shots.db*
    label="SQLite file"
    [ "$database" = "sqlite::memory:" ] && label="SQLite in memory"
    start_service 127.0.0.1 "$database"
    target=127.0.0.1:$started_port
    for connections in 1 16 64; do
        threads=$((connections < 2 ? 1 : 2))
        commits0=$(metric_of "$target" shot_service_commits_total)
        batched0=$(metric_of "$target" shot_service_batched_shots_total)
        line=$(wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency \
            -s bench/service/shot_post.lua "http://$target/api/shot/sdkshot" |
            grep '^wrk-result')
        commits=$(( $(metric_of "$target" shot_service_commits_total) - commits0 ))
        batched=$(( $(metric_of "$target" shot_service_batched_shots_total) - batched0 ))
        eval "$(sed 's/^wrk-result //' <<<"$line")"
        rate=$(awk -v r="$requests" -v n="$non2xx" -v s="$wrk_seconds" 'BEGIN {printf "%.0f", (r - n) / s}')
        batch=$(awk -v b="$batched" -v c="$commits" 'BEGIN {printf "%.2f", c ? b / c : 0}')
        echo "| $label | $connections | $rate | $p50_ms | $p99_ms | $batch |"
    done
    stop_services
done
