#!/usr/bin/env bash
# Installs what the build and the tests need (Debian). As root it runs
# apt-get; otherwise it names the missing packages and stops.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libpng-dev zlib1g-dev libvterm-dev libx11-dev libxtst-dev
  console-setup-linux hershey-fonts-data
  xvfb xdotool x11-apps imagemagick openbox
  desktop-file-utils man-db groff-base
  tmux
  libfuse3-dev fuse3 mtools dosfstools sshfs openssh-server openssh-client
  python3
  arj zip unzip lhasa arc unar nomarch
  dosbox nasm
  debhelper lintian appstream
  clang libclang-rt-14-dev
  fuseiso xorriso archivemount rclone libarchive-tools
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
else
  echo "Missing packages: ${missing[*]}"
  echo "Install them with: sudo apt-get install ${missing[*]}"
  exit 1
fi
