#!/usr/bin/env bash
# Makes the FAT images of the fat_image seed corpus with mkfs.fat and mtools:
# small images (tens of KiB) with files, long names, nested directories, a
# label and a partition table. Run from anywhere; writes into
# fuzz/corpus/fat_image/.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/corpus/fat_image"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=0

printf 'hello from a small file\r\n' >"$work/small.txt"
head -c 5000 /dev/zero | tr '\0' 'x' >"$work/five.bin"
printf 'a file with a long name\n' >"$work/long.txt"

# Files, a long name, a subdirectory with a file, a label.
img="$work/files.img"
mkfs.fat -C -F 12 -r 32 -s 1 -R 1 -n SEEDFILES -i 1234ABCD "$img" 40 >/dev/null
mcopy -i "$img" "$work/small.txt" ::SMALL.TXT
mcopy -i "$img" "$work/five.bin" ::FIVE.BIN
mcopy -i "$img" "$work/long.txt" "::A file with a long name.txt"
mmd -i "$img" ::SUB
mcopy -i "$img" "$work/small.txt" ::SUB/INNER.TXT
cp "$img" "$out/mkfs-files.img"

# Nested directories, names of every length, a subdirectory that needs more
# than one cluster of entries.
img="$work/tree.img"
mkfs.fat -C -F 12 -s 1 -i 2345BCDE "$img" 64 >/dev/null
mmd -i "$img" ::DOS ::DOS/DEEP ::DOS/DEEP/DEEPER "::Program Files" "::Program Files/Some Tool"
for i in $(seq 1 20); do
  mcopy -i "$img" "$work/small.txt" "::Program Files/entry number $i with a long name.txt"
done
mcopy -i "$img" "$work/five.bin" ::DOS/DEEP/DEEPER/DATA.BIN
mattrib -i "$img" +r +h ::DOS/DEEP/DEEPER/DATA.BIN
cp "$img" "$out/mkfs-tree.img"

# The file system inside the first partition of a partition table.
img="$work/part.img"
mkfs.fat -C -F 12 -r 32 -f 1 -s 1 --offset 1 -i 3456CDEF "$img" 40 >/dev/null
mcopy -i "$img@@512" "$work/small.txt" ::INPART.TXT
mmd -i "$img@@512" "::In a partition"
# The table: one FAT12 partition (type 01h) from sector 1 to the end.
python3 - "$img" <<'PY'
import struct, sys
path = sys.argv[1]
with open(path, "r+b") as f:
    f.seek(0, 2)
    sectors = f.tell() // 512
    entry = struct.pack("<B3sB3sII", 0x80, b"\0\2\0", 0x01, b"\0\0\0", 1, sectors - 1)
    f.seek(446)
    f.write(entry)
    f.seek(510)
    f.write(b"\x55\xaa")
PY
cp "$img" "$out/mkfs-partitioned.img"
# A very small image (12 KiB, one sector a cluster, one root sector) made by
# mformat, where most of the bytes are structure.
img="$work/tiny.img"
head -c 12288 /dev/zero >"$img"
mformat -i "$img" -T 24 -h 1 -s 24 -c 1 -r 1 -L 1 -v TINY -N 4567DEF0 ::
mcopy -i "$img" "$work/small.txt" "::a long name.txt"
mmd -i "$img" ::D
mcopy -i "$img" "$work/small.txt" ::D/F.TXT
cp "$img" "$out/mformat-tiny.img"
# The same with the directory's short name "D/" (a slash, which fsck.fat
# calls a bad short name): a listing must never hand such a name to the host.
python3 - "$img" "$out/crash-short-name-with-slash.img" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.find(b"D          \x10")
data[at + 1] = ord("/")
open(sys.argv[2], "wb").write(data)
PY
ls -l "$out"
