// Archives through the user's archivers. The shell never runs an archiver
// itself: it builds the line from KOV_ARCH.DAT and hands it to the launcher.

#include "shell/programs/archives.h"

#include "common/launcher_block.h"
#include "common/patch_block.h"
#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/core/launcher_if.h"
#include "shell/core/patch_block_use.h"
#include "shell/panel/entry_table.h"
#include "shell/programs/text_lines.h"
#include "shell/programs/write_retry.h"
#include "shell/ui/edit_line.h"
#include "shell/ui/message_box.h"
#include "shell/ui/mouse.h"
#include "shell/ui/widgets.h"

namespace {

const char* const kListFile = "C:\\KOV.DAT";
const char* const kBatchFile = "KOV$$$$$.BAT";

// The names of the marked entries in table order; marked directories are
// listed like files.
std::vector<std::string> MarkedNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= Count && i <= kMaxEntries; ++i)
        if (Marks[i] != 0) names.push_back(Entries[i].Name + Entries[i].Ext);
    return names;
}

// The DOS directory an archive named as typed ("NEW.ZIP", "C:\\A\\NEW.ZIP")
// is made in: the packer may write there and nowhere else. A name that
// does not resolve gives a folder that does not either, and the launcher
// refuses the command.
std::string ArchiveFolder(const std::string& archiveName) {
    dos::ResolvedPath resolved;
    if (dos::Resolve(archiveName, resolved) != dos::errOk) return "?";
    const size_t cut = resolved.dosPath.rfind('\\');
    return cut == std::string::npos ? "?" : resolved.dosPath.substr(0, cut + 1);
}

}  // namespace

void ArchFileNotFoundMessage() { MessageBox(200, 200, 450, 260, "File KOV_ARCH.DAT not found"); }

void ArchLineErrorMessage(int lineNo) {
    MessageBox(200, 200, 450, 275, "KOV_ARCH.DAT : Error in line " + std::to_string(lineNo));
}

bool ReadArchLine(int lineNo, size_t keep, std::string& line) {
    // Only the line asked for is kept, however long the file.
    std::vector<std::string> lines;
    if (ReadTextLineRange(InstallDir + "KOV_ARCH.DAT", lineNo, lineNo >= 1 ? 1 : 0, lines, keep) != dos::errOk)
        return false;
    line = lines.empty() ? "" : lines[0];
    return true;
}

bool ReplaceKeyword(std::string& line, const std::string& keyword, const std::string& value,
                    size_t cut) {
    const size_t at = line.find(keyword);
    if (at == std::string::npos) return false;
    line = line.substr(0, at) + value + line.substr(at + keyword.size());
    if (line.size() > cut) line.resize(cut);
    return true;
}

bool BuildExtractLine(const std::string& raw, const std::string& archive, const std::string& dest,
                      std::string& out, bool* namesDest) {
    std::string line = raw.substr(0, kExtractKeep);
    if (!ReplaceKeyword(line, "ARCH", archive, kExtractKeep)) return false;
    // DEST is looked for in the line the ARCH replacement produced, so it
    // may stand before ARCH, and an archive name may hold the letters.
    const bool replaced = ReplaceKeyword(line, "DEST", dest, kExtractKeep);
    if (namesDest) *namesDest = replaced;
    out = line;
    return true;
}

bool BuildPackPlan(const std::string& raw, const std::string& archiveName, PackPlan& plan) {
    std::string line = raw.substr(0, kPackKeep);
    plan = PackPlan{};
    plan.listFile = line.find(kListFile) != std::string::npos;
    if (!ReplaceKeyword(line, "ARCH", archiveName, kPackKeep)) return false;
    if (plan.listFile) {
        plan.line = line;
        return true;
    }
    const size_t at = line.find("FILE");
    if (at == std::string::npos) return false;
    plan.before = line.substr(0, at);
    plan.after = line.substr(at + 4);
    return true;
}

std::vector<std::string> ArchiverSlots() {
    const patch::PatchBlock& block = ThePatchBlock();
    std::vector<std::string> slots;
    for (int k = 0; k < patch::kSlotCount; ++k) {
        const char* s = block.extList + 2 + 3 * k;
        if (s[0] == '~') break;
        slots.emplace_back(s, 3);
    }
    return slots;
}

int ArchiverMenuChoice(int x, int y, int n) {
    const int first = 393 - 15 * n;
    if (!(x > 175 && x < 275) || y < first || y > 392) return -1;
    return (y - first) / 15;
}

bool PackArchive() {
    const std::vector<std::string> slots = ArchiverSlots();
    const int n = static_cast<int>(slots.size());
    std::string menu;
    for (int k = 0; k < n; ++k) menu += (k ? "#" : "") + slots[k];

    if (MouseJumps) SetMousePos(230, 330);
    int x = 0, y = 0;
    PopupWindow(180, 380 - 15 * n, 280, 400, 5, 1, menu, x, y);
    const int k = EscHit ? -1 : ArchiverMenuChoice(x, y, n);
    if (k < 0) {
        EscHit = false;
        return false;
    }

    EditLine(130, 300, 150, slots[k] + " to :", "", InputLine);
    if (InputLine.empty()) return false;

    const int lineNo = 3 * k + 2;
    std::string raw;
    if (!ReadArchLine(lineNo, kPackKeep, raw)) {
        ArchFileNotFoundMessage();
        return false;
    }
    PackPlan plan;
    if (!BuildPackPlan(raw, InputLine, plan)) {
        ArchLineErrorMessage(lineNo);
        return false;
    }

    const std::vector<std::string> names = MarkedNames();
    if (plan.listFile) {
        if (!WriteWithRetry([&] { return WriteTextLines(kListFile, names); })) return false;
        ConfineHandOver(ArchiveFolder(InputLine));
        HandOverAndExit(plan.line, lblock::kExitProgram);
        return false;
    }

    std::vector<std::string> batch{"@echo off"};
    for (const auto& name : names) batch.push_back(plan.before + name + plan.after);
    if (!WriteWithRetry([&] { return WriteTextLines(kBatchFile, batch); })) return false;
    ConfineHandOver(ArchiveFolder(InputLine));
    HandOverAndExit(dos::GetEnv("COMSPEC") + " /C " + kBatchFile, lblock::kExitProgram);
    return false;
}
