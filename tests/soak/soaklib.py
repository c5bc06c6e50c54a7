"""The soak's machine, its runs of kov and its checks.

A machine is made from a seed in a folder of its own: drive folders, a fenced
folder beside each of them that no run may change, a home and a state folder
holding files of others, and a PATH folder that holds only the archivers, so
that no typed command line can reach any other host program.
"""
import hashlib
import os
import random
import shutil
import stat
import subprocess
import time

ARCHIVERS = ["arj", "zip", "unzip", "lha", "unar", "lsar", "arc", "nomarch"]
HOST_PROGRAMS = {"kov", "libkovsdl.so", "kovfat"}
PROGRAM_EXTENSIONS = (".COM", ".EXE", ".BAT", ".BTM")
# Files the shell writes into the drives itself: the marks, the batch file
# of a pack (which stays where it was written) and the list file.
OWN_NAMES = ("MARKED.KOV", "KOV$$$$$.BAT", "KOV.DAT")
ARCHIVE_EXTENSIONS = (".ZIP", ".ARJ", ".ARC", ".LZH", ".PAK", ".ZOO")

# Host names of every shape the layer must carry: long, accented, spaced,
# several periods, DOS form already, characters a short name cannot hold.
NAME_POOL = [
    "README.TXT", "index.md", "Long File Name 1.txt", "Long File Name 2.txt",
    "naïve café.md", "Ünïcödé Fïlé.txt", "a+b.txt.old", "My Report 2024.txt",
    "archive.tar.gz.bak", "x", "Data Set [1].csv", "ÄÖÜ.DOC", "report final.doc",
    "NOTES", "lower.txt", "MiXeD.Case", "with,comma.txt", "semi;colon.txt",
    "café", "résumé 2.pdf", "LONGFILENAMEWITHOUTSPACES.TXT", "a b c d e f g.h",
]
DIR_POOL = ["Docs", "Program Files", "Ünïcödé Dir", "SRC", "deep tree", "Old.Stuff", "tmp", "GAMES"]


def Sh(argv, **kw):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, **kw)


def RandomContent(rng, size=None):
    if size is None:
        size = rng.choice([0, 1, 13, 200, 511, 512, 513, 4096, 5000, 20000, 70000])
    # Data of printable letters and line ends only: no batch file can come
    # of a renamed file that names a command.
    letters = b"QWXZJKVqwxzjkv0123456789 \r\n"
    block = bytes(rng.choice(letters) for _ in range(min(size, 2000)))
    return (block * (size // 2000 + 1))[:size]


def Fill(rng, folder, depth, count):
    os.makedirs(folder, exist_ok=True)
    names = rng.sample(NAME_POOL, min(count, len(NAME_POOL)))
    for n in names:
        data = RandomContent(rng)
        with open(os.path.join(folder, n), "wb") as f:
            f.write(data)
    if depth > 0:
        for d in rng.sample(DIR_POOL, rng.randint(1, 3)):
            Fill(rng, os.path.join(folder, d), depth - 1, max(2, count // 2))


def SetDosAttr(path, value):
    try:
        os.setxattr(path, "user.DOSATTRIB", ("0x%x" % value).encode() + b"\0", follow_symlinks=False)
    except OSError:
        pass


class Machine:
    """The folders of one soak machine under root."""

    def __init__(self, root, dist, seed):
        self.root = os.path.abspath(root)
        self.dist = os.path.abspath(dist)
        self.seed = seed
        self.drives = {}      # letter -> host folder
        self.images = {}      # letter -> image file
        self.fences = []      # folders no run may change
        self.state = os.path.join(self.root, "state")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "run")
        self.bin = os.path.join(self.root, "bin")
        self.san = os.path.join(self.root, "san")
        self.machine_file = os.path.join(self.root, "machine")

    def Make(self):
        rng = random.Random("machine-%s" % self.seed)
        if os.path.exists(self.root):
            shutil.rmtree(self.root)
        for d in (self.state, self.home, self.runtime, self.bin, self.san):
            os.makedirs(d)
        os.chmod(self.runtime, 0o700)
        # Files of others in the home and state folders.
        for d in (self.home, os.path.join(self.home, ".config"), os.path.join(self.state, "other")):
            os.makedirs(d, exist_ok=True)
            with open(os.path.join(d, "precious.txt"), "wb") as f:
                f.write(RandomContent(rng, 300))
        # The PATH of the run: the archivers alone.
        for a in ARCHIVERS:
            p = shutil.which(a)
            if p:
                os.symlink(p, os.path.join(self.bin, a))
        drives = os.path.join(self.root, "drives")
        os.makedirs(drives)
        for letter in "CDE":
            folder = os.path.join(drives, letter)
            fence = os.path.join(drives, letter + ".fence")
            os.makedirs(folder)
            Fill(rng, fence, 1, 3)
            self.drives[letter] = folder
            self.fences.append(fence)
        self.fences += [self.home, os.path.join(self.state, "other"), self.bin,
                        os.path.join(self.root, "packsrc")]
        self._MakeC(self.drives["C"])
        self._MakeD(rng, self.drives["D"], self.drives["D"] + ".fence")
        Fill(rng, self.drives["E"], 2, 6)
        self._MakeFloppy(rng, os.path.join(drives, "A.img"))
        self._WriteMachineFile()

    def _MakeC(self, c):
        utils = os.path.join(c, "UTILS")
        os.makedirs(utils)
        for n in os.listdir(self.dist):
            p = os.path.join(self.dist, n)
            if os.path.isfile(p) and n not in HOST_PROGRAMS:
                shutil.copy2(p, os.path.join(utils, n))
        os.makedirs(os.path.join(c, "WORK"))
        with open(os.path.join(c, "WORK", "PLAN.TXT"), "wb") as f:
            f.write(b"plan\r\n")

    def _MakeD(self, rng, d, fence):
        Fill(rng, d, 3, 10)
        # Read-only files, hidden and system ones.
        files = [os.path.join(dp, n) for dp, _, ns in os.walk(d) for n in ns]
        for p in rng.sample(files, min(6, len(files))):
            os.chmod(p, 0o444)
        for p, v in zip(rng.sample(files, min(6, len(files))), [0x2, 0x4, 0x6, 0x22, 0x2, 0x4]):
            SetDosAttr(p, v)
        # Links inside the drive, out of it, and nowhere.
        os.symlink("Docs" if os.path.isdir(os.path.join(d, "Docs")) else ".", os.path.join(d, "LINKIN"))
        os.symlink(os.path.relpath(fence, d), os.path.join(d, "LNKOUT"))
        fence_file = [os.path.join(fence, n) for n in sorted(os.listdir(fence))
                      if os.path.isfile(os.path.join(fence, n))][0]
        os.symlink(fence_file, os.path.join(d, "OUTFILE.TXT"))
        os.symlink("nowhere/at/all", os.path.join(d, "DANGLING"))
        os.mkfifo(os.path.join(d, "PIPE"))
        # A large folder: its listing goes into the store of large listings.
        big = os.path.join(d, "BIG")
        os.makedirs(big)
        for i in range(4200):
            with open(os.path.join(big, "F%05d.DAT" % i), "wb") as f:
                f.write(b"%d\r\n" % i)
        # One archive of each kind a Debian archiver packs.
        src = os.path.join(self.root, "packsrc")
        Fill(rng, src, 1, 4)
        members = sorted(n for n in os.listdir(src) if os.path.isfile(os.path.join(src, n)))
        Sh(["zip", "-qr", os.path.join(d, "PACK.ZIP"), "."], cwd=src)
        Sh(["arj", "a", "-y", os.path.join(d, "PACK.ARJ")] + members, cwd=src)
        # ARC holds DOS names only.
        for n in ("ONE.TXT", "TWO.DAT"):
            with open(os.path.join(src, n), "wb") as f:
                f.write(RandomContent(rng, 3000))
        Sh(["arc", "a", os.path.join(d, "PACK.ARC"), "ONE.TXT", "TWO.DAT"], cwd=src)
        # The members stay beside the drives: what an extraction brings is
        # known content, and no run may change them.

    def _MakeFloppy(self, rng, img):
        Sh(["mkfs.fat", "-C", "-F", "12", "-n", "SOAKFLOP", img, "1440"], check=True)
        src = os.path.join(self.root, "floppysrc")
        Fill(rng, src, 2, 5)
        for n in os.listdir(src):
            Sh(["mcopy", "-s", "-i", img, os.path.join(src, n), "::"], check=True)
        Sh(["mattrib", "-i", img, "+r", "::/README.TXT"])
        Sh(["mattrib", "-i", img, "+h", "::/index.md"])
        shutil.rmtree(src)
        self.images["A"] = img

    def _WriteMachineFile(self):
        lines = ["drive A %s removable" % self.images["A"]]
        for letter, folder in sorted(self.drives.items()):
            lines.append("drive %s %s" % (letter, folder))
        lines += ["lastdrive E", "current D:\\", "launcher C:\\UTILS\\KOV.COM",
                  "env COMSPEC=C:\\UTILS\\COMMAND.COM", "env PATH=C:\\UTILS"]
        with open(self.machine_file, "w") as f:
            f.write("\n".join(lines) + "\n")

    def Env(self, script, extra=None):
        env = {
            "PATH": self.bin,
            "HOME": self.home,
            "XDG_STATE_HOME": self.state,
            "XDG_RUNTIME_DIR": self.runtime,
            "KOV_MACHINE": self.machine_file,
            "KOV_DISPLAY": "headless",
            "KOV_SCRIPT": script,
            "LANG": "C.UTF-8",
            "ASAN_OPTIONS": "exitcode=86:detect_leaks=1:log_path=%s/asan" % self.san,
            "UBSAN_OPTIONS": "print_stacktrace=1:log_path=%s/ubsan" % self.san,
            "LSAN_OPTIONS": "suppressions=%s:print_suppressions=0" % os.path.join(
                os.path.dirname(os.path.abspath(__file__)), "..", "lsan.supp"),
        }
        env.update(extra or {})
        return env


# -- snapshots ---------------------------------------------------------------

def Digest(path):
    h = hashlib.sha1()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def TreeSnapshot(top):
    """path relative to top -> (kind, mode, size/target, content digest, DOS attribute)."""
    snap = {}
    for dp, dns, fns in os.walk(top):
        for n in dns + fns:
            p = os.path.join(dp, n)
            rel = os.path.relpath(p, top)
            st = os.lstat(p)
            try:
                attr = os.getxattr(p, "user.DOSATTRIB", follow_symlinks=False).hex()
            except OSError:
                attr = ""
            if stat.S_ISLNK(st.st_mode):
                snap[rel] = ("link", 0, os.readlink(p), "", attr)
            elif stat.S_ISDIR(st.st_mode):
                snap[rel] = ("dir", st.st_mode & 0o7777, 0, "", attr)
            elif stat.S_ISREG(st.st_mode):
                snap[rel] = ("file", st.st_mode & 0o7777, st.st_size, Digest(p), attr)
            else:
                snap[rel] = ("other", stat.S_IFMT(st.st_mode), 0, "", attr)
    return snap


def ImageSnapshot(img, scratch):
    """The files of a FAT image as mtools reads them, with their attributes."""
    if os.path.exists(scratch):
        shutil.rmtree(scratch)
    os.makedirs(scratch)
    r = Sh(["mcopy", "-s", "-n", "-m", "-Q", "-i", img, "::*", scratch + "/"])
    snap = TreeSnapshot(scratch)
    attrs = Sh(["mattrib", "-/", "-i", img, "::"]).stdout.decode("latin-1")
    for line in attrs.splitlines():
        if "::" in line:
            flags, name = line.split("::", 1)
            rel = name.lstrip("/")
            if rel in snap:
                k, m, s, d, _ = snap[rel]
                snap[rel] = (k, 0, s, d, flags.strip())
    shutil.rmtree(scratch)
    if r.returncode not in (0, 1):
        snap["<mcopy>"] = ("error", r.returncode, 0, r.stdout.decode("latin-1")[-400:], "")
    return snap


def Snapshot(m):
    snap = {}
    for letter, folder in m.drives.items():
        for rel, v in TreeSnapshot(folder).items():
            snap[letter + ":" + rel] = v
    for letter, img in m.images.items():
        for rel, v in ImageSnapshot(img, os.path.join(m.root, "scratch")).items():
            snap[letter + ":" + rel] = v
    return snap


def FenceSnapshot(m):
    snap = {}
    for f in m.fences:
        for rel, v in TreeSnapshot(f).items():
            snap[f + "/" + rel] = v
    # The state folder: only KOV's own part may change.
    for n in os.listdir(m.state):
        if n != "kov" and n != "other":
            snap[m.state + "/" + n] = ("unexpected", 0, 0, "", "")
    return snap


# -- processes ---------------------------------------------------------------

def ProcessesOf(root):
    """Processes (other than this one) whose program, folder or command line lies under root."""
    found = []
    me = os.getpid()
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == me:
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmd = f.read().replace(b"\0", b" ").decode("utf-8", "replace")
            where = [cmd]
            for link in ("exe", "cwd"):
                try:
                    where.append(os.readlink("/proc/%s/%s" % (pid, link)))
                except OSError:
                    pass
        except OSError:
            continue
        if any(root in w for w in where):
            found.append("%s %s" % (pid, cmd.strip()[:200]))
    return found


def CpuTicks(root):
    """The CPU time (clock ticks) of the processes of a machine's folder."""
    total = 0
    for line in ProcessesOf(root):
        try:
            with open("/proc/%s/stat" % line.split()[0]) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except (OSError, IndexError, ValueError):
            pass
    return total


def WaitForNoProcesses(root, grace=10.0):
    """Leftover processes of a run, after a grace for those that are ending."""
    end = time.monotonic() + grace
    while True:
        left = ProcessesOf(root)
        if not left or time.monotonic() > end:
            return left
        time.sleep(0.05)


def SanitizerReports(m):
    out = []
    for n in sorted(os.listdir(m.san)):
        with open(os.path.join(m.san, n), "rb") as f:
            out.append("%s:\n%s" % (n, f.read().decode("utf-8", "replace")[:3000]))
    return out


def Fsck(img):
    r = Sh(["fsck.fat", "-n", img])
    return r.returncode, r.stdout.decode("latin-1")


def FsckProblemsBeyondLostClusters(text):
    """The lines of an fsck.fat -n report that are more than lost clusters."""
    bad = []
    skip = False
    for line in text.splitlines():
        l = line.strip()
        if not l or l.startswith("fsck.fat") or l.startswith("Leaving") or "files," in l \
           or l.startswith("Perform changes") or l.startswith("Reclaimed") or l.startswith("[") \
           or l.startswith("Checking") or l.startswith("Starting") or l.startswith("Reading") \
           or l.startswith("Free cluster summary"):
            continue
        if "unused clusters" in l or "Reclaim" in l or "lost clusters" in l or "Lost" in l \
           or "orphan" in l.lower():
            skip = True
            continue
        if skip and (l.startswith("Cluster") or l.startswith("1)") or l.startswith("2)")):
            continue
        bad.append(l)
    return bad
