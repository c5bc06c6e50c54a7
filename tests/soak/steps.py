"""The seeded stream of input steps.

An action is a short list of script lines: a click, a drag, a key, a typed
name, or a small run of them that walks through one file command. The soak
puts a screenshot after every action, which tells it where the shell was.
"""
import random

BUTTONS = ["Quit", "Tree", "Mdir", "Copy", "Move", "Del", "Ren", "Sort", "Attr", "Disp", "Arch", "Exec",
           "Mark", "Util"]
BUTTON_Y = {b: 54 + 25 * i for i, b in enumerate(BUTTONS)}
BUTTON_WEIGHT = {"Quit": 0.1, "Exec": 0.4, "Util": 0.4}
DRIVES = [(122, 30), (147, 30), (172, 30), (197, 30), (222, 30)]
PAGING = [(100, 25), (150, 25), (250, 25), (310, 25), (80, 20)]
# Where the dialogs put their answers (Yes, No, All, Go, OK) and their lines.
ANSWERS = [(244, 200), (240, 155), (200, 260), (277, 260), (325, 267), (40, 250), (300, 300), (540, 434),
           (250, 200), (320, 200), (390, 200), (200, 230), (250, 340), (400, 260)]
ROW_X = [100, 150, 200, 300, 380]
KEYS = ["Enter", "Enter", "Backspace", "Tab", "Home", "End", "PgUp", "PgDn", "Left", "Right", "Up", "Down",
        "Ins", "Del", "CtrlLeft", "CtrlRight", "CtrlEnd", "A", "N", "W", "E", "1", "2", "\\", "F", "M",
        "y", "n", "a", "q", "b", "x", "Y", "N"]
NAMES = ["NEWDIR", "X", "..\\..\\X", "..\\OUT", "\\TOP", "A" * 200, "*.*", "*.TXT", "?X*.", "C:\\WORK",
         "D:\\DOCS\\*.*", "CON", "NUL", "PRN.TXT", "a b", "LPT1", "NEW.TXT", "*.", ".*", "Z:\\NOWHERE\\X",
         "TOOLONGNAME.EXTENSION", "ÄÖ", "A:\\", "..", ".", "\\", "C:NEW"]
COMMANDS = ["DIR", "DIR *.*", "TYPE PLAN.TXT", "DEL *.BAK", "MD NEWONE", "RD NEWONE", "COPY *.* C:\\WORK",
            "REN *.TXT *.OLD", "ECHO hi > ..\\..\\X", "..\\..\\X", "X" * 200, "ls -la", "sh -c id",
            "touch /tmp/kov-soak-host-program-ran", "/bin/sh", "bash", "cat /etc/passwd", "env",
            "unzip -l D:\\PACK.ZIP", "arj l D:\\PACK.ARJ", "kov", "cmd", "V.COM PLAN.TXT", "CD ..\\..\\..",
            "TYPE D:\\PIPE", "COPY D:\\PIPE C:\\", "DIR D:\\LNKOUT", "TYPE D:\\OUTFILE.TXT", "CD \\", "?"]


def Row(rng):
    return rng.choice(ROW_X), 46 + 11 * rng.randrange(39)


def TypeLine(text):
    return "type " + text


# The buttons that start programs, which may change anything anywhere.
PROGRAM_BUTTONS = ("Exec", "Util", "Arch")


def StartsPrograms(action):
    """Whether an action may press a button that starts a program."""
    for line in action:
        f = line.split()
        if f[0] in ("click", "move") and len(f) >= 3:
            x, y = int(f[1]), int(f[2])
            if x < 66 and any(abs(y - BUTTON_Y[b]) <= 12 for b in PROGRAM_BUTTONS):
                return True
    return False


class Stream:
    def __init__(self, seed):
        self.rng = random.Random("steps-%s" % seed)

    def Action(self, quiet=False):
        """One action; a quiet one never presses a button that starts a program."""
        while True:
            a = self._Action()
            if not quiet or not StartsPrograms(a):
                return a

    def _Action(self):
        r = self.rng
        kind = r.choices(
            ["button", "row", "shiftclick", "drag", "drive", "paging", "answer", "anywhere", "key", "name",
             "command", "wait", "copymove", "delete", "rename", "mkdir", "extract", "attr", "arch"],
            [20, 25, 5, 4, 6, 2, 12, 6, 10, 4, 2, 4, 3, 2, 2, 2, 2, 1, 1])[0]
        if kind == "button":
            b = r.choices(BUTTONS, [BUTTON_WEIGHT.get(b, 1) for b in BUTTONS])[0]
            return ["click 40 %d" % BUTTON_Y[b]]
        if kind == "row":
            x, y = Row(r)
            how = r.choices(["", " right", " middle", " both"], [80, 12, 4, 4])[0]
            return ["click %d %d%s" % (x, y, how)]
        if kind == "shiftclick":
            x, y = Row(r)
            return ["shift on", "click %d %d" % (x, y), "shift off"]
        if kind == "drag":
            x, y = Row(r)
            x2, y2 = Row(r)
            return ["move %d %d" % (x, y), "down %s" % r.choice(["middle", "both", "left"]),
                    "move %d %d" % (x2, y2), "up"]
        if kind == "drive":
            return ["click %d %d" % r.choice(DRIVES)]
        if kind == "paging":
            return ["click %d %d" % r.choice(PAGING)]
        if kind == "answer":
            return ["click %d %d" % r.choice(ANSWERS)]
        if kind == "anywhere":
            return ["click %d %d%s" % (r.randrange(640), r.randrange(480), r.choice(["", "", " right"]))]
        if kind == "key":
            return ["key " + r.choices(KEYS + ["Esc"], [1] * len(KEYS) + [0.3])[0]]
        if kind == "name":
            return [TypeLine(r.choice(NAMES)), "key Enter"]
        if kind == "command":
            return [TypeLine(r.choice(COMMANDS)), "key Enter"]
        if kind == "wait":
            return ["wait %d" % r.choice([1, 2, 5, 10, 30])]
        # Walks through one file command, so that the stream reaches its work.
        marks = []
        for _ in range(r.randint(1, 3)):
            marks.append("click %d %d" % Row(r))
        marked = ["shift on"] + marks + ["shift off"]
        if kind == "copymove":
            picker = ["click %d %d" % Row(r) for _ in range(r.randint(0, 2))]
            if r.random() < 0.3:
                picker.insert(0, "click %d %d" % r.choice(DRIVES))
            return marked + ["click 40 %d" % BUTTON_Y[r.choice(["Copy", "Move"])], "wait 2"] + picker + \
                ["click 40 250", "wait 2", "click %d %d" % r.choice(ANSWERS[:5]), "wait 2"]
        if kind == "delete":
            return marked + ["click 40 %d" % BUTTON_Y["Del"], "wait 2", "click %d %d" % r.choice(ANSWERS[:5]),
                             "wait 2"]
        if kind == "rename":
            return marked + ["click 40 %d" % BUTTON_Y["Ren"], "wait 2", TypeLine(r.choice(NAMES)), "key Enter",
                             "wait 2"]
        if kind == "mkdir":
            return ["click 40 %d" % BUTTON_Y["Mdir"], "wait 2", TypeLine(r.choice(NAMES)), "key Enter", "wait 2"]
        if kind == "extract":
            return ["click %d %d" % Row(r), "wait 2", "click %d %d" % Row(r), "click 40 250", "wait 5",
                    "key %s" % r.choice(["y", "n", "A", "Enter"]), "wait 5", "click 300 300"]
        if kind == "attr":
            return marked + ["click 40 %d" % BUTTON_Y["Attr"], "wait 2", "click %d %d" % r.choice(ANSWERS),
                             "click %d %d" % r.choice(ANSWERS), "wait 2"]
        return marked + ["click 40 %d" % BUTTON_Y["Arch"], "wait 2", "click %d %d" % r.choice(ANSWERS),
                         TypeLine(r.choice(NAMES)), "key Enter", "wait 5", "click 300 300"]

    def Actions(self, n):
        """A chunk of actions: most chunks quiet, so that the checks know
        where the file commands worked; the others anything at all."""
        quiet = self.rng.random() < 0.7
        return [self.Action(quiet) for _ in range(n)]


def Render(actions, shot_dir):
    """The script of a run: each action, then a screenshot of where it left the shell."""
    lines = ["wait 2"]
    for i, a in enumerate(actions):
        # Inside an action, a screenshot after each click, key and typed
        # line too: the picker's directory is seen only while it is open.
        for k, line in enumerate(a):
            lines.append(line)
            if k + 1 < len(a) and line.split()[0] in ("click", "key", "type"):
                lines.append("shot %s/a%05d-%02d.png" % (shot_dir, i, k))
        lines.append("shot %s/a%05d.png" % (shot_dir, i))
    lines.append("wait 2")
    lines.append("shot %s/alive.png" % shot_dir)
    return "\n".join(lines) + "\n"
