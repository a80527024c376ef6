#!/usr/bin/env bash
# Makes the demo working folder (default demo/ in the project): the demo accounting database, the formats
# and correspondences, the supplier invoices and the customs file, all made by the project's own
# mtimport-init. The folder appears whole or not at all: it is made beside its place and moved there only
# when every file is in it.
#   scripts/demo.sh [--replace] [FOLDER]    --replace makes an existing folder anew (its imports are lost)
set -euo pipefail
cd "$(dirname "$0")/.."
replace=0
folder=demo
for argument in "$@"; do
  case "$argument" in
    --replace) replace=1 ;;
    -*) echo "usage: scripts/demo.sh [--replace] [FOLDER]" >&2; exit 2 ;;
    *) folder=$argument ;;
  esac
done
if [ -e "$folder" ] && [ "$replace" = 0 ]; then
  echo "Папка $folder уже есть. Чтобы создать её заново (сделанное в ней пропадёт): scripts/demo.sh --replace $folder" >&2
  exit 1
fi
[ -x build/bin/mtimport-init ] || bash scripts/build.sh
staging="$(dirname "$folder")/.$(basename "$folder").new-$$"
trap 'rm -rf "$staging"' EXIT
# A note on stderr means a part is missing (the office did not write the spreadsheets): not a whole demo.
notes=$(build/bin/mtimport-init "$staging" --demo 2>&1 >/dev/null) || { echo "$notes" >&2; exit 1; }
if [ -n "$notes" ]; then
  echo "$notes" >&2
  echo "Демонстрационная папка $folder не создана." >&2
  exit 1
fi
rm -rf "$folder"
mv "$staging" "$folder"
trap - EXIT
echo "Демонстрационная папка создана: $folder"
