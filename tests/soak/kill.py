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


SMALL = 1500          # small files in SRC\SMALL on a host folder, for Del
SMALL_IMAGE = 400     # the same on the image


class Rig:
    def __init__(self, dist, root):
        self.dist = os.path.abspath(dist)
        self.root = os.path.abspath(root)
        self.extra_delay = 0.0

    def Make(self, case):
        if os.path.exists(self.root):
            shutil.rmtree(self.root)
        m = soaklib.Machine(self.root, self.dist, "kill")
        for d in (m.state, m.home, m.runtime, m.bin, m.san, os.path.join(self.root, "tmp")):
            os.makedirs(d)
        os.chmod(m.runtime, 0o700)
        for a in soaklib.ARCHIVERS:
            p = shutil.which(a)
            if p:
                os.symlink(p, os.path.join(m.bin, a))
        c = os.path.join(self.root, "C")
        os.makedirs(os.path.join(c, "UTILS"))
        for n in os.listdir(self.dist):
            p = os.path.join(self.dist, n)
            if os.path.isfile(p) and n not in soaklib.HOST_PROGRAMS:
                shutil.copy2(p, os.path.join(c, "UTILS", n))
        img = os.path.join(self.root, "A.img")
        soaklib.Sh(["mkfs.fat", "-C", "-F", "12", "-n", "KILL", img, "1440"], check=True)
        m.drives = {"C": c}
        m.images = {"A": img}
        self.m, self.c, self.img = m, c, img
        self.src, self.dst = case.source, case.target
        self.new = {n: Data(n, "new") for n in FILES}
        self.old = {"F2.DAT": Data("F2.DAT", "old")}
        stage = os.path.join(self.root, "stage")
        os.makedirs(os.path.join(stage, "SRC", "SMALL") if case.command == "del" else os.path.join(stage, "SRC"))
        os.makedirs(os.path.join(stage, "DST"))
        for n, data in self.new.items():
            with open(os.path.join(stage, "SRC", n), "wb") as f:
                f.write(data)
        with open(os.path.join(stage, "DST", "F2.DAT"), "wb") as f:
            f.write(self.old["F2.DAT"])
        if case.command == "del":
            for i in range(SMALL if self.src == "C" else SMALL_IMAGE):
                with open(os.path.join(stage, "SRC", "SMALL", "S%04d.DAT" % i), "wb") as f:
                    f.write(b"%d" % i)
        if case.command == "extract":
            soaklib.Sh(["zip", "-q", "-0", "PACK.ZIP"] + FILES, cwd=os.path.join(stage, "SRC"), check=True)
            soaklib.Sh(["arc", "a", "PACK.ARC"] + FILES, cwd=os.path.join(stage, "SRC"), check=True)
        # The source directory on its drive, the target directory on its own.
        for letter, part in ((self.src, "SRC"), (self.dst, "DST")):
            if letter == "C":
                shutil.copytree(os.path.join(stage, part), os.path.join(c, part))
            else:
                soaklib.Sh(["mcopy", "-s", "-i", img, os.path.join(stage, part), "::"], check=True)
        for letter, part in (("C", "SRC"), ("C", "DST"), ("A", "SRC"), ("A", "DST")):
            if letter == "C" and not os.path.exists(os.path.join(c, part)):
                os.makedirs(os.path.join(c, part))
            if letter == "A" and soaklib.Sh(["mdir", "-i", img, "::" + part]).returncode != 0:
                soaklib.Sh(["mmd", "-i", img, "::" + part], check=True)
        shutil.rmtree(stage)
        with open(m.machine_file, "w") as f:
            f.write("drive A %s removable\ndrive C %s\nlastdrive E\ncurrent %s:\\\n"
                    "launcher C:\\UTILS\\KOV.COM\nenv COMSPEC=C:\\UTILS\\COMMAND.COM\nenv PATH=C:\\UTILS\n"
                    % (img, c, self.src))

    def Script(self, case):
        """Steps that start the command, then a wait far longer than its work."""
        drive_button = {"A": 122, "C": 172}
        # The picker starts in SRC: up to the root on the same drive, or the
        # other drive's root; there DST is the first row.
        if self.dst == self.src:
            to_root = ["click 100 %d" % ROW[0], "wait 2"]
        else:
            to_root = ["click %d 30" % drive_button[self.dst], "wait 2"]
        lines = ["wait 2"]
        if case.command == "del":
            # The root lists DST, SRC (and UTILS): SRC and its whole tree.
            lines += ["shift on", "click 100 %d" % ROW[1], "shift off", "click 40 179", "wait 2",
                      "click 240 155", "wait 2"]
        else:
            lines += ["click 100 %d" % ROW[1], "wait 2"]    # into SRC
            if case.command == "extract":
                # SRC lists .., F1-F4, PACK.ARC, PACK.ZIP; the picker starts
                # in SRC: its drive's root, then DST.
                row = 5 if case.archive == "arc" else 6
                lines += ["click 100 %d" % ROW[row], "wait 2"] + to_root + [
                    "click 100 %d" % ROW[0], "wait 2", "click 40 250", "wait 2"]
            else:
                lines += ["shift on"] + ["click 100 %d" % ROW[i] for i in range(1, 5)] + ["shift off", "wait 1"]
                button = {"copy": 129, "move": 154, "ren": 204}[case.command]
                lines += ["click 40 %d" % button, "wait 2"]
                if case.command in ("copy", "move"):
                    lines += to_root + ["click 100 %d" % ROW[0], "wait 2", "click 40 250", "wait 2",
                                        "click 380 207", "wait 2"]   # All
                else:
                    lines += ["type G1.DAT", "key Enter", "wait 2"]
        lines += ["wait 2000000"] * 60 + ["key Esc"]
        path = os.path.join(self.root, "kill.script")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path

    # -- where things are while kov runs ---------------------------------------
    def Folder(self, letter, part):
        """The host folder of a directory of the drive while kov runs ("" before the mount)."""
        if letter == "C":
            return os.path.join(self.c, part)
        mounts = os.path.join(self.m.runtime, "kov-mounts")
        try:
            for n in os.listdir(mounts):
                # The image's mount is looked at through kov's own view of
                # the file system, where its FUSE server answers.
                p = "/proc/%d/root%s/%s/%s/%s" % (self.kov_pid, mounts, n, letter, part)
                if os.path.isdir(p):
                    return p
        except OSError:
            pass
        return ""

    def List(self, letter, part):
        folder = self.Folder(letter, part)
        try:
            return {n: os.stat(os.path.join(folder, n)).st_size for n in os.listdir(folder)} if folder else None
        except OSError:
            return None

    def Reached(self, case):
        """Whether the file system shows the case's moment."""
        mo = case.moment
        # Only what the moment needs is listed: each listing of the image is
        # a request its server answers between the command's own.
        if mo == "first-gone":
            small = self.List(self.src, "SRC/SMALL")
            total = SMALL if self.src == "C" else SMALL_IMAGE
            return small is not None and 0 < len(small) < total
        dst = self.List(self.dst, "DST") if mo not in ("source-gone", "renamed") else None
        src = self.List(self.src, "SRC") if mo in ("source-gone", "renamed") else None
        if mo == "first-begun":
            return dst is not None and dst.get("F1.DAT", 0) > 0
        if mo == "last-begun":
            return dst is not None and dst.get("F4.DAT", 0) > 0
        if mo == "overwriting":
            # The new F2.DAT under its temporary name, or (were it written in
            # place) the old one cut short.
            return dst is not None and (any(n.upper().startswith("KOV") and n.endswith(".$$$") for n in dst)
                                        or 0 < dst.get("F2.DAT", SIZE) < SIZE)
        if mo == "source-gone":
            return src is not None and "F1.DAT" not in src and "F2.DAT" in src
        if mo == "renamed":
            return src is not None and "G1.DAT" in src
        if mo == "question":
            return dst is not None and dst.get("F1.DAT", 0) == SIZE
        if mo == "staging":
            return dst is not None and any(n.startswith(".kov-unpack-") for n in dst)
        raise ValueError(mo)

    def Victim(self, case, kov):
        if case.victim == "kov":
            return kov.pid
        for line in soaklib.ProcessesOf(self.root):
            pid, cmd = line.split(" ", 1)
            if "kovfat" in cmd:
                return int(pid)
        return None

    # -- one case ---------------------------------------------------------------
    def Run(self, case):
        """Returns (reached, problems)."""
        self.Make(case)
        script = self.Script(case)
        env = self.m.Env(script, {"KOV_SLOW_DRIVES": "A:%d,C:%d" % (DELAY_MS, DELAY_MS),
                                  "TMPDIR": os.path.join(self.root, "tmp")})
        kov = subprocess.Popen([os.path.join(self.dist, "kov")], cwd=self.root, env=env, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        reached = False
        self.kov_pid = kov.pid
        while kov.poll() is None:
            if self.Reached(case):
                reached = True
                break
            time.sleep(0.0005)
        problems = []
        if reached:
            # The random form kills somewhat after the moment, anywhere in
            # the work that follows it.
            time.sleep(self.extra_delay)
            pid = self.Victim(case, kov)
            if pid is None:
                problems.append("no %s process to kill" % case.victim)
            else:
                os.kill(pid, signal.SIGKILL)
        if kov.poll() is None and case.victim == "kovfat":
            # The shell meets the lost drive; the script's Esc ends it, or
            # kov goes on, which is killed here as the last act of the case.
            end = time.monotonic() + 20
            while kov.poll() is None and time.monotonic() < end:
                time.sleep(0.01)
            if kov.poll() is None:
                kov.kill()
        out = kov.communicate()[0].decode("utf-8", "replace")
        if not reached:
            return False, ["the moment never came: kov ended with %s: %s" % (kov.returncode, out[-600:])]
        left = soaklib.WaitForNoProcesses(self.root)
        if left:
            problems.append("left running after the kill: " + "; ".join(left))
            for line in left:
                try:
                    os.kill(int(line.split()[0]), signal.SIGKILL)
                except OSError:
                    pass
        problems += self.CheckAfterKill(case)
        problems += self.CheckNextStart(case)
        return True, problems

    def Files(self, letter, part):
        """name -> bytes of the regular files of a directory, read while kov is not running."""
        if letter == "C":
            folder = os.path.join(self.c, part)
            out = {}
            if os.path.isdir(folder):
                for n in os.listdir(folder):
                    p = os.path.join(folder, n)
                    if os.path.isfile(p):
                        with open(p, "rb") as f:
                            out[n] = f.read()
            return out
        scratch = os.path.join(self.root, "scratch")
        if os.path.exists(scratch):
            shutil.rmtree(scratch)
        os.makedirs(scratch)
        soaklib.Sh(["mcopy", "-n", "-m", "-Q", "-i", self.img, "::%s/*" % part, scratch + "/"])
        out = {}
        for n in os.listdir(scratch):
            p = os.path.join(scratch, n)
            if os.path.isfile(p):
                with open(p, "rb") as f:
                    out[n] = f.read()
        shutil.rmtree(scratch)
        return out

    def CheckAfterKill(self, case):
        problems = []
        rc, text = soaklib.Fsck(self.img)
        if rc != 0:
            bad = soaklib.FsckProblemsBeyondLostClusters(text)
            if bad:
                problems.append("fsck.fat -n finds more than lost clusters: " + " | ".join(bad[:8]))
        src = self.Files(self.src, "SRC")
        dst = self.Files(self.dst, "DST")
        for n, data in self.new.items():
            here = src.get(n)
            if case.command == "ren":
                g = src.get("G" + n[1:])
                if (here == data) == (g == data):
                    problems.append("%s: not exactly one of %s and its new name holds it whole" % (n, n))
                continue
            if here is not None and here != data:
                problems.append("source %s changed: %d bytes, not its own" % (n, len(here)))
            if here is None:
                if case.command == "move" and dst.get(n) != data:
                    problems.append("a move lost %s: gone from the source and not whole in the target" % n)
                if case.command in ("copy", "extract"):
                    problems.append("source %s gone" % n)
            there = dst.get(n)
            if case.command in ("copy", "move", "extract") and there is not None:
                if n in self.old:
                    if there not in (self.old[n], data):
                        problems.append("target %s is neither its old content nor the new one (%d bytes)"
                                        % (n, len(there)))
                elif there != data[: len(there)]:
                    problems.append("partial target %s is not the start of its source" % n)
        if case.command in ("copy", "move", "ren", "del") and "F2.DAT" in self.old:
            if dst.get("F2.DAT") not in (self.old["F2.DAT"], self.new["F2.DAT"]):
                problems.append("DST\\F2.DAT is neither old nor new")
        if case.command == "del":
            small = self.Files(self.src, "SRC/SMALL")
            for n, data in small.items():
                if data != b"%d" % int(n[1:5]):
                    problems.append("SRC\\SMALL\\%s changed" % n)
        return problems

    def CheckNextStart(self, case):
        """The next start works on the same machine and cleans up after the killed run."""
        problems = []
        shot = os.path.join(self.root, "next.png")
        script = os.path.join(self.root, "next.script")
        with open(script, "w") as f:
            f.write("wait 2\nclick 122 30\nwait 2\nshot %s\nkey Esc\n" % shot)
        r = soaklib.Sh([os.path.join(self.dist, "kov")], cwd=self.root, env=self.m.Env(script), timeout=120)
        out = r.stdout.decode("utf-8", "replace")
        if r.returncode != 0 or not os.path.exists(shot):
            problems.append("the next start failed (%d): %s" % (r.returncode, out[-600:]))
        mounts = os.path.join(self.m.runtime, "kov-mounts")
        if os.path.isdir(mounts) and os.listdir(mounts):
            problems.append("mounts left after the next start: %s" % os.listdir(mounts))
        tmp = os.path.join(self.root, "tmp")
        if os.listdir(tmp):
            problems.append("the launcher's temporary files left after the next start: %s" % os.listdir(tmp))
        for dp, dns, _ in os.walk(self.c):
            for n in dns:
                if n.startswith(".kov-unpack-"):
                    problems.append("staging folder %s left after the next start" % os.path.join(dp, n))
        for rep in soaklib.SanitizerReports(self.m):
            problems.append("sanitizer: " + rep)
        left = soaklib.WaitForNoProcesses(self.root)
        if left:
            problems.append("left running after the next start: " + "; ".join(left))
        return problems


class Case:
    """One command from one drive to another, killed at one moment."""

    def __init__(self, command, source, target, victim, moment, archive="zip"):
        self.command, self.source, self.target = command, source, target
        self.victim, self.moment, self.archive = victim, moment, archive

    def Name(self):
        return "%s%s-%s-to-%s-kill-%s-at-%s" % (self.command, "" if self.command != "extract" else "-" + self.archive,
                                               self.source, self.target, self.victim, self.moment)


def FixedCases():
    cases = []
    for src, dst in (("C", "C"), ("C", "A")):
        for mo in ("first-begun", "overwriting", "last-begun"):
            cases.append(Case("copy", src, dst, "kov", mo))
    for src, dst in (("C", "A"), ("A", "C")):
        for mo in ("first-begun", "source-gone", "last-begun"):
            cases.append(Case("move", src, dst, "kov", mo))
    for src in ("C", "A"):
        cases.append(Case("del", src, src, "kov", "first-gone"))
        cases.append(Case("ren", src, src, "kov", "renamed"))
    cases.append(Case("extract", "C", "C", "kov", "question", "zip"))
    cases.append(Case("extract", "C", "C", "kov", "staging", "arc"))
    # kovfat killed under the shell's work on the image.
    for mo in ("first-begun", "overwriting", "last-begun"):
        cases.append(Case("copy", "C", "A", "kovfat", mo))
    for src, dst in (("C", "A"), ("A", "C")):
        cases.append(Case("move", src, dst, "kovfat", "first-begun"))
    cases.append(Case("del", "A", "A", "kovfat", "first-gone"))
    cases.append(Case("ren", "A", "A", "kovfat", "renamed"))
    return cases


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dist", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--random", type=int, default=0, help="this many kills at random moments")
    ap.add_argument("--seed", default="1")
    ap.add_argument("--only", default="", help="run the cases whose name holds this")
    ap.add_argument("--except", dest="but", default="", help="leave out the cases whose name holds this")
    args = ap.parse_args()
    rig = Rig(args.dist, os.path.join(os.path.abspath(args.work), "m"))
    if args.random:
        rng = random.Random("kill-%s" % args.seed)
        fixed = [c for c in FixedCases() if args.only in c.Name() and not (args.but and args.but in c.Name())]
        cases = [rng.choice(fixed) for _ in range(args.random)]
    else:
        cases = [c for c in FixedCases() if args.only in c.Name() and not (args.but and args.but in c.Name())]
    failed = 0
    for case in cases:
        if args.random:
            global DELAY_MS
            DELAY_MS = rng.choice([5, 10, 20, 40])
            rig.extra_delay = rng.choice([0, 0, rng.uniform(0, 0.4)])
        reached, problems = rig.Run(case)
        tries = 1
        # A moment the file system never showed (the work was quicker than
        # the look at it) is tried again, at most twice.
        while not reached and tries < 3:
            reached, problems = rig.Run(case)
            tries += 1
        status = "ok" if reached and not problems else "FAILED"
        print("%-55s %s%s" % (case.Name(), status, "" if tries == 1 else " (%d tries)" % tries), flush=True)
        for p in problems:
            print("    " + p.strip()[:2000])
        if status != "ok":
            failed += 1
            # The image as the kill left it, for a closer look.
            kept = os.path.join(os.path.abspath(args.work), "%s.img" % case.Name())
            shutil.copyfile(rig.img, kept)
            print("    the image is kept in %s" % kept)
    print("%d of %d kill cases failed" % (failed, len(cases)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
