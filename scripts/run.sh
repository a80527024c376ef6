#!/usr/bin/env bash
# Installs what is missing, builds, creates the demo working folder when absent and starts the program in it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ ! -d demo ]; then
  mkdir demo
  build/bin/mtimport-init demo --demo
fi
cd demo
exec ../build/bin/mtimport "$@"
