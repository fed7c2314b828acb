#!/usr/bin/env bash
# Installs the Debian packages Quorvane needs to build, test and run.
# Idempotent and quiet when everything is already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev libgl-dev libxcb1-dev
  libsqlite3-dev libssl-dev libicu-dev
  libgtest-dev googletest
  clang libclang-rt-14-dev
  btrfs-progs e2fsprogs xfsprogs mount util-linux xvfb xauth
  libglib2.0-bin gsettings-desktop-schemas
  fonts-symbola  # the visible symbols that stand for control characters in names
  dbus dbus-daemon at-spi2-core
  # End-to-end tests: the libatspi bindings of Debian's Python, screenshots
  # of failures.
  python3-gi gir1.2-atspi-2.0 imagemagick
  # Looking at windows under Xvfb: a window manager and synthetic input.
  openbox xdotool
  # The exported PDF summary's pages rendered to images.
  poppler-utils
  # A duplicate-file finder the finders' benchmark times duplicates against.
  jdupes
  # A disk-usage tool the walk's benchmark times scans against, beside du.
  gdu
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
