#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
set -euo pipefail

PACKAGES=(
  cmake g++ make pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-translations-l10n
  libsqlite3-dev sqlite3
  postgresql libpq-dev # libpq-dev: the build calls libpq beside Qt's PostgreSQL driver
  libreoffice-calc-nogui libreoffice-dev libreoffice-dev-common
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev clang-format
  libgl-dev
  xvfb xauth imagemagick fonts-dejavu-core
  locales # the Russian locale the tests and the benchmarks run in
  fonts-liberation2 # Liberation Sans: the windows' font where "MS Sans Serif" is missing
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The clerk's locale: the tests and the benchmarks run in it, so it must exist.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU.utf8'; then
  echo "Generating the locale ru_RU.UTF-8"
  $SUDO localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi
locale -a 2>/dev/null | grep -qix 'ru_RU.utf8' || { echo "The locale ru_RU.UTF-8 could not be generated" >&2; exit 1; }
