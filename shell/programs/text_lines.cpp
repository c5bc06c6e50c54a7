#include "shell/programs/text_lines.h"

#include "platform/dos/dos.h"

namespace {

constexpr uint16_t kDiskFull = 101;

uint16_t WriteAll(int handle, const std::string& bytes) {
    if (bytes.empty()) return dos::errOk;
    uint32_t done = 0;
    uint16_t rc = dos::Write(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), done);
    if (rc != dos::errOk) return rc;
    return done == bytes.size() ? uint16_t{dos::errOk} : kDiskFull;
}

}  // namespace

uint16_t ReadTextLines(const std::string& path, std::vector<std::string>& lines, size_t maxLen) {
    lines.clear();
    int handle = -1;
    uint16_t rc = dos::Open(path, dos::omRead, handle);
    if (rc != dos::errOk) return rc;

    std::string line;
    bool inLine = false;     // something of the current line was seen
    bool afterCr = false;    // the last byte was a CR: an LF now belongs to it
    bool ended = false;
    char buf[4096];
    while (!ended) {
        uint32_t got = 0;
        rc = dos::Read(handle, buf, sizeof buf, got);
        if (rc != dos::errOk || got == 0) break;
        for (uint32_t i = 0; i < got; ++i) {
            const char c = buf[i];
            if (c == '\n' && afterCr) {
                afterCr = false;
                continue;
            }
            afterCr = false;
            if (c == 0x1A) {
                ended = true;
                break;
            }
            if (c == '\r' || c == '\n') {
                lines.push_back(line);
                line.clear();
                inLine = false;
                afterCr = c == '\r';
                continue;
            }
            inLine = true;
            if (line.size() < maxLen) line += c;
        }
    }
    dos::Close(handle);
    if (inLine) lines.push_back(line);
    return rc;
}

uint16_t WriteTextLines(const std::string& path, const std::vector<std::string>& lines) {
    int handle = -1;
    uint16_t rc = dos::Create(path, 0, handle);
    if (rc != dos::errOk) return rc;
    std::string bytes;
    for (const auto& l : lines) {
        bytes += l;
        bytes += "\r\n";
        if (bytes.size() >= 32768) {
            rc = WriteAll(handle, bytes);
            bytes.clear();
            if (rc != dos::errOk) break;
        }
    }
    if (rc == dos::errOk) rc = WriteAll(handle, bytes);
    uint16_t closed = dos::Close(handle);
    return rc != dos::errOk ? rc : closed;
}

uint16_t AppendTextLine(const std::string& path, const std::string& line) {
    int handle = -1;
    uint16_t rc = dos::Open(path, dos::omReadWrite, handle);
    if (rc != dos::errOk) return rc;
    int64_t size = 0;
    rc = dos::Seek(handle, 0, dos::seekEnd, size);
    std::string bytes = line + "\r\n";
    if (rc == dos::errOk && size > 0) {
        int64_t pos = 0;
        char last = 0;
        uint32_t got = 0;
        rc = dos::Seek(handle, size - 1, dos::seekSet, pos);
        if (rc == dos::errOk) rc = dos::Read(handle, &last, 1, got);
        if (rc == dos::errOk && last == 0x1A) {
            // The end-of-file mark goes: the new line takes its place.
            size -= 1;
            if (size > 0) {
                rc = dos::Seek(handle, size - 1, dos::seekSet, pos);
                if (rc == dos::errOk) rc = dos::Read(handle, &last, 1, got);
            } else {
                last = '\n';
            }
        }
        if (rc == dos::errOk && last != '\n' && last != '\r') bytes = "\r\n" + bytes;
    }
    if (rc == dos::errOk) {
        int64_t pos = 0;
        rc = dos::Seek(handle, size, dos::seekSet, pos);
    }
    if (rc == dos::errOk) {
        rc = WriteAll(handle, bytes);
        if (rc != dos::errOk) {
            // Cut back to the old end; the file then holds what it held.
            int64_t pos = 0;
            uint32_t done = 0;
            if (dos::Seek(handle, size, dos::seekSet, pos) == dos::errOk)
                dos::Write(handle, nullptr, 0, done);
        }
    }
    uint16_t closed = dos::Close(handle);
    return rc != dos::errOk ? rc : closed;
}
