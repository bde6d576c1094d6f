#!/usr/bin/env bash
# Sets up, builds and starts the tool.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh
scripts/build.sh build -DORLENTA_TESTS=OFF

if [ ! -x build/orlenta ]; then
  echo "The window of the tool is not built yet. Built so far:"
  find build -maxdepth 2 -type f -perm -u+x -name 'orlenta*' | sort | sed 's/^/  /'
  exit 0
fi
exec build/orlenta "$@"
