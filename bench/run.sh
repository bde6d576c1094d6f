#!/usr/bin/env bash
# Benchmarks of the readings cycle against the paced simulator on a pseudo-terminal.
#
#   bench/run.sh [--quick] [--rounds R] [--cycles N] [--soak-minutes M | --soak-seconds S] [CSV]
#   bench/run.sh --soak-faults [MINUTES] [--seed N] [CSV]
#
# Builds what it needs (Release, in build-bench/), then measures, at 9600 and 115200 Bd:
#   - the simulator's pacing against its model;
#   - the readings cycle, three parameters at pauses 0, 10 and 100 ms, of the reference
#     client (bench/reference_client.cpp, the floor), the main window, the main window
#     with the traffic monitor open, with the trend chart open, with both, and
#     orlenta-cli poll; in R rounds of N cycles each, the clients taking turns within
#     each round so that all see the same noise;
#   - at pause 0, the line cycle over eight meters (bench/line_cycle.cpp), three
#     parameters each, on a line thread of its own;
#   - the reply time-out over twenty silent requests, the window and the reference;
#   - resident memory and CPU of the window (monitor open) and of orlenta-cli over a
#     long poll at pause 0 (115200 Bd, where the most exchanges happen), side by side.
# Prints one line per configuration and writes CSV (default bench/results.csv).
# Default: 5 rounds of 60 cycles and a 10-minute soak, about 22 minutes in all;
# --quick: 2 rounds of 40 cycles, ten silent requests and a 20-second soak, about 4
# minutes. Other work on the machine shows in every figure: the load average is printed
# at the start and end.
#
# --soak-faults runs only the soak under faults instead (bench/fault_soak.cpp; default
# 10 minutes after a 30-second warm-up): the window's readings cycle at 115200 Bd,
# pause 0, while random faults hit the simulator's replies and the boxes are closed and
# the cycle started again as a user would. It prints its figures and appends them to
# CSV (default bench/fault_soak.csv); exit status 1 when an exchange ended without an
# outcome or the cycle's order broke.
set -Eeuo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

skip=10           # value requests left out at the start of each block
line_meters=8     # the meters of the line cycle's blocks
silent_requests=20
csv="$root/bench/results.csv"
quick=0
rounds="" cycles="" soak_seconds=""
fault_minutes="" seed=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; shift ;;
    --rounds) rounds=${2:?}; shift 2 ;;
    --cycles) cycles=${2:?}; shift 2 ;;
    --soak-minutes) soak_seconds=$(( ${2:?} * 60 )); shift 2 ;;
    --soak-seconds) soak_seconds=${2:?}; shift 2 ;;
    --soak-faults)
      fault_minutes=10
      if [[ ${2:-} =~ ^[0-9]+([.][0-9]+)?$ ]]; then fault_minutes=$2; shift; fi
      shift ;;
    --seed) seed=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,30p' "$0"; exit 0 ;;
    -*) echo "bench/run.sh: unknown option $1" >&2; exit 2 ;;
    *) csv=$1; shift ;;
  esac
done
# What is given on the command line wins over either set of defaults.
if [ "$quick" = 1 ]; then
  rounds=${rounds:-2} cycles=${cycles:-40} soak_seconds=${soak_seconds:-20} pace_exchanges=100 silent_requests=10
else
  rounds=${rounds:-5} cycles=${cycles:-60} soak_seconds=${soak_seconds:-600} pace_exchanges=200
fi
[ -n "$fault_minutes" ] && [ "$csv" = "$root/bench/results.csv" ] && csv="$root/bench/fault_soak.csv"
case "$csv" in /*) ;; *) csv="$PWD/$csv" ;; esac

"$root/scripts/deps.sh"
build=${ORLENTA_BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLENTA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" \
  --target orlenta-sim orlenta-cli reference_client window_cycle line_cycle bench_probe bench_report fault_soak >/dev/null

# Compile jobs and tests of other people on the machine take the processor from the
# measured programs at any moment; at nice -10 (which needs root) the simulator and the
# clients get it back sooner, though a busy machine still shows in the p95 and maximum.
# Without the right to it the run goes on at the usual priority and says so.
if ! renice -n -10 -p $$ >/dev/null 2>&1; then
  echo "bench: running at the usual priority (renice -10 needs root); other load will show more" >&2
fi

started=$(date +%s)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
work=$(mktemp -d)
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# took: the last line, how long and with what other load.
took() {
  echo "Took $(( $(date +%s) - started )) s on $(nproc) cores ($(uname -m), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'));" \
    "load average $load_before at the start, $(cut -d' ' -f1-3 /proc/loadavg) at the end."
}

if [ -n "$fault_minutes" ]; then
  status=0
  "$build/bench/fault_soak" --sim "$build/orlenta-sim" --seconds "$(awk "BEGIN { print $fault_minutes * 60 }")" \
    ${seed:+--seed "$seed"} --csv "$csv" 2> "$work/fault_soak.err" || status=$?
  if [ "$status" != 0 ]; then
    echo "bench/run.sh: the fault soak ended with status $status; it said:" >&2
    tail -n 30 "$work/fault_soak.err" >&2
  fi
  took
  rm -rf "$work"
  exit "$status"
fi
declare -A sim_pids=()
# What the clients say on standard error (Qt's offscreen platform has a few words to
# say about every window) is kept aside and shown when something fails.
log="$work/clients.log"
: > "$log"
trap 'echo "bench/run.sh: failed; the clients said:" >&2; tail -n 30 "$log" >&2' ERR
cleanup() {
  for pid in "${sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cd "$work"   # no cfg.xml here: orlenta-cli takes only what its command line says
manifest="$work/manifest"
: > "$manifest"
block=0

# start_sim NAME BAUD STAMPS [options...]: the paced simulator on $work/NAME.
start_sim() {
  local name=$1 baud=$2 stamps=$3
  shift 3
  "$build/orlenta-sim" --link "$work/$name" --pace --baud "$baud" --stamps "$stamps" "$@" \
    > "$work/$name.out" 2> "$work/$name.err" < /dev/null &
  sim_pids[$name]=$!
  for _ in $(seq 100); do
    grep -q ready "$work/$name.out" 2>/dev/null && return 0
    sleep 0.05
  done
  echo "bench/run.sh: the simulator did not start:" >&2
  cat "$work/$name.err" >&2
  exit 1
}

stop_sim() {
  kill "${sim_pids[$1]}"
  wait "${sim_pids[$1]}" || true
  unset "sim_pids[$1]"
}

# client_command CLIENT LINK BAUD PAUSE: the command line of one client polling.
client_command() {
  case "$1" in
    reference) echo "$build/bench/reference_client --link $2 --baud $3 --pause $4" ;;
    window) echo "$build/bench/window_cycle --link $2 --baud $3 --pause $4" ;;
    window+monitor) echo "$build/bench/window_cycle --link $2 --baud $3 --pause $4 --monitor" ;;
    window+chart) echo "$build/bench/window_cycle --link $2 --baud $3 --pause $4 --chart" ;;
    window+monitor+chart) echo "$build/bench/window_cycle --link $2 --baud $3 --pause $4 --monitor --chart" ;;
    cli) echo "$build/orlenta-cli -d $2 -b $3 poll 1 2 3 --pause $4" ;;
    line8) echo "$build/bench/line_cycle --link $2 --baud $3 --pause $4 --meters $line_meters" ;;
  esac
}

# cycle_block CLIENT BAUD PAUSE: one block of cycles under bench_probe.
cycle_block() {
  block=$((block + 1))
  local stamps="$work/block$block.stamps" probe="$work/block$block.probe"
  local sim_args=() block_skip=$skip
  if [ "$1" = line8 ]; then
    # Eight meters; the first round, in which each is asked who it is and its
    # characteristics between its values, is left out.
    for address in $(seq "$line_meters"); do sim_args+=(--address "$address"); done
    block_skip=$((line_meters * 3 + skip))
  fi
  start_sim line "$2" "$stamps" "${sim_args[@]}"
  # shellcheck disable=SC2046
  "$build/bench/bench_probe" --stamps "$stamps" --skip "$block_skip" --cycles "$cycles" -- \
    $(client_command "$1" "$work/line" "$2" "$3") > "$probe" 2>> "$log"
  stop_sim line
  echo "cycle $1 $2 $3 $stamps $probe $block_skip" >> "$manifest"
}

echo "bench: pacing check" >&2
for baud in 9600 115200; do
  block=$((block + 1))
  start_sim line "$baud" "$work/block$block.stamps"
  "$build/bench/reference_client" --link "$work/line" --baud "$baud" --pace-check "$pace_exchanges" \
    > "$work/block$block.out" 2>> "$log"
  stop_sim line
  echo "pace reference $baud 0 $work/block$block.stamps $work/block$block.out" >> "$manifest"
done

clients=(reference window window+monitor window+chart window+monitor+chart cli)
for round in $(seq "$rounds"); do
  for baud in 9600 115200; do
    for pause in 0 10 100; do
      echo "bench: round $round/$rounds, $baud Bd, pause $pause ms: ${clients[*]}" >&2
      for client in "${clients[@]}"; do cycle_block "$client" "$baud" "$pause"; done
      # The line cycle over eight meters, at pause 0, where it keeps the line busiest.
      [ "$pause" = 0 ] && cycle_block line8 "$baud" "$pause"
    done
  done
  # Each round the other way round, so that no client always follows the same one.
  reversed=()
  for ((i = ${#clients[@]} - 1; i >= 0; i--)); do reversed+=("${clients[i]}"); done
  clients=("${reversed[@]}")
done

echo "bench: reply time-out, $silent_requests silent requests each" >&2
for client in reference window; do
  block=$((block + 1))
  start_sim line 9600 "$work/block$block.stamps" --fault noreply
  if [ "$client" = reference ]; then
    "$build/bench/reference_client" --link "$work/line" --silent "$silent_requests" \
      > "$work/block$block.out" 2>> "$log"
  else
    timeout 300 "$build/bench/window_cycle" --link "$work/line" --silent "$silent_requests" \
      > "$work/block$block.out" 2>> "$log"
  fi
  stop_sim line
  echo "timeout $client 9600 0 - $work/block$block.out" >> "$manifest"
done

echo "bench: memory over $soak_seconds s of polling at pause 0" >&2
soak_pids=()
for client in window+monitor cli; do
  block=$((block + 1))
  name="soak-${client/+/-}"
  start_sim "$name" 115200 "$work/block$block.stamps"
  # shellcheck disable=SC2046
  "$build/bench/bench_probe" --stamps "$work/block$block.stamps" --skip "$skip" --seconds "$soak_seconds" -- \
    $(client_command "$client" "$work/$name" 115200 0) > "$work/block$block.probe" 2>> "$log" &
  soak_pids+=($!)
  echo "soak $client 115200 0 $work/block$block.stamps $work/block$block.probe" >> "$manifest"
done
for pid in "${soak_pids[@]}"; do wait "$pid"; done
for name in "${!sim_pids[@]}"; do stop_sim "$name"; done

echo >&2
"$build/bench/bench_report" --manifest "$manifest" --csv "$csv" --skip "$skip" --cycles "$cycles"
took
