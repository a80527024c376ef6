#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo working folder when absent and starts the program in it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# An empty demo/ is what an interrupted first run of an older version left: it is made anew.
if [ ! -d demo ] || [ -z "$(ls -A demo)" ]; then
  bash scripts/demo.sh --replace demo
fi
cd demo
exec ../build/bin/mtimport "$@"
