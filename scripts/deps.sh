#!/usr/bin/env bash
# Installs the Debian/Ubuntu packages Tembrio needs to build, test and run, skipping those present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev libgl1-mesa-dev
  libsqlite3-dev nlohmann-json3-dev
  qt6-multimedia-dev libvorbis-dev libogg-dev libkissfft-dev libsamplerate0-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 python3-jieba
  opencc rime-data-luna-pinyin
  manpages-zh
  fonts-wqy-microhei
  qt6-translations-l10n
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
