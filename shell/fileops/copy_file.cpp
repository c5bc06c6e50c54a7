// One file copied inside the kernel or through a DOS memory block, the
// overwrite question and the floppy probe.
#include <string>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/graphics/graph.h"
#include "shell/core/globals.h"
#include "shell/fileops/copy_move.h"
#include "shell/fileops/fileops_support.h"
#include "shell/fileops/in_turn.h"
#include "shell/fileops/progress.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"
#include "shell/ui/widgets.h"

namespace {

// Each buffer is a block of 4096 paragraphs, and a read fills all of it: a
// read of 65,535 bytes would leave every later read one byte off the host's
// page boundaries, which costs about half again the time of a large copy.
constexpr uint32_t kBufferSize = 4096 * 16;
// What one step of the kernel's copy may take before the window is served.
constexpr uint32_t kStepSize = 8u << 20;
// How long the wait for a worker's file goes before the window is served.
constexpr int kWaitMs = 40;

struct Choice {
    int x1, x2;
    const char* label;
    char answer;
};
constexpr Choice kChoices[3] = {
    {215, 273, "Yes", 'Y'}, {283, 341, "No", 'N'}, {351, 409, "All", 'A'}};

void EraseQuietly(const std::string& path) { dos::Erase(path); }

}  // namespace

char AskOverwrite(const std::string& name) {
    HideMouse();
    SavedScreen saved = SaveScreen(200, 135, 425, 250);
    OpenWindow(200, 135, 425, 250, 13);
    gfx::SetColor(1);
    gfx::OutTextXY(215, 148, "File " + name.substr(0, 12) + " exists,");
    gfx::OutTextXY(215, 161, "Overwrite?");
    for (const Choice& c : kChoices) DrawButton(c.x1, 175, c.x2, 240, c.label, 13, 1);
    if (MouseJumps) SetMousePos(240, 205);
    ShowMouse();
    Buttons = 0;
    while (Buttons == 0) PollMouse(MouseX, MouseY, Buttons);
    EscHit = false;
    char answer = 0;
    if (MouseY > 174 && MouseY < 241)
        for (const Choice& c : kChoices)
            if (MouseX >= c.x1 && MouseX <= c.x2) {
                PressButton(c.x1, 175, c.x2, 240, c.label, 13, 1);
                answer = c.answer;
            }
    if (answer == 0) {
        WaitForRelease();
        answer = 'N';
    }
    HideMouse();
    RestoreScreen(saved);
    ShowMouse();
    return answer;
}

namespace {

// A target that exists: refused when it is the source itself, else asked
// about unless All was answered. Copied means "go on and replace it"; the
// source is closed whenever the copy stops here.
CopyOutcome CheckExistingTarget(const std::string& name, const std::string& target, int src) {
    // A target that is the source under any other name is refused: the copy
    // would take the place of the file it reads.
    if (dos::SameFile(name, target)) {
        dos::Close(src);
        MessageBox(150, 200, 490, 250, "Cannot copy a file onto itself");
        return CopyOutcome::Failed;
    }
    int probe = -1;
    const uint16_t err = dos::Open(target, dos::omReadWrite, probe);
    if (err == dos::errOk) {
        dos::Close(probe);
        if (OverwriteAll) return CopyOutcome::Copied;
        SetCursorShape(ArrowCursor);
        const char answer = AskOverwrite(name);
        SetCursorShape(BusyCursor);
        if (answer == 'N') {
            dos::Close(src);
            return CopyOutcome::Skipped;
        }
        if (answer == 'A') OverwriteAll = true;
    } else if (err == dos::errAccessDenied) {
        // A read-only file, a directory or no file at all of that name.
        ShowDosError(dos::errAccessDenied);
        dos::Close(src);
        return CopyOutcome::Failed;
    }
    return CopyOutcome::Copied;
}

// The file the new contents of an existing target are written into: one of
// a unique name in the target's own directory (a typed name may lead into
// another), which takes the old file's place only once the copy is
// complete, so that a copy that fails loses nothing.
uint16_t CreateReplacement(const std::string& target, int& dst, std::string& temp) {
    const std::string full = dos::FullPath(target);
    const std::string dir = full.substr(0, full.find_last_of('\\') + 1);
    uint16_t err = dos::errOk;
    do {
        RetryWanted = false;
        err = dos::CreateTemp(dir, dos::faArchive, dst, temp);
        if (err != dos::errOk) ShowDosError(err);
    } while (RetryWanted && err != dos::errOk);
    return err;
}

}  // namespace

namespace {

// What the user sees of a file a worker copied, in its turn: its progress
// while the worker is at it, then what came of it, as the copy on the spot
// shows it. source (a DOS path; empty for a copy) goes once the copy is
// complete.
void ShowCopied(const std::string& name, int64_t size, dos::CopyJob& job, const std::string& target,
                const std::string& source) {
    ProgressFileOfSize(name, size);
    // The window is served before and after each file, as a copy on the
    // spot serves it after each of its steps, and while a long one runs.
    KeepWindowAlive();
    int64_t shown = 0;
    while (!dos::WaitCopyAhead(job, kWaitMs)) {
        const int64_t now = dos::CopyAheadDone(job);
        ProgressBytes(static_cast<uint32_t>(now - shown));
        shown = now;
        KeepWindowAlive();
    }
    const dos::CopyAheadResult r = dos::FinishCopyAhead(job);
    ProgressBytes(static_cast<uint32_t>(r.bytes - shown));
    KeepWindowAlive();
    if (r.readError != 0) {
        ShowDosError(r.readError);
        EraseQuietly(target);
        return;
    }
    if (r.writeFailed || r.closeError != 0) {
        Aborted = true;
        ShowDosError(101);
        EraseQuietly(target);
        return;
    }
    if (!source.empty())
        if (const uint16_t err = dos::Erase(source)) ShowDosError(err);
}

}  // namespace

CopyOutcome CopyFile(const std::string& name, const std::string& targetDir, bool useTypedName, bool moveSource) {
    if (Aborted) return CopyOutcome::Failed;
    const std::string target = targetDir + (useTypedName ? InputLine : name);
    // The copy only reads its source: a read-only file, or one on a
    // write-protected disk, can be copied.
    int src = -1;
    if (const uint16_t err = dos::OpenToCopy(name, src)) {
        // What runs ahead is shown before the box, which may be the last.
        if (!CatchUp()) return CopyOutcome::Failed;
        // A pipe or a device would be read without end, or wait for ever:
        // the open refuses it, and it is named for what it is.
        if (dos::IsSpecialFile(name))
            MessageBox(150, 200, 490, 250, "Skipped " + name + ": not a file");
        else
            ShowDosError(err);
        return CopyOutcome::Failed;
    }
    // The progress names the file before anything is asked or shown of it;
    // one copied ahead names it in its turn.
    bool named = false;
    const auto name_it = [&] {
        if (!named) ProgressFile(name, src);
        named = true;
    };
    if (!CopyingAhead()) name_it();
    // The source's times before the copy reads it (a read may move its
    // access time).
    dos::HostTimes times;
    const bool hostTimes = dos::GetHostTimes(src, times) == dos::errOk;
    // A target that does not exist yet is made at once; only one that
    // exists needs the checks and the question.
    int dst = -1;
    uint16_t err = dos::errOk;
    do {
        RetryWanted = false;
        // A copy under its own name keeps the original's host name.
        err = useTypedName ? dos::CreateNew(target, dos::faArchive, dst)
                           : dos::CreateCopyTarget(target, name, dst);
        if (err != dos::errOk && err != dos::errFileExists) {
            if (!CatchUp()) break;
            name_it();
            ShowDosError(err);
        }
    } while (RetryWanted);
    // Where the bytes go: the target itself, or the file that replaces it.
    std::string written = target;
    const bool replacing = err == dos::errFileExists;
    if (replacing) {
        // The question comes at its item, once all before it are done.
        if (!CatchUp()) {
            dos::Close(src);
            return CopyOutcome::Failed;
        }
        name_it();
        const CopyOutcome refused = CheckExistingTarget(name, target, src);
        if (refused != CopyOutcome::Copied) return refused;
        err = CreateReplacement(target, dst, written);
    }
    if (err != dos::errOk) {
        dos::Close(src);
        return CopyOutcome::Failed;
    }
    // A new file between two plain drives goes to a worker; its turn comes
    // once everything before it is shown.
    // It needs no buffer of DOS memory, but a copy on the spot would:
    // without room for one the command stops as it always did.
    if (!replacing && hostTimes && CopyingAhead() && dos::MaxAvail() >= kBufferSize) {
        int64_t size = -1;
        if (dos::FileSizeOf(src, size) != dos::errOk) size = -1;
        if (dos::CopyJobRef job = dos::StartCopyAhead(src, dst, times)) {
            const std::string source = moveSource ? dos::FullPath(name) : std::string();
            dos::CopyJob* j = job.get();
            FileInTurn(
                std::move(job), size, [=] { ShowCopied(name, size, *j, target, source); },
                [target] { EraseQuietly(target); });
            return CopyOutcome::Copied;
        }
    }
    // Copied on the spot, after everything before it.
    if (!CatchUp()) {
        dos::Close(src);
        dos::Close(dst);
        EraseQuietly(written);
        return CopyOutcome::Failed;
    }
    name_it();

    void* bufA = dos::GetMem(kBufferSize);
    if (bufA == nullptr) {
        ShowDosError(dos::errInsufficientMemory);
        Aborted = true;
        dos::Close(src);
        dos::Close(dst);
        EraseQuietly(written);
        return CopyOutcome::Failed;
    }
    // The kernel copies between the two files where it can, a step of many
    // buffers at a time; the buffer takes over where it cannot (a device,
    // another file system, a drive told to fail).
    uint16_t readError = 0;
    bool writeError = false;
    dos::CopyStep step;
    do {
        step = dos::CopyBetween(src, dst, kStepSize, bufA, kBufferSize);
        readError = step.readError;
        writeError = step.writeFailed;
        ProgressBytes(step.done);
        KeepWindowAlive();
    } while (step.done > 0 && readError == 0 && !writeError);

    dos::FreeMem(bufA);
    // The times go onto the open target: nothing is written after them, so
    // the target keeps them as if it had been opened again. They are the
    // host's own, to the nanosecond, not the packed DOS time: a time the
    // DOS date cannot hold (an odd second, the repeated hour of autumn, a
    // year before 1980) stays as it was.
    const bool complete = readError == 0 && !writeError;
    if (complete) {
        if (!hostTimes || dos::SetHostTimes(dst, times) != dos::errOk) {
            uint32_t stamp = 0;
            dos::GetFileTime(src, stamp);
            dos::SetFileTime(dst, stamp);
        }
        // A host program stays startable in its copy.
        dos::CopyExecuteBits(src, dst);
    }
    dos::Close(src);
    const uint16_t closeError = dos::Close(dst);
    if (readError != 0) {
        ShowDosError(readError);
        EraseQuietly(written);
        return CopyOutcome::Failed;
    }
    if (writeError || closeError != 0) {
        Aborted = true;
        ShowDosError(101);
        EraseQuietly(written);
        return CopyOutcome::Failed;
    }
    if (replacing) {
        if (const uint16_t replaceErr = dos::ReplaceFile(written, target)) {
            ShowDosError(replaceErr);
            EraseQuietly(written);
            return CopyOutcome::Failed;
        }
    }
    // A move's source goes only once its copy is complete and dated.
    if (moveSource)
        if (const uint16_t eraseErr = dos::Erase(name)) ShowDosError(eraseErr);
    return CopyOutcome::Copied;
}

void ProbeWrite(char drive) {
    if (drive != 'A' && drive != 'B') return;
    const std::string probe = std::string(1, drive) + ":\\@#$KOV%&.!!!";
    do {
        Aborted = false;
        RetryWanted = false;
        int h = -1;
        const uint16_t err = dos::Create(probe, 0, h);
        if (err != dos::errOk) {
            Aborted = true;
            ShowDosError(err);
        } else {
            dos::Close(h);
        }
        dos::Erase(probe);
    } while (RetryWanted);
}
