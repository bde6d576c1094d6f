#!/usr/bin/env bash
# Benchmarks of the readings cycle against the paced simulator on a pseudo-terminal.
#
#   bench/run.sh [--quick] [--rounds R] [--cycles N] [--soak-minutes M | --soak-seconds S] [CSV]
#   bench/run.sh --soak-faults [MINUTES] [--seed N] [CSV]
#   bench/run.sh --overview [--rounds R] [--cycles N] [CSV]
#   bench/run.sh --gateway-soak MINUTES [CSV]
#
# Builds what it needs (Release, in build-bench/), then measures, at 9600 and 115200 Bd:
#   - the simulator's pacing against its model;
#   - the readings cycle, three parameters at pauses 0, 10 and 100 ms, of the reference
#     client (bench/reference_client.cpp, the floor), the main window, the main window
#     with the traffic monitor open, with the trend chart open, with both, the line
#     overview polling the window's meter, and orlenta-cli poll; in R rounds of N cycles each, the clients taking turns within
#     each round so that all see the same noise;
#   - at pause 0, the line cycle over eight meters (bench/line_cycle.cpp), three
#     parameters each, on a line thread of its own;
#   - orlenta-gateway polling the same eight meters at every speed and pause (gateway8),
#     against its targets; at 115200 Bd and pause 0, the same with Modbus TCP listening
#     and without clients, then with eight clients at 1000 requests/s in all
#     (bench/modbus_load.cpp), and, when the gateway publishes over MQTT, with a broker
#     (mosquitto) and a subscriber timing the state messages (bench/mqtt_listen.cpp);
#   - the reply time-out over twenty silent requests, the window and the reference;
#   - resident memory and CPU of the window (monitor open) and of orlenta-cli over a
#     long poll at pause 0 (115200 Bd, where the most exchanges happen), side by side;
#     then of the gateway alone, as long, with Modbus clients that reconnect now and
#     then, meter faults and line hang-ups put on through the simulator's control
#     channel, and broker restarts when it publishes over MQTT.
# Prints one line per configuration and writes CSV (default bench/results.csv).
# Default: 5 rounds of 60 cycles, 10 seconds of each Modbus and MQTT block and two
# 10-minute soaks, about 40 minutes in all; --quick: 2 rounds of 40 cycles, ten silent
# requests, 5-second Modbus and MQTT blocks and 20-second soaks, about 6 minutes. Other
# work on the machine shows in every figure: the load average is printed at the start
# and end.
#
# --overview runs only the readings cycles of the reference, the window and the line
# overview, for the overview's figures against the readings page: a few minutes.
# --gateway-soak runs only the gateway's memory soak, for as many minutes.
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
overview_only=0
gateway_soak_only=0
rounds="" cycles="" soak_seconds=""
fault_minutes="" seed=""
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; shift ;;
    --overview) overview_only=1; shift ;;
    --gateway-soak) gateway_soak_only=1; soak_seconds=$(( ${2:?} * 60 )); shift 2 ;;
    --rounds) rounds=${2:?}; shift 2 ;;
    --cycles) cycles=${2:?}; shift 2 ;;
    --soak-minutes) soak_seconds=$(( ${2:?} * 60 )); shift 2 ;;
    --soak-seconds) soak_seconds=${2:?}; shift 2 ;;
    --soak-faults)
      fault_minutes=10
      if [[ ${2:-} =~ ^[0-9]+([.][0-9]+)?$ ]]; then fault_minutes=$2; shift; fi
      shift ;;
    --seed) seed=${2:?}; shift 2 ;;
    -h|--help) sed -n '2,45p' "$0"; exit 0 ;;
    -*) echo "bench/run.sh: unknown option $1" >&2; exit 2 ;;
    *) csv=$1; shift ;;
  esac
done
# What is given on the command line wins over either set of defaults.
if [ "$quick" = 1 ]; then
  rounds=${rounds:-2} cycles=${cycles:-40} soak_seconds=${soak_seconds:-20} pace_exchanges=100 silent_requests=10
  served_seconds=5
else
  rounds=${rounds:-5} cycles=${cycles:-60} soak_seconds=${soak_seconds:-600} pace_exchanges=200
  served_seconds=10
fi
[ -n "$fault_minutes" ] && [ "$csv" = "$root/bench/results.csv" ] && csv="$root/bench/fault_soak.csv"
case "$csv" in /*) ;; *) csv="$PWD/$csv" ;; esac

"$root/scripts/deps.sh"
build=${ORLENTA_BENCH_BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORLENTA_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" \
  --target orlenta-sim orlenta-cli orlenta-gateway reference_client window_cycle line_cycle bench_probe bench_report \
  fault_soak modbus_load mqtt_listen rss_trace free_port >/dev/null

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
declare -A sim_pids=() broker_pids=() broker_ports=() helper_pids=()
# What the clients say on standard error (Qt's offscreen platform has a few words to
# say about every window) is kept aside and shown when something fails.
log="$work/clients.log"
: > "$log"
trap 'echo "bench/run.sh: failed; the clients said:" >&2; tail -n 30 "$log" >&2' ERR
cleanup() {
  for pid in "${helper_pids[@]}" "${broker_pids[@]}" "${sim_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
cd "$work"   # no cfg.xml here: orlenta-cli takes only what its command line says
manifest="$work/manifest"
: > "$manifest"
block=0

# start_sim NAME BAUD STAMPS [options...]: the paced simulator on $work/NAME; its control
# channel is read from $sim_input when set.
start_sim() {
  local name=$1 baud=$2 stamps=$3
  shift 3
  "$build/orlenta-sim" --link "$work/$name" --pace --baud "$baud" --stamps "$stamps" "$@" \
    > "$work/$name.out" 2> "$work/$name.err" < "${sim_input:-/dev/null}" &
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
    overview) echo "$build/bench/window_cycle --link $2 --baud $3 --pause $4 --overview" ;;
    cli) echo "$build/orlenta-cli -d $2 -b $3 poll 1 2 3 --pause $4" ;;
    line8) echo "$build/bench/line_cycle --link $2 --baud $3 --pause $4 --meters $line_meters" ;;
    # Its configuration, written by cycle_block, names the line, the speed and the pause.
    gateway8) echo "$build/orlenta-gateway --config $work/block$block.toml" ;;
  esac
}

# The eight meters of the line cycle's and the gateway's blocks; the first round, in
# which each is asked who it is and its characteristics between its values, is left out.
meter_args=()
for address in $(seq "$line_meters"); do meter_args+=(--address "$address"); done
line_skip=$((line_meters * 3 + skip))
all_cycles=1000000000   # a block timed in seconds: every cycle it has

# gateway_config FILE DEVICE BAUD PAUSE [LINE_KEYS [SECTIONS]]: the gateway polling the
# eight meters, with more keys of the line and sections ([modbus], [mqtt]) as TOML text.
gateway_config() {
  {
    printf '[gateway]\nname = "bench"\n[[line]]\nname = "line1"\ndevice = "%s"\nbaud = %s\npause_ms = %s\n%s\n' \
      "$2" "$3" "$4" "${5:-}"
    for address in $(seq "$line_meters"); do printf '[[line.meter]]\naddress = %s\n' "$address"; done
    printf '%s\n' "${6:-}"
  } > "$1"
}

# stop_helper NAME: a program started beside a block (a load client, a subscriber),
# told to stop and waited for; a failure of its own is told, not fatal.
stop_helper() {
  local status=0
  kill "${helper_pids[$1]}" 2>/dev/null || true
  wait "${helper_pids[$1]}" || status=$?
  # 143: ended by the SIGTERM just sent, as a program without a handler for it is.
  if [ "$status" != 0 ] && [ "$status" != 143 ]; then echo "bench/run.sh: $1 ended with status $status" >&2; fi
  unset "helper_pids[$1]"
}

# start_broker NAME [PORT]: mosquitto on a loopback port, a free one unless given, in
# broker_ports[NAME]. False when it does not come up in three tries.
mosquitto_bin=$(command -v mosquitto || echo /usr/sbin/mosquitto)
start_broker() {
  local name=$1 port=${2:-}
  for _ in 1 2 3; do
    [ -n "${2:-}" ] || port=$("$build/bench/free_port")
    printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$port" > "$work/$name.conf"
    "$mosquitto_bin" -c "$work/$name.conf" >> "$work/$name.log" 2>&1 < /dev/null &
    broker_pids[$name]=$!
    broker_ports[$name]=$port
    for _ in $(seq 100); do
      if (exec 3<> "/dev/tcp/127.0.0.1/$port") 2>/dev/null; then return 0; fi
      kill -0 "${broker_pids[$name]}" 2>/dev/null || break
      sleep 0.05
    done
    stop_broker "$name"
  done
  return 1
}

stop_broker() {
  kill "${broker_pids[$1]}" 2>/dev/null || true
  wait "${broker_pids[$1]}" 2>/dev/null || true
  unset "broker_pids[$1]"
}

# cycle_block CLIENT BAUD PAUSE: one block of cycles under bench_probe.
cycle_block() {
  block=$((block + 1))
  local stamps="$work/block$block.stamps" probe="$work/block$block.probe"
  local sim_args=() block_skip=$skip
  if [ "$1" = line8 ] || [ "$1" = gateway8 ]; then
    sim_args=("${meter_args[@]}")
    block_skip=$line_skip
  fi
  if [ "$1" = gateway8 ]; then gateway_config "$work/block$block.toml" "$work/line" "$2" "$3"; fi
  start_sim line "$2" "$stamps" "${sim_args[@]}"
  # shellcheck disable=SC2046
  "$build/bench/bench_probe" --stamps "$stamps" --skip "$block_skip" --cycles "$cycles" -- \
    $(client_command "$1" "$work/line" "$2" "$3") > "$probe" 2>> "$log"
  stop_sim line
  echo "cycle $1 $2 $3 $stamps $probe $block_skip" >> "$manifest"
}

# served_block CLIENT BAUD PAUSE SECTIONS: the gateway polling the eight meters on
# $work/line for $served_seconds under bench_probe, with SECTIONS in its configuration.
# The caller starts the simulator and what works beside the gateway, and stops them.
served_block() {
  local stamps="$work/block$block.stamps" probe="$work/block$block.probe" config="$work/block$block.toml"
  gateway_config "$config" "$work/line" "$2" "$3" "" "$4"
  "$build/bench/bench_probe" --stamps "$stamps" --skip "$line_skip" --seconds "$served_seconds" -- \
    "$build/orlenta-gateway" --config "$config" > "$probe" 2>> "$log"
  echo "cycle $1 $2 $3 $stamps $probe $line_skip $all_cycles" >> "$manifest"
}

# modbus_blocks BAUD PAUSE: the gateway with Modbus TCP listening, first without
# clients, then with eight (one per meter's unit id) reading registers 0-15 at 1000
# requests/s in all: their answers timed, and the line's overhead with and without.
modbus_blocks() {
  local client port
  for client in gateway8+modbus gateway8+modbus+load; do
    block=$((block + 1))
    port=$("$build/bench/free_port")
    start_sim line "$1" "$work/block$block.stamps" "${meter_args[@]}"
    if [ "$client" = gateway8+modbus+load ]; then
      "$build/bench/modbus_load" --port "$port" --clients "$line_meters" --rate 1000 --start 0 --count 16 \
        > "$work/block$block.load" 2>> "$log" &
      helper_pids[load]=$!
    fi
    served_block "$client" "$1" "$2" "$(printf '[modbus]\nlisten = "127.0.0.1:%s"' "$port")"
    if [ "$client" = gateway8+modbus+load ]; then
      stop_helper load
      echo "modbus $client $1 $2 $work/block$block.probe $work/block$block.load" >> "$manifest"
    fi
    stop_sim line
  done
}

# MQTT is measured only when the gateway publishes: a broker, the eight meters, and the
# gateway's retained status looked for for ten seconds.
mqtt_works=0 mqtt_note=""
if [ "$overview_only" = 1 ]; then
  mqtt_note="not asked for"
elif [ ! -x "$mosquitto_bin" ] || ! command -v mosquitto_sub > /dev/null; then
  mqtt_note="mosquitto or mosquitto_sub is not installed"
elif ! start_broker check; then
  mqtt_note="mosquitto would not start (see $work/check.log)"
else
  start_sim check 115200 "$work/check.stamps" "${meter_args[@]}"
  gateway_config "$work/check.toml" "$work/check" 115200 0 "" \
    "$(printf '[mqtt]\nurl = "mqtt://127.0.0.1:%s"' "${broker_ports[check]}")"
  "$build/orlenta-gateway" --config "$work/check.toml" 2>> "$log" &
  helper_pids[check]=$!
  status=$(mosquitto_sub -h 127.0.0.1 -p "${broker_ports[check]}" -t orlenta/bench/status -C 1 -W 10 2> /dev/null || true)
  stop_helper check
  stop_sim check
  stop_broker check
  if [ "$status" = online ]; then
    mqtt_works=1
  else
    mqtt_note="the gateway published no status in 10 s (built without an MQTT publisher?)"
  fi
fi
services="Modbus TCP"
if [ "$mqtt_works" = 1 ]; then services+=" and MQTT"; elif [ "$overview_only" = 0 ]; then
  echo "bench: MQTT not measured: $mqtt_note" >&2
fi

# mqtt_block BAUD PAUSE: the gateway publishing each value as it comes
# (min_publish_ms = 0) to a broker of its own, a subscriber on the meters' state topics.
mqtt_block() {
  block=$((block + 1))
  local states="$work/block$block.states"
  if ! start_broker mqtt; then
    echo "bench/run.sh: mosquitto would not start; no MQTT block this round" >&2
    return 0
  fi
  start_sim line "$1" "$work/block$block.stamps" "${meter_args[@]}"
  "$build/bench/mqtt_listen" --port "${broker_ports[mqtt]}" --topic "orlenta/bench/+/+/state" \
    > "$states" 2> "$states.err" &
  helper_pids[listen]=$!
  for _ in $(seq 100); do
    if grep -q subscribed "$states.err"; then break; fi
    sleep 0.05
  done
  served_block gateway8+mqtt "$1" "$2" \
    "$(printf '[mqtt]\nurl = "mqtt://127.0.0.1:%s"\nmin_publish_ms = 0' "${broker_ports[mqtt]}")"
  stop_helper listen
  stop_sim line
  stop_broker mqtt
  echo "mqtt gateway8+mqtt $1 $2 $work/block$block.stamps $states $work/block$block.probe" >> "$manifest"
}

# The gateway's soak alone: no pacing check and no rounds.
[ "$gateway_soak_only" = 1 ] && rounds=0
if [ "$overview_only" = 0 ] && [ "$gateway_soak_only" = 0 ]; then
  echo "bench: pacing check" >&2
  for baud in 9600 115200; do
    block=$((block + 1))
    start_sim line "$baud" "$work/block$block.stamps"
    "$build/bench/reference_client" --link "$work/line" --baud "$baud" --pace-check "$pace_exchanges" \
      > "$work/block$block.out" 2>> "$log"
    stop_sim line
    echo "pace reference $baud 0 $work/block$block.stamps $work/block$block.out" >> "$manifest"
  done
  clients=(reference window window+monitor window+chart window+monitor+chart overview cli)
else
  clients=(reference window overview)
fi

for round in $(seq "$rounds"); do
  for baud in 9600 115200; do
    for pause in 0 10 100; do
      echo "bench: round $round/$rounds, $baud Bd, pause $pause ms: ${clients[*]}" >&2
      for client in "${clients[@]}"; do cycle_block "$client" "$baud" "$pause"; done
      [ "$overview_only" = 1 ] && continue
      # The line cycle over eight meters, at pause 0, where it keeps the line busiest.
      if [ "$pause" = 0 ]; then cycle_block line8 "$baud" "$pause"; fi
      # The gateway over the same meters, at every pause.
      cycle_block gateway8 "$baud" "$pause"
      # What its services cost where the values come fastest.
      if [ "$pause" = 0 ] && [ "$baud" = 115200 ]; then
        echo "bench: round $round/$rounds, $baud Bd, pause $pause ms: the gateway's $services" >&2
        modbus_blocks "$baud" "$pause"
        if [ "$mqtt_works" = 1 ]; then mqtt_block "$baud" "$pause"; fi
      fi
    done
  done
  # Each round the other way round, so that no client always follows the same one.
  reversed=()
  for ((i = ${#clients[@]} - 1; i >= 0; i--)); do reversed+=("${clients[i]}"); done
  clients=("${reversed[@]}")
done

if [ "$overview_only" = 1 ]; then
  echo >&2
  "$build/bench/bench_report" --manifest "$manifest" --csv "$csv" --skip "$skip" --cycles "$cycles"
  took
  exit 0
fi

if [ "$gateway_soak_only" = 0 ]; then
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
fi

# put_fault N: the N-th fault of the gateway's soak, on the line through the control
# channel: a meter after the other silent, answering with a wrong checksum, with stray
# bytes before its replies, or later than the gateway waits; every fifth time the line
# unplugged for half a second instead.
put_fault() {
  local meter=$(($1 % line_meters + 1))
  case $(($1 % 5)) in
    0) echo "fault noreply address $meter" ;;
    1) echo "fault crc address $meter" ;;
    2) echo "fault garbage 3 address $meter" ;;
    3) echo "fault delay 150 address $meter" ;;
    4) echo "hangup 500" ;;
  esac
}

# The gateway's memory, as long as the soak above and after it, so that neither takes
# the other's processor: 115200 Bd, pause 0, a reply time-out of 100 ms and a retry of
# 1 s, so that the faults come and go often; the load client's eight Modbus clients at
# 200 requests/s in all, each reconnecting every 500 requests; every 8 s a fault put on
# for 4 s; when the gateway publishes, the broker restarted every 30 s. Resident memory
# is sampled every second for the slope.
echo "bench: the gateway's memory over $soak_seconds s: Modbus clients, meter faults$(
  if [ "$mqtt_works" = 1 ]; then echo ", broker restarts"; fi)" >&2
block=$((block + 1))
name=soak-gateway
modbus_port=$("$build/bench/free_port")
sections=$(printf '[modbus]\nlisten = "127.0.0.1:%s"' "$modbus_port")
if [ "$mqtt_works" = 1 ] && start_broker soak; then
  sections+=$(printf '\n[mqtt]\nurl = "mqtt://127.0.0.1:%s"\nmin_publish_ms = 0' "${broker_ports[soak]}")
fi
gateway_config "$work/block$block.toml" "$work/$name" 115200 0 "$(printf 'timeout_ms = 100\nretry_s = 1')" "$sections"
# The control channel: opened for reading and writing here, so that neither end waits
# for the other to open it.
mkfifo "$work/$name.ctl"
exec {control}<> "$work/$name.ctl"
sim_input="$work/$name.ctl" start_sim "$name" 115200 "$work/block$block.stamps" "${meter_args[@]}"
"$build/bench/modbus_load" --port "$modbus_port" --clients "$line_meters" --rate 200 --reconnect-every 500 \
  > "$work/block$block.load" 2>> "$log" &
helper_pids[soak-load]=$!
"$build/bench/bench_probe" --stamps "$work/block$block.stamps" --skip "$line_skip" --seconds "$soak_seconds" -- \
  "$build/orlenta-gateway" --config "$work/block$block.toml" > "$work/block$block.probe" 2>> "$log" &
probe_pid=$!
gateway_pid=""
for _ in $(seq 100); do
  gateway_pid=$(pgrep -P "$probe_pid" || true)
  if [ -n "$gateway_pid" ]; then break; fi
  sleep 0.05
done
"$build/bench/rss_trace" --pid "${gateway_pid:-0}" --every-ms 1000 --output "$work/block$block.rss" 2>> "$log" &
helper_pids[soak-rss]=$!
faults=0 restarts=0 tick=0
while kill -0 "$probe_pid" 2> /dev/null; do
  sleep 1
  tick=$((tick + 1))
  if [ $((tick % 8)) = 0 ]; then
    put_fault "$faults" >&"$control"
    faults=$((faults + 1))
  elif [ $((tick % 8)) = 4 ]; then
    echo clear >&"$control"
  fi
  if [ -n "${broker_pids[soak]:-}" ] && [ $((tick % 30)) = 15 ]; then
    stop_broker soak
    start_broker soak "${broker_ports[soak]}" || echo "bench/run.sh: the broker did not come back" >&2
    restarts=$((restarts + 1))
  fi
done
wait "$probe_pid"
stop_helper soak-load
stop_helper soak-rss
if [ -n "${broker_pids[soak]:-}" ]; then stop_broker soak; fi
exec {control}>&-
stop_sim "$name"
if grep -q '^error' "$work/$name.out"; then
  echo "bench/run.sh: the simulator refused a fault:" >&2
  grep '^error' "$work/$name.out" | head -n 3 >&2
fi
printf 'faults %s\nbroker-restarts %s\n' "$faults" "$restarts" >> "$work/block$block.rss"
{
  echo "soak gateway8 115200 0 $work/block$block.stamps $work/block$block.probe"
  echo "rss gateway8 115200 0 - $work/block$block.rss"
  echo "modbus gateway8-soak 115200 0 $work/block$block.probe $work/block$block.load"
} >> "$manifest"

echo >&2
"$build/bench/bench_report" --manifest "$manifest" --csv "$csv" --skip "$skip" --cycles "$cycles"
if [ "$mqtt_works" != 1 ]; then echo; echo "MQTT latency: not measured; $mqtt_note."; fi
took
