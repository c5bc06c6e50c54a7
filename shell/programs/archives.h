// Extracting and creating archives through the archiver lines of
// KOV_ARCH.DAT: three lines per archiver slot (extract, pack, separator).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Lets the user pick a destination for the clicked archive and hands its
// extract line over; returns only when nothing is run.
void ExtractArchive(uint16_t slot);
// Asks for an archiver and an archive name and hands the pack line over for
// the marked entries; returns (always false) only when nothing is run.
bool PackArchive();

// The two messages about KOV_ARCH.DAT.
void ArchFileNotFoundMessage();
void ArchLineErrorMessage(int lineNo);

// ---- The rules of the lines, apart from the dialogs ----------------------

constexpr size_t kExtractKeep = 128;
constexpr size_t kPackKeep = 70;

// Line lineNo (from 1) of InstallDir + "KOV_ARCH.DAT", its first keep
// characters; a line beyond the end reads as empty. False when the file
// cannot be read.
bool ReadArchLine(int lineNo, size_t keep, std::string& line);

// Replaces the first occurrence of keyword (case-sensitive) by value and cuts
// the result to cut characters; false, and the line unchanged, without it.
bool ReplaceKeyword(std::string& line, const std::string& keyword, const std::string& value,
                    size_t cut);

// The extract line for an archive and a destination ending in '\'; false
// when the line holds no ARCH. namesDest tells whether the line named the
// destination (held DEST).
bool BuildExtractLine(const std::string& raw, const std::string& archive, const std::string& dest,
                      std::string& out,
                      bool* namesDest = nullptr);

struct PackPlan {
    bool listFile = false;        // the line names C:\KOV.DAT: run once with it
    std::string line;             // list file mode: the line to hand over
    std::string before, after;    // batch mode: the text around FILE
};

// The pack line with ARCH replaced by the typed name; false when it holds no
// ARCH, or in batch mode no FILE (each batch line must name one entry).
bool BuildPackPlan(const std::string& raw, const std::string& archiveName, PackPlan& plan);

// The used archiver slots: from slot 0 up to the first empty one, each as
// its three characters.
std::vector<std::string> ArchiverSlots();
// The slot chosen by a press at (x, y) in the menu of n slots, -1 for none.
int ArchiverMenuChoice(int x, int y, int n);
