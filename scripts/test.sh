#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
cd build
# The suite runs in the clerk's locale (decimal comma in the C library too), which setup.sh generated.
export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
[ "$(locale -a | grep -cix 'ru_RU.utf8')" -ge 1 ] || { echo "ru_RU.UTF-8 is missing" >&2; exit 1; }
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j1 --timeout 600
