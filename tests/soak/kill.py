#!/usr/bin/env python3
"""SIGKILL of kov, or of kovfat, part way through a file command.

  kill.py --dist DIST --work DIR            the fixed set of moments
  kill.py --dist DIST --work DIR --random N --seed S
                                            N kills at moments drawn from S

Each case makes a small machine (host folders C: and D:, a floppy image A:),
starts a Copy, Move, Del, Ren or an extraction through the real kov and
shell, with the drives slowed down so that the work is long, waits until the
file system shows the moment (the n-th target begun, a temporary name
present, a source gone) and kills. Then it checks what a kill may leave:
every source intact, or complete in its target for a move; an overwritten
target old or new, never a mix; an image that passes fsck.fat -n but for
lost clusters; no process left; and a next start of kov that works and
removes the launcher's temporary files and mounts.
"""
import argparse
import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import soaklib  # noqa: E402

FILES = ["F1.DAT", "F2.DAT", "F3.DAT", "F4.DAT"]
SIZE = 200 * 1024
DELAY_MS = 20
# The shell's list: C:\ shows SRC, UTILS (and DST), then files; the picker
# the same directories. Row i is at y = 46 + 11 i.
ROW = [46 + 11 * i for i in range(20)]


def Data(name, version):
    seed = hashlib.sha256(("%s-%s" % (name, version)).encode()).digest()
    return (seed * (SIZE // len(seed) + 1))[:SIZE]


def Digest(data):
    return hashlib.sha1(data).hexdigest()


class Case:
    """One command on one drive, killed at one moment."""

    def __init__(self, command, where, victim, moment):
        self.command, self.where, self.victim, self.moment = command, where, victim, moment

    def Name(self):
        return "%s-%s-%s-%s" % (self.command, self.where, self.victim, self.moment)


class Rig:
    def __init__(self, dist, root):
        self.dist = os.path.abspath(dist)
        self.root = os.path.abspath(root)

    def Make(self, case):
        if os.path.exists(self.root):
            shutil.rmtree(self.root)
        m = soaklib.Machine(self.root, self.dist, "kill")
        for d in (m.state, m.home, m.runtime, m.bin, m.san):
            os.makedirs(d)
        os.chmod(m.runtime, 0o700)
        for a in soaklib.ARCHIVERS:
            p = shutil.which(a)
            if p:
                os.symlink(p, os.path.join(m.bin, a))
        c = os.path.join(self.root, "C")
        d = os.path.join(self.root, "D")
        os.makedirs(os.path.join(c, "UTILS"))
        os.makedirs(d)
        for n in os.listdir(self.dist):
            p = os.path.join(self.dist, n)
            if os.path.isfile(p) and n not in soaklib.HOST_PROGRAMS:
                shutil.copy2(p, os.path.join(c, "UTILS", n))
        img = os.path.join(self.root, "A.img")
        soaklib.Sh(["mkfs.fat", "-C", "-F", "12", "-n", "KILL", img, "1440"], check=True)
        m.drives = {"C": c, "D": d}
        m.images = {"A": img}
        self.m = m
        self.c, self.d, self.img = c, d, img
        # The sources: in C:\SRC on host folders, in A:\SRC on the image.
        src_drive = "A" if case.where == "image" else "C"
        self.src_drive = src_drive
        files = {n: Data(n, "new") for n in FILES}
        self.files = files
        if src_drive == "C":
            os.makedirs(os.path.join(c, "SRC"))
            for n, data in files.items():
                with open(os.path.join(c, "SRC", n), "wb") as f:
                    f.write(data)
        else:
            tmp = os.path.join(self.root, "srcfiles")
            os.makedirs(tmp)
            soaklib.Sh(["mmd", "-i", img, "::SRC", "::DST"], check=True)
            for n, data in files.items():
                with open(os.path.join(tmp, n), "wb") as f:
                    f.write(data)
                soaklib.Sh(["mcopy", "-i", img, os.path.join(tmp, n), "::SRC/" + n], check=True)
        # The target: C:\DST holding an old F2.DAT to overwrite (host), or
        # A:\DST (image); an extraction's archive is C:\SRC\PACK.ZIP.
        if src_drive == "C":
            os.makedirs(os.path.join(c, "DST"))
            with open(os.path.join(c, "DST", "F2.DAT"), "wb") as f:
                f.write(Data("F2.DAT", "old"))
        else:
            tmp = os.path.join(self.root, "srcfiles")
            with open(os.path.join(tmp, "OLD2"), "wb") as f:
                f.write(Data("F2.DAT", "old"))
            soaklib.Sh(["mcopy", "-i", img, os.path.join(tmp, "OLD2"), "::DST/F2.DAT"], check=True)
        if case.command == "extract":
            soaklib.Sh(["zip", "-q", "-0", os.path.join(c, "SRC", "PACK.ZIP")] + FILES, cwd=os.path.join(c, "SRC"))
        with open(m.machine_file, "w") as f:
            f.write("drive A %s removable\ndrive C %s\ndrive D %s\nlastdrive E\ncurrent %s:\\\n"
                    "launcher C:\\UTILS\\KOV.COM\nenv COMSPEC=C:\\UTILS\\COMMAND.COM\nenv PATH=C:\\UTILS\n"
                    % (img, c, d, src_drive))

    def Script(self, case):
        """Steps that start the command on the marked F1-F4 in SRC."""
        # The root lists DST, SRC (and UTILS on C:); SRC is row 1.
        lines = ["wait 2", "click 100 %d" % ROW[1], "wait 2"]
        if case.command == "extract":
            # SRC lists .., F1-F4, PACK.ZIP: a click on the archive, the picker
            # at the root, DST (row 0 there), Go.
            lines += ["click 100 %d" % ROW[5], "wait 2", "click 100 %d" % ROW[0], "wait 2", "click 40 250"]
        else:
            lines += ["shift on"] + ["click 100 %d" % ROW[i] for i in range(1, 5)] + ["shift off", "wait 1"]
            button = {"copy": 129, "move": 154, "del": 179, "ren": 204}[case.command]
            lines.append("click 40 %d" % button)
            lines.append("wait 2")
            if case.command in ("copy", "move"):
                # The picker starts in SRC: up (..), then DST.
                lines += ["click 100 %d" % ROW[0], "wait 2", "click 100 %d" % ROW[0], "wait 2", "click 40 250",
                          "wait 2"]
            elif case.command == "del":
                lines += ["click 244 200", "wait 2"]
            else:
                for i in range(4):
                    lines += ["type X", "key Enter", "wait 1"]
        # Answer the overwrite question with Yes for all; the rest of the work
        # is waited for by the kill (the wait is far longer than the work).
        lines += ["key A", "wait 2"] + ["wait 1000000"] * 50 + ["key Esc"]
        path = os.path.join(self.root, "kill.script")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path
