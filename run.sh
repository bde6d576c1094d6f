#!/usr/bin/env bash
# Sets up, builds and starts the tool.
#   ./run.sh                      the tool on a simulated device, in a scratch folder
#   ./run.sh --device /dev/ttyUSB0 [--port N]
#                                 the tool on real hardware, in the current folder, whose
#                                 cfg.xml is the user's; COMN (default 1) is mapped to the
#                                 device there unless cfg.xml maps it already
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target orlenta orlenta-sim

device=""
port=1
while [ $# -gt 0 ]; do
  case "$1" in
    --device) device=${2:?--device needs a path}; shift 2 ;;
    --port) port=${2:?--port needs a number}; shift 2 ;;
    *) echo "run.sh: unknown option $1 (see the head of run.sh)" >&2; exit 2 ;;
  esac
done

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display here; the window is drawn off screen (QT_QPA_PLATFORM=offscreen)." >&2
  export QT_QPA_PLATFORM=offscreen
fi

# write_cfg FILE PORT DEVICE: settings that map COM<PORT> to DEVICE, in the tool's layout.
write_cfg() {
  printf '<?xml version="1.0"?>\r\n<Orlenta>\r\n\t<Main Port="%s" Baud="9600" Pause="100"/>\r\n\t<Ports>\r\n\t\t<Port Number="%s" Device="%s"/>\r\n\t</Ports>\r\n</Orlenta>' \
    "$2" "$2" "$3" > "$1"
}

if [ -n "$device" ]; then
  [ -f cfg.xml ] || write_cfg cfg.xml "$port" "$device"
  exec "$root/build/orlenta"
fi

# The simulated device on a pseudo-terminal, and a scratch folder whose cfg.xml maps
# COM3 to it. The simulator stops when the tool closes.
work=$(mktemp -d)
sim_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$root/build/orlenta-sim" --link "$work/ttySIM" > "$work/sim.out" 2> "$work/sim.log" < /dev/null &
sim_pid=$!
for _ in $(seq 100); do
  grep -q ready "$work/sim.out" 2>/dev/null && break
  sleep 0.1
done
grep -q ready "$work/sim.out" || { echo "run.sh: the simulator did not start:" >&2; cat "$work/sim.log" >&2; exit 1; }
cat "$work/sim.out"
write_cfg "$work/cfg.xml" 3 "$work/ttySIM"
cd "$work"
"$root/build/orlenta" &
app_pid=$!
wait "$app_pid"
