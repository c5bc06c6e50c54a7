// Filling the entry table from find-first/find-next and sorting it.
#include "shell/panel/read_directory.h"

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "platform/dos/dos.h"
#include "shell/core/globals.h"
#include "shell/panel/entry_table.h"

int32_t AllocUnit(char driveLetter) {
    const char d = (driveLetter >= 'a' && driveLetter <= 'z')
                       ? static_cast<char>(driveLetter - 'a' + 'A')
                       : driveLetter;
    return (d == 'A' || d == 'B') ? 1024 : 2048;
}

// Sizes are never negative here (DOS caps them at 2,147,483,647); rounding
// the largest one up would not fit 32 bits, so the result saturates.
int32_t RoundUpToUnit(int32_t size, char driveLetter) {
    const int64_t unit = AllocUnit(driveLetter);
    const int64_t rounded = (static_cast<int64_t>(size) + unit - 1) / unit * unit;
    return rounded > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                         : static_cast<int32_t>(rounded);
}

void SwapEntries(int a, int b) { std::swap(Entries[a], Entries[b]); }

namespace {

// Byte-wise comparison on the character codes; a prefix comes first.
int CompareText(const std::string& a, const std::string& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t k = 0; k < n; ++k) {
        const auto ca = static_cast<unsigned char>(a[k]);
        const auto cb = static_cast<unsigned char>(b[k]);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool Precedes(const DirEntry& a, const DirEntry& b, int order) {
    switch (order) {
        case 1: {
            const int c = CompareText(a.Name, b.Name);
            return c < 0 || (c == 0 && CompareText(a.Ext, b.Ext) < 0);
        }
        case 2: {
            const int c = CompareText(a.Ext, b.Ext);
            return c < 0 || (c == 0 && CompareText(a.Name, b.Name) < 0);
        }
        case 3:
            return a.Size > b.Size || (a.Size == b.Size && CompareText(a.Name, b.Name) > 0);
        case 4: {
            const auto ta = static_cast<int32_t>(a.Time);
            const auto tb = static_cast<int32_t>(b.Time);
            return ta > tb || (ta == tb && CompareText(a.Name, b.Name) > 0);
        }
        default:
            return false;
    }
}

void QuickSort(int lo, int hi, int order) {
    const DirEntry pivot = Entries[(lo + hi) / 2];
    int i = lo;
    int j = hi;
    do {
        while (Precedes(Entries[i], pivot, order)) ++i;
        while (Precedes(pivot, Entries[j], order)) --j;
        if (i <= j) {
            SwapEntries(i, j);
            std::swap(Marks[i], Marks[j]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (lo < j) QuickSort(lo, j, order);
    if (i < hi) QuickSort(i, hi, order);
}

char DriveOf(const std::string& dir) { return dir.empty() ? 'C' : dir[0]; }

// The current directory of the default drive; when the drive has gone away,
// the drive of the install directory becomes current instead.
void FindCurrentDir() {
    std::string dir;
    if (dos::GetCurDir(0, dir) != dos::errOk && InstallDir.size() >= 2)
        dos::ChDir(InstallDir.substr(0, 2));
    if (dos::GetDir(0, CurrentDir) != dos::errOk)
        CurrentDir = std::string(1, static_cast<char>('A' + dos::GetCurrentDrive())) + ":\\";
}

}  // namespace

// "NAME.EXT" -> NAME and .EXT; ".." stays whole with no extension.
void SplitName(const std::string& dosName, DirEntry& e) {
    if (dosName == "..") {
        e.Name = "..";
        e.Ext.clear();
        return;
    }
    const size_t dot = dosName.find('.');
    if (dot == std::string::npos) {
        e.Name = dosName.substr(0, 8);
        e.Ext.clear();
    } else {
        e.Name = dosName.substr(0, dot < 8 ? dot : 8);
        e.Ext = dosName.substr(dot, 4);
    }
}

// Without a key (orders other than 1 to 4) the partitioning would still
// exchange equal entries, so nothing is sorted at all.
void SortEntries(int first, int last, int order) {
    if (order < 1 || order > 4) return;
    if (first < 1 || last > kMaxEntries || first >= last) return;
    QuickSort(first, last, order);
}

void ReadDirectory(bool dirsOnly) {
    FindCurrentDir();
    const char drive = DriveOf(CurrentDir);
    const int32_t unit = AllocUnit(drive);
    const int64_t free = dos::DiskFree(0);
    FreeBytes = free < 0 ? 0 : static_cast<int32_t>(free / unit * unit);

    int64_t listed = 0;
    int i = 1;
    DirCount = 0;
    dos::SearchRec rec;
    uint16_t err = dos::FindFirst(FileMask, dos::faAnyFile, rec);
    while (err == dos::errOk) {
        const bool skip = rec.name == "." || (rec.attr & dos::faVolumeID) != 0 ||
                          (dirsOnly && (rec.attr & dos::faDirectory) == 0);
        if (!skip) {
            if (i > kMaxEntries) break;
            DirEntry& e = Entries[i];
            SplitName(rec.name, e);
            e.Size = rec.size;
            e.Attr = rec.attr;
            e.Time = rec.time;
            listed += RoundUpToUnit(rec.size, drive);
            if ((rec.attr & dos::faDirectory) != 0) {
                if (SortOrder != 5) SwapEntries(i, DirCount + 1);
                ++DirCount;
            }
            ++i;
        }
        err = dos::FindNext(rec);
    }
    Count = static_cast<uint16_t>(i - 1);
    // The sum of 512 large files does not fit 32 bits: it saturates.
    ListedBytes = listed > std::numeric_limits<int32_t>::max()
                      ? std::numeric_limits<int32_t>::max()
                      : static_cast<int32_t>(listed);

    if (SortOrder != 5) {
        SortEntries(1, DirCount, 1);
        SortEntries(DirCount + 1, Count, SortOrder);
    }
    if (!dirsOnly) {
        MarkedCount = 0;
        MarkedBytes = 0;
    }
    for (int k = 1; k <= Count; ++k) Marks[k] = 0;
    FileMask = "*.*";
}
