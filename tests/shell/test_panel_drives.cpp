// Drive buttons: changing the drive, the retry box of a drive that is not
// ready, and the volume label.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/graphics/graph.h"
#include "platform/input/input.h"
#include "shell/core/globals.h"
#include "shell/panel/drives.h"
#include "shell/panel/entry_table.h"
#include "shell/panel/file_list.h"
#include "shell/panel/read_directory.h"
#include "shell/ui/mouse.h"
#include "tests/harness/harness.h"

namespace fs = std::filesystem;

namespace {

// Clicks in the retry box at (150,200)-(400,300).
const char* const kYes = "click 225 267\n";
const char* const kNo = "click 325 267\n";

// The first 16 words of Masks are the screen mask and the next 16 the cursor mask. A cursor still
// at the driver's default never matches, whatever its shape.
bool CursorIs(const CursorShape& shape) {
    const display::CursorImage c = input::CurrentCursor();
    if (c.driverDefault || c.hotX != shape.HotX || c.hotY != shape.HotY) return false;
    for (int r = 0; r < 16; ++r)
        if (c.screenMask[r] != shape.Masks[r] || c.cursorMask[r] != shape.Masks[16 + r])
            return false;
    return true;
}

// Returns a copy, one byte per pixel, because the framebuffer itself changes with later drawing.
std::vector<uint8_t> ScreenCopy() {
    return std::vector<uint8_t>(gfx::Framebuffer(), gfx::Framebuffer() + gfx::kWidth * gfx::kHeight);
}

// Two FIFOs that "shot" steps of a script write into. A helper thread reads
// the first, runs the action, then opens the second: when the second shot
// step is done, the action has run. No timing is involved.
class ScriptGate {
public:
    // Both FIFOs must exist before the thread starts, since it opens the first at once. The second
    // has no reader until the action has returned, so a script writing to it is held back that
    // long.
    ScriptGate(const std::string& dir, std::function<void()> action)
        : first_(dir + "/gate1.fifo"), second_(dir + "/gate2.fifo") {
        EXPECT_EQ(mkfifo(first_.c_str(), 0600), 0);
        EXPECT_EQ(mkfifo(second_.c_str(), 0600), 0);
        thread_ = std::thread([this, action] {
            Drain(first_);
            action();
            Drain(second_);
            done_ = true;
        });
    }
    ~ScriptGate() {
        // When a test failed before its shots, let the helper go.
        while (!done_) {
            // Opening for writing with O_NONBLOCK fails when no reader is there, so this never
            // hangs. When the helper is waiting, the open and close give it an end of file and it
            // moves on. The loop repeats because the helper reaches the two FIFOs one after the
            // other; the action still runs on this path.
            for (const std::string& p : {first_, second_}) {
                const int fd = open(p.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) close(fd);
            }
            std::this_thread::yield();
        }
        // Destroying a std::thread that is still joinable would end the program.
        thread_.join();
    }
    std::string Steps() const { return "shot " + first_ + "\nshot " + second_ + "\n"; }

private:
    // The open blocks until a writer comes, and read returns 0 once the last writer has closed.
    // The bytes themselves are thrown away; only their end matters.
    static void Drain(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0) return;
        char buf[4096];
        while (read(fd, buf, sizeof buf) > 0) {
        }
        close(fd);
    }
    std::string first_, second_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Sets up C:\X with one directory and three files as the current directory, and a drive A: whose
// host folder a test can remove. ClickDrive plays the part of the main loop, so that a script can
// press a drive button and answer the box. Drive numbers count from 0 for A:, so C: is 2.
class PanelDrives : public ::testing::Test {
protected:
    void SetUp() override {
        floppy_ = machine_.MapDrive('A', true);
        machine_.MakeDir("C:\\X\\SUB");
        for (const char* f : {"C:\\X\\ONE.TXT", "C:\\X\\TWO.TXT", "C:\\X\\THREE.TXT"})
            machine_.WriteFile(f, "data");
        machine_.Install();
        ASSERT_EQ(dos::ChDir("C:\\X"), dos::errOk);
        OneColumn = false;
        SortOrder = 1;
        FileMask = "*.*";
        InstallDir = "C:\\UTILS\\";
        LastDriveLetter = 'E';
        MouseJumps = false;
        EscHit = false;
        TopIndex = 1;
        VolumeLabel = "No Volume label";
    }
    void TearDown() override {
        Count = 0;
        MarkedCount = 0;
        MarkedBytes = 0;
        EscHit = false;
    }
    // Removing the host folder behind A: is what makes the drive not ready. Calling it again when
    // the folder is already gone does no harm.
    void FloppyNotReady() { fs::remove_all(floppy_); }

    // Shows the C:\X list, waits for the press on a drive button as the
    // main loop does, runs ChangeDrive for it, then waits for one more
    // click: a script whose every step the change used up ends there.
    int ClickDrive(const std::string& script, const CursorShape& cursor, bool dirsOnly) {
        // Stays false when the script runs out inside ChangeDrive, which the exit code alone would
        // not tell from running out in the final wait.
        returned_ = false;
        return harness::RunProgram(
            [&] {
                int driver = gfx::Detect, mode = 0;
                gfx::InitGraph(driver, mode, "");
                ReadDirectory(false);
                TopIndex = 1;
                ShowDirectory(1);
                // Taken before prepare_, so it shows the freshly read list without any marks a
                // test sets. The hook has to follow ReadDirectory because reading the list drops
                // the marks.
                before_ = ScreenCopy();
                if (prepare_) prepare_();
                Buttons = 0;
                while (Buttons == 0) PollMouse(MouseX, MouseY, Buttons);
                // The buttons start at x 110 and are 25 pixels wide: 122 gives 12 / 25 = 0 for A:,
                // 172 gives 2 for C: and 197 gives 3 for D:.
                ChangeDrive((MouseX - 110) / 25, cursor, dirsOnly);
                returned_ = true;
                WaitForClick();
                return 0;
            },
            script);
    }
    // Joins the table into one string with single spaces; Ext already carries its dot.
    static std::string Listed() {
        std::string s;
        for (int i = 1; i <= Count; ++i) s += (i > 1 ? " " : "") + Entries[i].Name + Entries[i].Ext;
        return s;
    }

    harness::TempMachine machine_;
    std::string floppy_;
    bool returned_ = false;
    std::vector<uint8_t> before_;
    std::function<void()> prepare_;
};

// DOS keeps a label in an 8.3 directory entry, so one longer than eight characters can come back
// with a dot after the eighth. The lengths 11, 9, 8 and 5 lie on both sides of that limit.
TEST_F(PanelDrives, VolumeLabelWithoutTheDot) {
    const struct {
        const char* label;  // nullptr: no label
        const char* shown;
    } cases[] = {
        {"ABCDEFGHIJK", "ABCDEFGHIJK"}, {"EIGHTCHR", "EIGHTCHR"}, {"NINECHARS", "NINECHARS"},
        {"SHORT", "SHORT"},             {nullptr, "No Volume label"},
    };
    for (const auto& c : cases) {
        if (c.label) ASSERT_EQ(dos::SetVolumeLabel(2, c.label), dos::errOk);
        else dos::DeleteVolumeLabel(2);
        // A leftover value makes sure that ReadVolumeLabel writes the variable in the case without
        // a label too.
        VolumeLabel = "stale";
        ReadVolumeLabel('C');
        EXPECT_EQ(VolumeLabel, c.shown);
    }
}

TEST_F(PanelDrives, LabelOfAnEmptyDriveAndOfAMissingOne) {
    ASSERT_EQ(dos::SetVolumeLabel(0, "FLOPPY"), dos::errOk);
    ReadVolumeLabel('A');
    EXPECT_EQ(VolumeLabel, "FLOPPY");
    // The label read from A: is still in the variable, so the default text must replace it.
    ReadVolumeLabel('D');  // not mapped
    EXPECT_EQ(VolumeLabel, "No Volume label");
}

TEST_F(PanelDrives, CheckDriveOnAReadyDriveMakesItCurrent) {
    ASSERT_EQ(dos::SetVolumeLabel(0, "DISK1"), dos::errOk);
    machine_.WriteFile("A:\\SUB\\F.TXT", "x");
    // A: gets its own current directory first, then C:\X is made current again, so the later
    // change to drive 0 has to come from CheckDrive.
    ASSERT_EQ(dos::ChDir("A:\\SUB"), dos::errOk);
    ASSERT_EQ(dos::ChDir("C:\\X"), dos::errOk);
    bool ok = false;
    // No box may open: the empty script would end the run.
    EXPECT_EQ(harness::RunProgram([&] { ok = CheckDrive(0); return 0; }, ""), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(dos::GetCurrentDrive(), 0);
    std::string dir;
    ASSERT_EQ(dos::GetDir(0, dir), dos::errOk);
    EXPECT_EQ(dir, "A:\\SUB");  // the drive keeps its own current directory
    EXPECT_EQ(VolumeLabel, "DISK1");
}

// The marks belong to the old list and must be gone after the change. Directories come before
// files, and a root has no ".." entry.
TEST_F(PanelDrives, ChangingToAReadyDriveListsItFromTheTop) {
    machine_.WriteFile("A:\\FILE.TXT", "x");
    machine_.MakeDir("A:\\ADIR");
    prepare_ = [] {
        Marks[2] = 1;
        MarkedCount = 1;
        MarkedBytes = 2048;
    };
    EXPECT_EQ(ClickDrive("click 122 30\n", CopyCursor, false), 3);
    EXPECT_TRUE(returned_);
    EXPECT_EQ(dos::GetCurrentDrive(), 0);
    EXPECT_EQ(CurrentDir, "A:\\");
    EXPECT_EQ(Listed(), "ADIR FILE.TXT");
    EXPECT_EQ(TopIndex, 1);
    EXPECT_EQ(MarkedCount, 0);
    EXPECT_EQ(Marks[2], 0);
    EXPECT_EQ(harness::TextAt(110, 11), "Directory of A:\\");
    EXPECT_EQ(harness::TextAt(80, 42, 8), "ADIR");
    EXPECT_EQ(VolumeLabel, "No Volume label");
    EXPECT_TRUE(CursorIs(CopyCursor));
}

TEST_F(PanelDrives, ThePickersChangeListsDirectoriesOnly) {
    machine_.WriteFile("A:\\FILE.TXT", "x");
    machine_.MakeDir("A:\\ADIR");
    machine_.MakeDir("A:\\BDIR");
    EXPECT_EQ(ClickDrive("click 122 30\n", MoveCursor, true), 3);
    EXPECT_EQ(Listed(), "ADIR BDIR");
    EXPECT_TRUE(CursorIs(MoveCursor));
}

// Pressing the button of the drive already in use is a full reread, not a no-op: the page at entry
// 40 goes back to 1 and both marks are dropped.
TEST_F(PanelDrives, TheCurrentDrivesButtonRereadsFromTheTopWithoutMarks) {
    for (int k = 0; k < 100; ++k) machine_.WriteFile("C:\\X\\F" + std::to_string(k), "");
    prepare_ = [] {
        Marks[5] = Marks[6] = 1;
        MarkedCount = 2;
        TopIndex = 40;
        ShowDirectory(40);
    };
    EXPECT_EQ(ClickDrive("click 172 30\n", ArrowCursor, false), 3);
    EXPECT_EQ(CurrentDir, "C:\\X");
    EXPECT_EQ(TopIndex, 1);
    EXPECT_EQ(Count, 105);  // "..", SUB, three files and a hundred more
    EXPECT_EQ(Marks[5], 0);
    EXPECT_EQ(Marks[6], 0);
    EXPECT_EQ(MarkedCount, 0);
    EXPECT_EQ(harness::TextAt(80, 42, 8), "..");
}

// No, ESC, and any click outside Yes all give up; an unmapped letter is
// "not ready" too.
TEST_F(PanelDrives, GivingUpLeavesEverythingAsItWas) {
    const struct {
        const char* what;
        const char* button;  // press on a drive button
        const char* answer;
    } cases[] = {
        {"No on A:", "click 122 30\n", kNo},
        {"ESC on A:", "click 122 30\n", "key Esc\n"},
        {"a click outside the box on A:", "click 122 30\n", "click 600 450\n"},
        {"No on unmapped D:", "click 197 30\n", kNo},
    };
    for (const auto& c : cases) {
        FloppyNotReady();
        prepare_ = [] {
            Marks[3] = 1;
            MarkedCount = 1;
            MarkedBytes = 2048;
        };
        // BusyCursor is passed in but ArrowCursor is expected afterwards, so giving up does not
        // put on the cursor the caller asked for.
        EXPECT_EQ(ClickDrive(std::string(c.button) + c.answer, BusyCursor, false), 3) << c.what;
        EXPECT_TRUE(returned_) << c.what;
        EXPECT_EQ(dos::GetCurrentDrive(), 2) << c.what;
        EXPECT_EQ(CurrentDir, "C:\\X") << c.what;
        EXPECT_EQ(Listed(), ".. SUB ONE.TXT THREE.TXT TWO.TXT") << c.what;
        EXPECT_EQ(Marks[3], 1) << c.what;
        EXPECT_EQ(MarkedCount, 1) << c.what;
        EXPECT_EQ(MarkedBytes, 2048) << c.what;
        EXPECT_EQ(VolumeLabel, "No Volume label") << c.what;
        EXPECT_FALSE(EscHit) << c.what;
        EXPECT_TRUE(CursorIs(ArrowCursor)) << c.what;
        // The marks were set without drawing them, so a redraw of the list would add a ">" at
        // entry 3 and fail here. Equality means the box put back exactly what it had covered.
        EXPECT_TRUE(ScreenCopy() == before_) << c.what << ": the screen changed";
    }
}

TEST_F(PanelDrives, YesRetriesUntilTheDriveIsReady) {
    FloppyNotReady();
    // The FIFOs are placed in the temporary machine's root. The gate is destroyed before the
    // fixture, so the action may use floppy_ through this.
    ScriptGate gate(machine_.root, [this] {
        fs::create_directories(floppy_);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the second FIFO lets the script go on.
        std::ofstream(floppy_ + "/NEW.TXT") << "new";
    });
    // The first Yes finds the drive still missing and the box comes again;
    // the folder appears while the second box waits.
    const std::string script = std::string("click 122 30\n") + kYes + gate.Steps() + kYes;
    EXPECT_EQ(ClickDrive(script, ArrowCursor, false), 3);
    EXPECT_TRUE(returned_);
    EXPECT_EQ(dos::GetCurrentDrive(), 0);
    EXPECT_EQ(CurrentDir, "A:\\");
    EXPECT_EQ(Listed(), "NEW.TXT");
    EXPECT_EQ(harness::TextAt(110, 11), "Directory of A:\\");
    EXPECT_TRUE(CursorIs(ArrowCursor));
}

// Each Yes leads to another failed check and a new box, so the script needs three answers, and
// only the final No ends the loop with C: still current.
TEST_F(PanelDrives, YesOnADriveThatStaysAwayAsksAgain) {
    FloppyNotReady();
    machine_.M().faults[0].notReady = true;
    const std::string script = std::string("click 122 30\n") + kYes + kYes + kNo;
    EXPECT_EQ(ClickDrive(script, ArrowCursor, false), 3);
    EXPECT_TRUE(returned_);
    EXPECT_EQ(dos::GetCurrentDrive(), 2);
    EXPECT_EQ(CurrentDir, "C:\\X");
    machine_.M().faults[0].notReady = false;
}

}  // namespace
