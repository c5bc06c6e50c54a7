#!/usr/bin/env bash
# Builds the Debian package of KOV with debhelper (debian/) and prints its
# path as the last line: build-deb/kov_VERSION_ARCH.deb. The build's own
# output goes to stderr.
#
# The package is built from a copy of the source in build-deb/src, so that
# dpkg-buildpackage writes its results into build-deb/ and nothing beside
# the worktree. The compiled tree stays in build-deb/obj between runs (the
# copy keeps the files' times), so a second run builds only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/deps.sh

version=$(sed -n 's/^project(KOV VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
changelog=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ -z "$version" ] || [ "$version" != "$changelog" ]; then
  echo "package.sh: the project is version '$version' but debian/changelog says '$changelog';" >&2
  echo "add an entry for $version at the top of debian/changelog (dch -v $version)" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
out=$root/build-deb
deb=$out/kov_${version}_${arch}.deb

mkdir -p "$out"
rm -rf "$out/src"
mkdir "$out/src"
# What the checkout holds, without the build folders (.gitignore's list).
tar -C "$root" --exclude-vcs --exclude='./build*' --exclude='./dist' --exclude='./Testing' -cf - . |
  tar -C "$out/src" -xf -
rm -f "$out"/kov_*.deb "$out"/kov-dbgsym_*.deb "$out"/kov_*.buildinfo "$out"/kov_*.changes

jobs=${KOV_JOBS:-$(nproc)}
(cd "$out/src" &&
  DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" KOV_DEB_BUILDDIR=../obj \
    dpkg-buildpackage --build=binary --no-sign --no-pre-clean) >&2
if [ ! -f "$deb" ]; then
  echo "package.sh: dpkg-buildpackage made no $deb" >&2
  exit 1
fi
echo "$deb"
