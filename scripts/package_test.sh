#!/usr/bin/env bash
# The Debian package's test (CI): builds it with scripts/package.sh, runs
# lintian (no error, no warning), checks the menu entry and the AppStream
# metadata, installs it on this machine with apt-get, runs the installed
# kov (--version, and the shell headless on a fresh home), removes it and
# checks that nothing of it is left. Installing needs root; without root
# the package is unpacked into a scratch root and kov runs from there.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(KOV VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)

fail() { echo "package_test: $*" >&2; exit 1; }

deb=$(bash scripts/package.sh | tail -n 1)
[ -f "$deb" ] || fail "package.sh named no package ($deb)"
case "$(basename "$deb")" in "kov_${version}_$(dpkg --print-architecture).deb") ;;
  *) fail "the package is named $(basename "$deb")" ;; esac
changes=${deb%.deb}.changes

echo "== lintian =="
# --fail-on makes every warning an error of this test; the tags are printed
# either way. Lintian warns that it runs as root, which is no tag.
lintian --pedantic --display-info --fail-on error,warning "$changes" ||
  fail "lintian reports an error or a warning"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
echo "== appstreamcli, desktop-file-validate =="
appstreamcli validate --no-net --pedantic "$scratch"/root/usr/share/metainfo/*.metainfo.xml ||
  fail "appstreamcli rejects the metadata"
out=$(desktop-file-validate "$scratch/root/usr/share/applications/kov.desktop" 2>&1) && [ -z "$out" ] ||
  fail "desktop-file-validate: $out"
for size in 16 32 48 64 128 256; do
  icon=$scratch/root/usr/share/icons/hicolor/${size}x${size}/apps/kov.png
  [ "$(identify -format %wx%h "$icon")" = "${size}x${size}" ] || fail "no ${size}x${size} icon"
done

prefix=
if [ "$(id -u)" -eq 0 ]; then
  echo "== apt-get install =="
  # apt-get installs what the package depends on, as on a user's machine.
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null
  dpkg-query -L kov | grep -vx '/\.' | sort > "$scratch/files"
else
  echo "== not root: kov runs from the unpacked package in $scratch/root =="
  prefix=$scratch/root
fi

echo "== the installed kov =="
got=$("$prefix/usr/bin/kov" --version)
[ "$got" = "kov (KOV) $version" ] || fail "kov --version answers '$got'"
if [ -z "$prefix" ]; then
  [ "$(command -v kov)" = /usr/bin/kov ] || fail "kov on the PATH is $(command -v kov)"
  man -w kov >/dev/null || fail "man finds no page of kov"
  for f in /usr/share/applications/kov.desktop /usr/share/metainfo/org.example.kov.metainfo.xml \
           /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/kov.png; do
    [ -f "$f" ] || fail "the package installed no $f"
  done
fi
# The shell on a fresh home, headless: the default machine is made from the
# installed distribution, the Tree window writes its cache; nothing of that
# may land under /usr.
home=$scratch/home
mkdir -p "$home"
touch "$scratch/before"
printf 'wait 2\nclick 40 79\nwait 3\nkey Esc\nwait 2\nkey Esc\n' > "$scratch/tree.script"
(cd "$home" && HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state KOV_MACHINE= \
  KOV_DISPLAY=headless KOV_SCRIPT=$scratch/tree.script "$prefix/usr/bin/kov") > "$scratch/run.log" 2>&1 ||
  { cat "$scratch/run.log"; fail "the installed kov did not run the shell"; }
[ -f "$home/data/kov/C/UTILS/KOV.PRG" ] || fail "the default machine got no distribution"
[ -f "$home/data/kov/C/UTILS/KOVTREEC.DAT" ] || fail "the Tree window wrote no cache into C:\\UTILS"
written=$(find "$prefix/usr" -newer "$scratch/before" -path '*kov*' 2>/dev/null || true)
[ -z "$written" ] || fail "running kov wrote under /usr: $written"

if [ -z "$prefix" ]; then
  echo "== apt-get remove =="
  DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq kov >/dev/null
  left=
  while read -r path; do
    # The folders kov shares with other packages stay.
    if [ -e "$path" ] || [ -L "$path" ]; then
      dpkg-query -S "$path" >/dev/null 2>&1 || left="$left $path"
    fi
  done < "$scratch/files"
  [ -z "$left" ] || fail "apt-get remove left:$left"
  ! ls /var/lib/dpkg/info/kov.* >/dev/null 2>&1 || fail "dpkg still keeps records of kov"
fi
echo "package_test: $deb is lintian clean, installs, runs and leaves nothing behind"
