#!/usr/bin/env bash
# Installs every Debian package Zorv needs to build, run and test.
# Idempotent: does nothing (and asks no network) when all of them are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev
  qt6-websockets-dev qt6-svg-dev qt6-multimedia-dev qt6-webengine-dev qt6-httpserver-dev
  qt6-quick3d-dev qml6-module-quick3d qml6-module-qt-labs-qmlmodels
  qt6-tools-dev-tools qt6-l10n-tools
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-shapes
  qml6-module-qtqml-workerscript qml6-module-qttest qml6-module-qtmultimedia
  qml6-module-qtwebengine qml6-module-qtwebsockets qml6-module-qtquick-dialogs
  qml6-module-qt-labs-folderlistmodel qt6-image-formats-plugins
  qt6-shadertools-dev qml6-module-qtquick-particles
  qcoro-qt6-dev libboost1.81-dev
  libcmark-gfm-dev libcmark-gfm-extensions-dev
  libxcb1-dev libxcb-keysyms1-dev libx11-dev
  libgl-dev zlib1g-dev libglib2.0-dev gstreamer1.0-plugins-good gstreamer1.0-libav
  xvfb xauth xdotool x11-utils imagemagick iproute2
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# A machine that already has node/npm outside Debian's packages keeps them.
if command -v npm >/dev/null 2>&1; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "[zorv] installing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
