// System date and time, the DOS environment, memory blocks, volume labels.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>

#include "platform/dos/dos_internal.h"

namespace dos {
namespace {

using namespace detail;

// The extended attribute of the drive's folder that holds the volume label. Reading, setting and
// deleting the label all go by this one name.
constexpr const char* kLabelName = "user.DOSVOLUME";

struct timespec MachineNow() {
    // The host clock is only read: a DOS date or time set by the program lives as an offset in the
    // machine state and is added here. The nanoseconds stay the host's.
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    ts.tv_sec += static_cast<time_t>(machine::StateClockOffset(*M().state));
    return ts;
}

struct tm MachineLocal(const struct timespec& ts) {
    struct tm lt {};
    ::localtime_r(&ts.tv_sec, &lt);
    return lt;
}

// 2000 and 2024 are leap years, 2100 is not.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// month must be 1 to 12, as it indexes the table. SetDate tests the month before the day, so the
// call is not reached with a bad one.
int DaysIn(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Moves the machine clock so that it shows lt now.
void ShiftClockTo(struct tm lt, time_t shownNow) {
    // Lets mktime work out whether daylight saving holds at the new date; the flag copied from the
    // present date could put the result an hour off.
    lt.tm_isdst = -1;
    const time_t target = ::mktime(&lt);
    // Both times are in machine time, so their difference is added to the offset already in force.
    // With an offset of 100, a shown 5000 and a target of 8600, the new offset is 3700.
    M().state->clockOffsetSeconds = machine::StateClockOffset(*M().state) + static_cast<int64_t>(target - shownNow);
}

struct MemoryBook {
    // Size by address of what GetMem handed out; FreeMem knows its blocks by it.
    std::map<void*, uint32_t> blocks;
    uint64_t used = 0;
    uint32_t limit = 512 * 1024;
};

MemoryBook& Memory() {
    static MemoryBook book;
    return book;
}

}  // namespace

Date GetDate() {
    const struct tm lt = MachineLocal(MachineNow());
    return {static_cast<uint16_t>(lt.tm_year + 1900), static_cast<uint8_t>(lt.tm_mon + 1),
            static_cast<uint8_t>(lt.tm_mday), static_cast<uint8_t>(lt.tm_wday)};
}

Time GetTime() {
    const struct timespec ts = MachineNow();
    const struct tm lt = MachineLocal(ts);
    // Nanoseconds to hundredths: 987654321 becomes 98.
    return {static_cast<uint8_t>(lt.tm_hour), static_cast<uint8_t>(lt.tm_min),
            static_cast<uint8_t>(lt.tm_sec), static_cast<uint8_t>(ts.tv_nsec / 10000000)};
}

// Moves the date and keeps the time of day. Returns 0, or FFh for a date outside 1980 to 2099 or
// not in the calendar, with the clock untouched.
uint16_t SetDate(uint16_t year, uint8_t month, uint8_t day) {
    if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month))
        return 0xFF;
    const struct timespec now = MachineNow();
    struct tm lt = MachineLocal(now);
    lt.tm_year = year - 1900;
    lt.tm_mon = month - 1;
    lt.tm_mday = day;
    ShiftClockTo(lt, now.tv_sec);
    return 0;
}

uint16_t SetTime(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths) {
    if (hour > 23 || minute > 59 || second > 59 || hundredths > 99) return 0xFF;
    const struct timespec now = MachineNow();
    struct tm lt = MachineLocal(now);
    lt.tm_hour = hour;
    lt.tm_min = minute;
    lt.tm_sec = second;
    ShiftClockTo(lt, now.tv_sec);
    return 0;
}

std::string GetEnv(std::string_view name) {
    const std::string key = UpperName(name);
    // Names are matched in upper case. A missing variable reads as empty.
    for (const auto& kv : M().config.env)
        if (kv.first == key) return kv.second;
    return "";
}

// An empty value removes the variable; an unknown name with an empty value changes nothing.
void SetEnv(std::string_view name, std::string_view value) {
    const std::string key = UpperName(name);
    auto& env = M().config.env;
    for (auto it = env.begin(); it != env.end(); ++it)
        if (it->first == key) {
            if (value.empty()) env.erase(it);
            else it->second = std::string(value);
            // The erase has made the iterator invalid, so the loop must not go on.
            return;
        }
    if (!value.empty()) env.emplace_back(key, std::string(value));
}

void* GetMem(uint32_t size) {
    MemoryBook& book = Memory();
    // used is 64 bits wide, so the sum cannot wrap even for a size near 4 GB.
    if (size == 0 || book.used + size > book.limit) return nullptr;
    void* p = std::malloc(size);
    if (!p) return nullptr;
    book.blocks[p] = size;
    book.used += size;
    return p;
}

void FreeMem(void* block) {
    MemoryBook& book = Memory();
    auto it = book.blocks.find(block);
    if (it == book.blocks.end()) return;  // not ours: ignored, as DOS refuses it
    book.used -= it->second;
    book.blocks.erase(it);
    std::free(block);
}

uint32_t MaxAvail() {
    const MemoryBook& book = Memory();
    // A limit set below what is already in use gives 0 instead of a huge wrapped number.
    return book.used >= book.limit ? 0 : static_cast<uint32_t>(book.limit - book.used);
}

void SetMemoryLimit(uint32_t bytes) { Memory().limit = bytes; }

uint16_t GetVolumeLabel(uint8_t drive, std::string& label) {
    label.clear();
    if (const uint16_t err = CheckDrive(drive)) return err;
    char buf[64];
    const ssize_t n = ::getxattr(M().config.drives[drive].folder.c_str(), kLabelName, buf, sizeof(buf));
    // A folder without the attribute has no label, which is success with an empty label. A value
    // over 64 bytes makes getxattr fail and is treated alike.
    if (n <= 0) return errOk;
    std::string text(buf, static_cast<size_t>(n));
    if (text.size() > 11) text.resize(11);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
    for (unsigned char c : text)
        if (c < 0x20) return errOk;  // not a label this layer wrote
    label = text;
    return errOk;
}

uint16_t SetVolumeLabel(uint8_t drive, std::string_view label) {
    if (const uint16_t err = CheckWritable(drive)) return err;
    std::string text = UpperName(label.substr(0, std::min<size_t>(label.size(), 11)));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F || std::string_view("*?./\\:\"<>|+=;,[]").find(static_cast<char>(c)) != std::string_view::npos)
            return errAccessDenied;
    // A label that is empty or all blanks deletes the old one, and so gives errFileNotFound where
    // there was none.
    if (text.empty()) return DeleteVolumeLabel(drive);
    if (::setxattr(M().config.drives[drive].folder.c_str(), kLabelName, text.data(), text.size(), 0) != 0)
        return FromErrno(errno);
    return errOk;
}

uint16_t DeleteVolumeLabel(uint8_t drive) {
    if (const uint16_t err = CheckWritable(drive)) return err;
    if (::removexattr(M().config.drives[drive].folder.c_str(), kLabelName) != 0)
        return errno == ENODATA ? uint16_t{errFileNotFound} : FromErrno(errno);
    return errOk;
}

}  // namespace dos
