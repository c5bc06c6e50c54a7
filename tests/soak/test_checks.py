#!/usr/bin/env python3
"""The soak's checks themselves: each must see the fault it is there for."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import soak  # noqa: E402
import soaklib  # noqa: E402
import steps  # noqa: E402

FILE = ("file", 0o644, 3, "aaa", "")


class Checker(soak.Soak):
    def __init__(self):
        self.known = {"aaa", "bbb"}


class ChangesTest(unittest.TestCase):
    def Check(self, before, after, headers, actions=()):
        return soak.Kinds(Checker().CheckChanges(before, after, headers, list(actions)))

    def test_a_change_outside_every_directory_the_shell_showed_is_found(self):
        before = {"D:Docs/a.txt": FILE, "E:x": FILE}
        after = {"D:Docs/a.txt": FILE, "E:x": ("file", 0o644, 3, "bbb", "")}
        self.assertEqual(self.Check(before, after, ["dir D:\\DOCS"]), ["unexpected change"])
        # The same change where the shell was is allowed.
        self.assertEqual(self.Check(before, after, ["dir E:\\"]), [])

    def test_a_copy_target_names_its_drive(self):
        before = {"E:x": FILE}
        after = {"E:x": FILE, "E:y": FILE}
        self.assertEqual(self.Check(before, after, ["dir D:\\"]), ["unexpected change"])
        self.assertEqual(self.Check(before, after, ["dir D:\\", "shell |Copying files to E:\\"]), [])

    def test_content_no_file_had_is_found_unless_a_program_ran(self):
        before = {"D:a": FILE}
        after = {"D:a": ("file", 0o644, 3, "mix", "")}
        self.assertEqual(self.Check(before, after, ["dir D:\\"]), ["unknown content"])
        self.assertEqual(self.Check(before, after, ["dir D:\\", "text"]), [])
        self.assertEqual(self.Check(before, after, ["dir D:\\"], [["click 40 329"]]), [])

    def test_a_typed_name_with_a_drive_touches_that_drive(self):
        before = {}
        after = {"C:NEW": ("dir", 0o755, 0, "", "")}
        self.assertEqual(self.Check(before, after, ["dir D:\\"]), ["unexpected change"])
        self.assertEqual(self.Check(before, after, ["dir D:\\"], [["type C:NEW", "key Enter"]]), [])

    def test_a_short_name_finds_its_long_host_name(self):
        self.assertTrue(soak.TopMatches("LONGFI~1.TXT", "Long File Name 1.txt"))
        self.assertTrue(soak.TopMatches("UNICOD~1", "Ünïcödé Dir/x"))
        self.assertFalse(soak.TopMatches("DOCS", "GAMES/x"))


class QuietTest(unittest.TestCase):
    def test_a_quiet_chunk_presses_no_button_that_starts_programs(self):
        s = steps.Stream("quiet")
        for _ in range(2000):
            self.assertFalse(steps.StartsPrograms(s.Action(quiet=True)))
        self.assertTrue(steps.StartsPrograms(["click 40 329"]))


class FsckTest(unittest.TestCase):
    def test_lost_clusters_pass_and_a_bad_chain_does_not(self):
        lost = "fsck.fat 4.2 (2021-01-31)\nReclaimed 10 unused clusters (5120 bytes).\n" \
               "Perform changes ? (y/n) n\n/tmp/a.img: 3 files, 10/2847 clusters\n"
        self.assertEqual(soaklib.FsckProblemsBeyondLostClusters(lost), [])
        bad = "fsck.fat 4.2 (2021-01-31)\n/SRC/F1.DAT\n  Cluster 1704 out of range (3840 > 2848). Setting to EOF.\n"
        self.assertNotEqual(soaklib.FsckProblemsBeyondLostClusters(bad), [])


class ProcessesTest(unittest.TestCase):
    def test_a_process_in_the_folder_is_found(self):
        with tempfile.TemporaryDirectory() as d:
            import subprocess
            p = subprocess.Popen(["sleep", "30"], cwd=d)
            try:
                self.assertTrue(any(str(p.pid) in line for line in soaklib.ProcessesOf(d)))
            finally:
                p.kill()
                p.wait()
            self.assertEqual(soaklib.WaitForNoProcesses(d, 5), [])


if __name__ == "__main__":
    unittest.main()
