#!/usr/bin/env bash
# Configures and builds into a build folder: scripts/build.sh [BUILD_DIR] [cmake options...]
#   ORLENTA_BUILD_TARGETS  build only these targets (blank-separated); default everything
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
targets=()
if [ -n "${ORLENTA_BUILD_TARGETS:-}" ]; then
  # shellcheck disable=SC2206
  targets=(--target ${ORLENTA_BUILD_TARGETS})
fi
cmake --build "$build_dir" -j "$(nproc)" "${targets[@]}"
