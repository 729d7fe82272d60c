#!/usr/bin/env bash
# varnok-ladder's workers as a Slurm job: the sbatch file that docs/ladder.md shows, taken
# from the page and submitted to a real single-node cluster (scripts/local-slurm), plays
# against a real server on 127.0.0.1: two uploads qualify and their pairs are settled, every
# match by the cluster's worker.
#   cluster-test.sh ARENA_DIR SCRIPTS_DIR LADDER_DOC STARTER_BOT WAIT_BOT
# Exit 77 (skipped) where the cluster cannot be started: not root, or packages missing.
set -euo pipefail
arena=$1 scripts=$2 doc=$3 starter=$4 waiter=$5
ladder=$arena/varnok-ladder
if [ "$(id -u)" -ne 0 ] || ! command -v sbatch >/dev/null || ! PATH=$PATH:/usr/sbin command -v slurmd >/dev/null; then
    echo "skipped: a local Slurm cluster needs root and the Slurm packages"
    exit 77
fi
work=$(mktemp -d /tmp/varnok-ladder-cluster-XXXXXX)
data=$work/data
server="" job=""
cleanup() {
    [ -n "$job" ] && scancel "$job" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null || true
    wait 2>/dev/null || true
    VARNOK_SLURM_DIR=$work/cluster "$scripts/local-slurm" stop || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; tail -20 "$work"/*.err "$work"/job.out 2>/dev/null || true; exit 1; }
count() { sqlite3 "$data/ladder.db" "$1"; }

# The first code block of the page that holds #SBATCH lines.
awk '/^```/ { if (inside) { if (block ~ /#SBATCH/) { printf "%s", block; exit } block = ""; inside = 0 } else inside = 1; next }
     inside { block = block $0 "\n" }' "$doc" >"$work/ladder-workers.sbatch"
grep -q '^#SBATCH' "$work/ladder-workers.sbatch" || fail "no sbatch file in $doc"

mkdir -p "$data"
printf 'Maps gen:16x12\nCycleLimit 150\nQualifyMap gen:16x12\nQualifyCycleLimit 40\nPlacementPairs 1\nLeaseSeconds 10\n' \
    >"$data/ladder.cfg"
token=$("$ladder" user add ada --data "$data" 2>/dev/null)
(umask 077 && "$ladder" worker-token add cluster --data "$data" >"$work/worker.token")
"$ladder" serve --data "$data" --listen 127.0.0.1:0 --workers 0 >"$work/serve.out" 2>"$work/serve.err" &
server=$!
for _ in $(seq 1 300); do grep -q 'http://' "$work/serve.out" && break; sleep 0.1; done
address=$(grep -o 'http://[^/ ]*' "$work/serve.out") || fail "the server did not start"
VARNOK_LADDER_TOKEN=$token "$ladder" submit --server "$address" --no-wait starter "$starter" >/dev/null
VARNOK_LADDER_TOKEN=$token "$ladder" submit --server "$address" --no-wait waiter "$waiter" >/dev/null

# A port of its own: the tournament's cluster test may run a cluster of its own meanwhile.
export VARNOK_SLURM_PORT=6837
eval "$(VARNOK_SLURM_DIR=$work/cluster "$scripts/local-slurm" start)"
# As the page says to submit it, on one node of two processors, the rest from the environment.
job=$(sbatch --parsable --nodes=1 --cpus-per-task=2 --time=20 --output="$work/job.out" \
    --export="ALL,LADDER_SERVER=$address,LADDER_ARENA=$arena,LADDER_TOKEN_FILE=$work/worker.token,TMPDIR=$work" \
    "$work/ladder-workers.sbatch")

for _ in $(seq 1 1200); do
    [ "$(count "SELECT count(*) FROM pairs WHERE settled = 1")" -ge 2 ] && break
    state=$(squeue -h -j "$job" -o %T 2>/dev/null || true)
    case "$state" in PENDING | RUNNING | CONFIGURING | "") ;; *) fail "the job is $state" ;; esac
    sleep 0.5
done
[ "$(count "SELECT count(*) FROM pairs WHERE settled = 1")" -ge 2 ] || fail "no two pairs settled in 10 minutes"
[ "$(count "SELECT count(*) FROM versions WHERE status = 'active'")" -eq 2 ] || fail "the uploads did not qualify"
others=$(count "SELECT count(*) FROM matches m WHERE m.status = 'settled' AND
    (m.worker IS NULL OR m.worker != (SELECT id FROM workers WHERE name = 'cluster'))")
[ "$others" -eq 0 ] || fail "$others matches settled by another worker than the cluster's"
failed=$(count "SELECT count(*) FROM matches WHERE status = 'settled' AND result = 'failed'")
[ "$failed" -eq 0 ] || fail "$failed failed matches: $(count "SELECT failure FROM matches WHERE result = 'failed'")"
squeue -h -j "$job" -o %T | grep -q RUNNING || fail "the job is not running"
scancel "$job"
echo "slurm: job $job qualified 2 versions and settled $(count "SELECT count(*) FROM pairs WHERE settled = 1") pairs"
