#!/usr/bin/env bash
# Sets up, builds and runs every test. Exits non-zero on any failure.
#   ORLENTA_BUILD_DIR   build folder (default: build)
#   ORLENTA_CMAKE_ARGS  extra CMake options, e.g. "-DORLENTA_SANITIZE=ON"
#   ORLENTA_CTEST_ARGS  extra ctest options, e.g. "-L link" for the link tests only
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
build_dir=${ORLENTA_BUILD_DIR:-build}
# shellcheck disable=SC2086
scripts/build.sh "$build_dir" ${ORLENTA_CMAKE_ARGS:-}

# Tests run on Qt's offscreen platform with a private runtime folder.
export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR=$(mktemp -d)
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

cd "$build_dir"
# shellcheck disable=SC2086
ctest --output-on-failure -j "$(nproc)" --timeout 300 ${ORLENTA_CTEST_ARGS:-}
