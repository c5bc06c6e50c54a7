// Helpers of the end-to-end tests: a machine in a temporary folder, running
// the distribution's programs as real processes, and reading the text of a
// screenshot back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace e2e {

struct ProcessResult {
    int exitCode = -1;       // -1 when killed by a signal
    std::string output;      // stdout and stderr together
};

// Runs argv with the host environment plus extra (no shell), standard input
// from /dev/null, and waits at most timeoutSeconds.
ProcessResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra,
                  const std::string& workDir, int timeoutSeconds = 60);

// A folder with drive C: and a machine file naming it.
struct Machine {
    Machine();
    ~Machine();
    std::string root, driveC, machineFile;
    std::vector<std::string> extraLines;   // further lines of the machine file
    void Write(const std::string& dosPathUnderC, const std::string& content) const;
    bool Exists(const std::string& dosPathUnderC) const;
    // Copies the distribution folder (but the host programs kov and
    // libkovsdl.so and kovfat) into C:\UTILS and COMMAND.COM into C:\.
    void InstallDistribution() const;
    void WriteMachineFile() const;
};

// A PNG screenshot decoded to RGB.
struct Screen {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
    bool Load(const std::string& path);
    uint32_t Pixel(int x, int y) const;
    // Text drawn with the 8 x 8 font whose top-left pixel is (x, y); stops at the
    // first cell that is no glyph, trailing blanks dropped.
    std::string TextAt(int x, int y, int maxChars = 80) const;
    // The same for row 0-24 of the text screen (the 8 x 16 font, 40 pixels
    // down) of a picture whose top-left corner is (originX, originY).
    std::string TextRow(int row, int maxChars = 80, int originX = 0, int originY = 0) const;

private:
    std::string TextInFont(const uint8_t* font, int rows, int x, int y, int maxChars) const;
};

// Whether text is drawn in the 8 x 8 font anywhere in the box (x0,y0)-(x1,y1).
bool DrawnWithin(const Screen& s, const std::string& text, int x0, int y0, int x1, int y1);

std::string DistDir();

// True when the host has the program on its PATH.
bool HostHas(const std::string& program);
// The bytes of a host file ("" when it cannot be read).
std::string ReadHost(const std::string& path);

}  // namespace e2e
