#!/usr/bin/env python3
"""A seeded soak of the real kov and shell.

  soak.py --dist DIST --screen SOAK_SCREEN --work DIR [--seconds N] [--seed S]
  soak.py --dist DIST --screen SOAK_SCREEN --work DIR --replay FILE

Makes a machine from the seed, feeds the shell chunks of random actions (a
run of kov each), and checks after every chunk that kov and the shell answered
and ended, that no sanitizer spoke, that no process was left, that nothing
outside the drives changed, that what the run did not act on is as it was and
that the floppy image passes fsck.fat -n. A failing seed is shortened by delta
debugging to a small script that still fails the same way.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import soaklib  # noqa: E402
import steps  # noqa: E402

CHUNK = 100          # actions between two checks
WATCHDOG = 30.0      # seconds a run may go without a new frame and without work
BUSY_LIMIT = 300.0   # seconds a run may work without a new frame
EPOCH = 20           # chunks on one machine before it is made afresh
HOST_MARK = "/tmp/kov-soak-host-program-ran"


class Soak:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.root = os.path.join(self.work, "m")
        self.template = os.path.join(self.work, "template")
        # A template an earlier run left holds that run's build of the
        # programs: each run makes its own.
        if os.path.exists(self.template):
            shutil.rmtree(self.template)
        self.m = soaklib.Machine(self.root, args.dist, args.seed)
        self.known = set()

    # -- the machine ---------------------------------------------------------
    def Fresh(self):
        """The seed's machine, as made at the start (copied from a template)."""
        if not os.path.exists(self.template):
            self.m.Make()
            subprocess.run(["cp", "-a", self.root, self.template], check=True)
        else:
            if os.path.exists(self.root):
                shutil.rmtree(self.root)
            subprocess.run(["cp", "-a", self.template, self.root], check=True)
        os.makedirs(self.m.san, exist_ok=True)
        self.m.images = {"A": os.path.join(self.root, "drives", "A.img")}
        self.m.drives = {l: os.path.join(self.root, "drives", l) for l in "CDE"}
        d = os.path.join(self.root, "drives")
        self.m.fences = [os.path.join(d, l + ".fence") for l in "CDE"] + \
            [self.m.home, os.path.join(self.m.state, "other"), self.m.bin, os.path.join(self.root, "packsrc")]

    def Intact(self):
        """Whether the programs kov needs to start are in C:\\UTILS as installed."""
        utils = os.path.join(self.m.drives["C"], "UTILS")
        for n in ("KOV.COM", "KOV.PRG", "COMMAND.COM"):
            p = os.path.join(utils, n)
            if not os.path.isfile(p) or os.path.islink(p) or \
               os.path.getsize(p) != os.path.getsize(os.path.join(self.m.dist, n)):
                return False
        return True

    # -- one run -------------------------------------------------------------
    def RunActions(self, actions, tag):
        """Runs kov on the actions; returns (failures, headers seen)."""
        shot_dir = os.path.join(self.root, "shots-" + tag)
        os.makedirs(shot_dir)
        script = os.path.join(self.root, "run-%s.script" % tag)
        with open(script, "w") as f:
            f.write(steps.Render(actions, shot_dir))
        before = soaklib.Snapshot(self.m)
        fence = soaklib.FenceSnapshot(self.m)
        for v in list(before.values()) + list(fence.values()):
            if v[0] == "file":
                self.known.add(v[3])
        failures = []
        p = subprocess.Popen([os.path.join(self.m.dist, "kov")], cwd=self.root, env=self.m.Env(script),
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             start_new_session=True)
        out = bytearray()
        os.set_blocking(p.stdout.fileno(), False)
        seen, last = -1, time.monotonic()
        ticks, busy_since = -1, time.monotonic()
        while p.poll() is None:
            chunk = p.stdout.read()
            if chunk:
                out += chunk
            n = len(os.listdir(shot_dir))
            now = time.monotonic()
            if n != seen:
                seen, last, busy_since = n, now, now
            elif now - busy_since > WATCHDOG:
                # No frame for a while: a hang, unless the run's processes
                # work meanwhile (a long copy takes no steps); then they get
                # up to BUSY_LIMIT before it counts as one.
                t = soaklib.CpuTicks(self.root)
                if t == ticks or now - last > BUSY_LIMIT:
                    failures.append(("hang", "no new frame for %.0f s after action %d%s" % (
                        now - last, n, "" if t == ticks else ", the run busy all the while")))
                    os.killpg(p.pid, signal.SIGKILL)
                    p.wait()
                    break
                ticks, busy_since = t, now
            time.sleep(0.05)
        rest = p.stdout.read()
        if rest:
            out += rest
        output = out.decode("utf-8", "replace")
        rc = p.returncode
        if not failures:
            if rc == 3 and "script ended" in output:
                if not os.path.exists(os.path.join(shot_dir, "alive.png")):
                    failures.append(("hang", "the script ended without the last frame"))
            elif rc != 0:
                failures.append(("crash", "kov ended with %s: %s" % (rc, output[-1500:])))
        left = soaklib.WaitForNoProcesses(self.root)
        if left:
            failures.append(("process", "left running: " + "; ".join(left)))
            for line in left:
                try:
                    os.kill(int(line.split()[0]), signal.SIGKILL)
                except OSError:
                    pass
        for rep in soaklib.SanitizerReports(self.m):
            failures.append(("sanitizer", rep))
        if "runtime error" in output or "AddressSanitizer" in output or "LeakSanitizer" in output:
            failures.append(("sanitizer", output[-3000:]))
        if os.path.exists(HOST_MARK):
            failures.append(("host program", "a typed command line ran a host program"))
            os.remove(HOST_MARK)
        if soaklib.FenceSnapshot(self.m) != fence:
            failures.append(("fence", Diff(fence, soaklib.FenceSnapshot(self.m))))
        for letter, img in self.m.images.items():
            rc_fsck, text = soaklib.Fsck(img)
            if rc_fsck != 0:
                failures.append(("fsck", "%s: fsck.fat -n: %s" % (letter, text[-1500:])))
        headers = Headers(self.args.screen, shot_dir)
        after = soaklib.Snapshot(self.m)
        failures += self.CheckChanges(before, after, headers, actions)
        for v in after.values():
            if v[0] == "file":
                self.known.add(v[3])
        shutil.rmtree(shot_dir)
        for n in os.listdir(self.m.san):
            os.remove(os.path.join(self.m.san, n))
        return failures, output

    # -- what may have changed -----------------------------------------------
    def CheckChanges(self, before, after, headers, actions):
        # A frame of a program's text screen: a program ran, which may have
        # changed anything on any drive.
        broad = any(h == "text" for h in headers) or any(steps.StartsPrograms(a) for a in actions)
        places = set()
        for h in headers:
            where = ""
            if h.startswith("dir "):
                where = h[4:]
            elif h.startswith("shell ") and " to " in h:
                # "Copying files to C:\DST": the target of Copy or Move.
                where = h.split(" to ", 1)[1].strip()
            if len(where) < 2 or where[1] != ":":
                continue
            drive, _, path = where.partition(":")
            comps = [c for c in path.split("\\") if c]
            # A folder that holds programs: a click on a row may start one,
            # which may change anything.
            if HoldsPrograms(before, drive, comps):
                broad = True
            places.add((drive, comps[0] if comps else ""))
        # A typed name may name another drive ("C:NEW") or climb out of the
        # directory (..\..\X, \TOP): then its drive counts as touched whole.
        for a in actions:
            for line in a:
                if not line.startswith("type "):
                    continue
                text = line[5:]
                if len(text) >= 2 and text[1] == ":":
                    places.add((text[0].upper(), ""))
                elif "\\" in text or text.startswith("."):
                    places |= {(d, "") for d, _ in list(places)}
        places.add(("C", "UTILS"))
        self.last_broad = broad
        failures = []
        for key in sorted(set(before) | set(after)):
            b, a = before.get(key), after.get(key)
            if b == a:
                continue
            drive, _, rel = key.partition(":")
            may = broad or any(d == drive and (not top or TopMatches(top, rel)) for d, top in places)
            if not may:
                failures.append(("unexpected change", "%s: %s -> %s" % (key, b, a)))
                continue
            if a and a[0] == "file" and a[3] not in self.known and not broad \
               and os.path.basename(rel).upper() not in soaklib.OWN_NAMES \
               and not rel.upper().endswith(soaklib.ARCHIVE_EXTENSIONS) \
               and not os.path.basename(rel).upper().startswith("KOVTREE"):
                failures.append(("unknown content", "%s holds content no file had: %s" % (key, a)))
        return failures


def Diff(a, b):
    lines = []
    for k in sorted(set(a) | set(b)):
        if a.get(k) != b.get(k):
            lines.append("%s: %s -> %s" % (k, a.get(k), b.get(k)))
    return "\n".join(lines[:20])


def Headers(screen, shot_dir):
    shots = sorted(os.path.join(shot_dir, n) for n in os.listdir(shot_dir))
    if not shots:
        return []
    r = subprocess.run([screen] + shots, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return [line.split("\t", 1)[1] for line in r.stdout.decode("latin-1").splitlines() if "\t" in line]


def Plain(name):
    """A host name as its short alias begins: upper case, no accents, no blanks or periods."""
    s = unicodedata.normalize("NFKD", name)
    s = "".join(c for c in s if not unicodedata.combining(c)).upper()
    return "".join(c if c.isalnum() else ("" if c in " ." else "_") for c in s)


def TopMatches(top, rel):
    """Whether the first component of rel may be the directory the shell named top."""
    first = rel.split("/", 1)[0]
    stem = top.split("~", 1)[0].split(".", 1)[0].upper()
    return Plain(first).startswith(stem[:4]) or first.upper() == top.upper()


def HoldsPrograms(snap, drive, comps):
    prefix = drive + ":"
    for key in snap:
        if not key.startswith(prefix) or not key.upper().endswith(soaklib.PROGRAM_EXTENSIONS):
            continue
        rel = key[len(prefix):]
        parts = rel.split("/")[:-1]
        if len(parts) == len(comps) and all(TopMatches(c, p) or Plain(p).startswith(c.split("~")[0][:4])
                                            for c, p in zip(comps, parts)):
            return True
    return False


def Kinds(failures):
    return sorted(set(k for k, _ in failures))


def Shorten(soak, actions, kinds, budget):
    """Delta debugging over the actions: the smallest run found that still fails with one of kinds."""
    tests = [0]

    def Fails(candidate):
        if tests[0] >= budget:
            return False
        tests[0] += 1
        soak.Fresh()
        soak.known = set()
        failures, _ = soak.RunActions(candidate, "dd%d" % tests[0])
        return bool(set(Kinds(failures)) & set(kinds))

    n = 2
    while len(actions) >= 2 and tests[0] < budget:
        size = len(actions) // n
        parts = [actions[i:i + size] for i in range(0, len(actions), size)]
        reduced = False
        for i in range(len(parts)):
            complement = [a for j, p in enumerate(parts) if j != i for a in p]
            if Fails(parts[i]):
                actions, n, reduced = parts[i], 2, True
                break
            if Fails(complement):
                actions, n, reduced = complement, max(n - 1, 2), True
                break
        if not reduced:
            if n >= len(actions):
                break
            n = min(len(actions), n * 2)
    return actions, tests[0]


def Report(failures):
    for kind, text in failures:
        print("  [%s] %s" % (kind, text.strip()[:3000]))


def ReadReplay(path):
    """The actions of a reproducer file: one action a block, blocks parted by '-- action' lines."""
    actions, seed, cur = [], None, None
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# seed "):
                seed = line.split()[2]
            elif line.startswith("# expect "):
                continue
            elif line == "-- action":
                cur = []
                actions.append(cur)
            elif line and not line.startswith("#") and cur is not None:
                cur.append(line)
    return seed, actions


def WriteReplay(path, seed, kinds, actions):
    with open(path, "w") as f:
        f.write("# seed %s\n# expect %s\n" % (seed, " ".join(kinds)))
        for a in actions:
            f.write("-- action\n" + "\n".join(a) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dist", required=True)
    ap.add_argument("--screen", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--seed", default="1")
    ap.add_argument("--replay")
    ap.add_argument("--shorten-budget", type=int, default=120)
    args = ap.parse_args()
    if args.replay:
        seed, actions = ReadReplay(args.replay)
        args.seed = seed or args.seed
    os.makedirs(args.work, exist_ok=True)
    soak = Soak(args)
    soak.Fresh()
    if args.replay:
        failures, _ = soak.RunActions(actions, "replay")
        if failures:
            print("replay of %s (seed %s, %d actions) fails:" % (args.replay, args.seed, len(actions)))
            Report(failures)
            return 1
        print("replay of %s (seed %s, %d actions): all checks pass" % (args.replay, args.seed, len(actions)))
        return 0

    stream = steps.Stream(args.seed)
    start = time.monotonic()
    history, chunk_no, total = [], 0, 0
    while time.monotonic() - start < args.seconds:
        if not soak.Intact():
            # The stream moved or erased the launcher's own programs (a
            # user may): kov then rightly refuses to start. Go on afresh.
            print("seed %s chunk %d: the stream removed KOV's own programs from C:\\UTILS: a fresh machine"
                  % (args.seed, chunk_no), flush=True)
            soak.Fresh()
            history = []
        actions = stream.Actions(CHUNK)
        t0 = time.monotonic()
        failures, _ = soak.RunActions(actions, "c%d" % chunk_no)
        took = time.monotonic() - t0
        total += len(actions)
        history.append(actions)
        print("seed %s chunk %d: %d actions in %.1f s%s (%d in all, %.0f s)%s" % (
            args.seed, chunk_no, len(actions), took, " (programs ran: drives checked whole)" if soak.last_broad
            else "", total, time.monotonic() - start,
            "" if not failures else ": FAILED " + ", ".join(Kinds(failures))), flush=True)
        if failures:
            Report(failures)
            kinds = Kinds(failures)
            # First the chunk alone on a fresh machine, then with all before it.
            candidate = actions
            soak.Fresh()
            soak.known = set()
            again, _ = soak.RunActions(candidate, "alone")
            if not set(Kinds(again)) & set(kinds):
                candidate = [a for h in history for a in h]
            small, tests = Shorten(soak, candidate, kinds, args.shorten_budget)
            path = os.path.join(args.work, "repro-seed%s-chunk%d.txt" % (args.seed, chunk_no))
            WriteReplay(path, args.seed, kinds, small)
            print("shortened to %d actions in %d runs, written to %s:" % (len(small), tests, path))
            for a in small:
                print("  " + " ; ".join(a))
            return 1
        chunk_no += 1
        if chunk_no % EPOCH == 0:
            # A fresh machine now and then, so that what the stream copies
            # does not pile up; a reproducer starts from the fresh machine.
            soak.Fresh()
            history = []
    print("seed %s: %d actions in %d chunks, %.0f s, all checks passed" % (
        args.seed, total, chunk_no, time.monotonic() - start))
    return 0


if __name__ == "__main__":
    sys.exit(main())
