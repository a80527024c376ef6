#!/usr/bin/env bash
# Pictures of every window and message on the clerk's road, as the end-to-end test walks it on a real X
# display (Xvfb) with a fresh demo folder: docs/screenshots/NN-name.png, replaced as a whole.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
out=docs/screenshots
rm -rf "$out.new"
mkdir -p "$out.new"
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 MTIMPORT_SCREENSHOTS="$PWD/$out.new" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1280x900x24" build/bin/test_road
rm -rf "$out"
mv "$out.new" "$out"
ls "$out"
