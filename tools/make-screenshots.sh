#!/usr/bin/env bash
# Makes the README's pictures: the two pages (the readings page while it polls the
# simulated meters), the traffic monitor and the trend chart while it polls, the search
# dialog, the line overview with one meter silent, and the port dialog, drawn by the
# real window under Xvfb; orlenta-cli and the simulator at work in a terminal, drawn
# from what they print.
#   tools/make-screenshots.sh [OUTPUT_DIR]      (default: docs/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(cd "$root" && mkdir -p "${1:-docs}" && cd "${1:-docs}" && pwd)

"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja >/dev/null
cmake --build "$root/build" -j "$(nproc)" --target orlenta-screenshots orlenta-sim orlenta-cli >/dev/null

XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24" \
  "$root/build/tools/orlenta-screenshots" "$out" "$root/build/orlenta-sim" "$root/build/orlenta-cli"
ls -l "$out"/*.png
