# Sourced by the PostgreSQL benchmarks: a PostgreSQL 15 server of the run's
# own, initdb into "$work/pg", loopback only, with fsync and
# synchronous_commit on (every answer waits for its commit's flush, as the
# service promises). Needs $work (a folder the server's user can enter).
# The caller's cleanup calls stop_private_pg.

pg_bin=/usr/lib/postgresql/15/bin
[ -x "$pg_bin/initdb" ] || { echo "PostgreSQL 15 is missing (apt-get install postgresql-15)"; exit 1; }
as_pg=()
# The server refuses to run as root: as root it runs as the postgres user.
[ "$(id -u)" = 0 ] && as_pg=(runuser -u postgres --)

# [server settings...]: starts the server, each setting a "-c NAME=VALUE"
# beside the fixed ones; sets $pg_port.
start_private_pg() {
    local settings=("$@") options
    pg_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    chmod 755 "$work"
    mkdir "$work/pg"
    [ "$(id -u)" = 0 ] && chown postgres: "$work/pg"
    "${as_pg[@]}" "$pg_bin/initdb" -D "$work/pg" -A trust -U postgres >"$work/initdb.log" 2>&1 ||
        { cat "$work/initdb.log"; exit 1; }
    options="-c listen_addresses=127.0.0.1 -p $pg_port -k $work/pg -c fsync=on -c synchronous_commit=on"
    for setting in "${settings[@]}"; do options+=" -c $setting"; done
    "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg" -l "$work/pg/server.log" -w -o "$options" \
        start >/dev/null
}

stop_private_pg() {
    [ -d "$work/pg" ] && "${as_pg[@]}" "$pg_bin/pg_ctl" -D "$work/pg" -m fast stop >/dev/null 2>&1 || true
}

database_url() { echo "postgresql://postgres@127.0.0.1:$pg_port/$1"; }

pg_cpu() {  # CPU seconds used so far by the server's processes
    local pid
    pid=$(head -n1 "$work/pg/postmaster.pid")
    awk '{t += $14 + $15 + $16 + $17} END {printf "%.2f", t / 100}' \
        /proc/"$pid"/stat $(pgrep -P "$pid" | sed 's|^|/proc/|; s|$|/stat|') 2>/dev/null
}
