/*
 * Sets up a machine folder under /tmp, runs programs on it as child processes, and turns their
 * screenshots back into text by comparing pixels with font glyphs. Constructing a Machine only
 * makes the folder and drive C:; installing the distribution and writing the machine file are
 * separate steps that must come before kov is run. The constructor also sets XDG_STATE_HOME in the
 * test process itself, and the children started by Run inherit it. A Screen holds nothing until
 * Load has decoded a PNG, after which the text functions work through Pixel and TextInFont.
 */
#include "tests/e2e/e2e_util.h"

#include "platform/graphics/font_tables.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/graphics/graph.h"

namespace fs = std::filesystem;

namespace e2e {

std::string DistDir() { return KOV_DIST_DIR; }

// The box limits where the text may start, edges included, not where it ends. TextAt drops
// trailing blanks, so a text that ends in a blank is never found.
bool DrawnWithin(const Screen& s, const std::string& text, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (s.TextAt(x, y, static_cast<int>(text.size())) == text) return true;
    return false;
}

// A shell is needed because "command -v" is built into it. The name goes into the command line as
// it is, so it has to be a plain program name.
bool HostHas(const std::string& program) {
    return Run({"/bin/sh", "-c", "command -v " + program}, {}, "/").exitCode == 0;
}

// In one read: the programs are megabytes, slow to take a character at a
// time in a sanitizer build.
std::string ReadHost(const std::string& path) {
    // Opening at the end lets tellg give the size before anything is read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    std::string data(static_cast<size_t>(size > 0 ? size : 0), '\0');
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    // Cuts the string to the bytes that really arrived, which leaves it empty when the file could
    // not be opened.
    data.resize(static_cast<size_t>(in.gcount()));
    return data;
}

// The exit code is the program's own, except 126 when workDir cannot be entered, 127 when execv
// fails, and -1 when a signal ended it, a timeout included. argv[0] must be a path, since execv
// does not search PATH.
ProcessResult Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& extra,
                  const std::string& workDir, int timeoutSeconds) {
    ProcessResult result;
    // Output goes to a file rather than a pipe: the parent reads only after the child has ended,
    // and a full pipe would block the child until the timeout.
    std::string outPath = fs::temp_directory_path() / ("kov-e2e-out-" + std::to_string(getpid()) + "-" +
                                                       std::to_string(std::rand()));
    pid_t pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(out, 2);
        // Set in the child, so the test's own environment stays as it was; a value in extra
        // replaces an inherited one.
        for (const auto& [k, v] : extra) setenv(k.c_str(), v.c_str(), 1);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers copied from the test process, which must
        // not run or be flushed twice.
        _exit(127);
    }
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (true) {
        // WNOHANG returns at once while the child still runs, so that the deadline below gets
        // checked about every 10 ms.
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Blocks until the killed child is reaped; status then reports the signal, which gives
            // exit code -1.
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream f(outPath, std::ios::binary);
    result.output.assign(std::istreambuf_iterator<char>(f), {});
    fs::remove(outPath);
    return result;
}

Machine::Machine() {
    char tmpl[] = "/tmp/kov-e2e-XXXXXX";
    root = mkdtemp(tmpl);
    driveC = root + "/C";
    fs::create_directories(driveC);
    machineFile = root + "/machine";
    // The short names the layer remembers stay with this machine, for kov
    // and every program it starts.
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
}

Machine::~Machine() {
    // Setting KOV_KEEP_TEMP to anything, even an empty value, keeps the folder for a look after a
    // failure.
    if (!std::getenv("KOV_KEEP_TEMP")) {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
}

// Takes the path without its drive letter: PHOTOS\DST becomes root/PHOTOS/DST. Case is kept, so it
// must match the host's names.
static std::string HostUnderC(const std::string& root, const std::string& dosPath) {
    std::string p = dosPath;
    for (auto& c : p)
        if (c == '\\') c = '/';
    return root + "/" + p;
}

void Machine::Write(const std::string& dosPath, const std::string& content) const {
    std::string host = HostUnderC(driveC, dosPath);
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream(host, std::ios::binary) << content;
}

bool Machine::Exists(const std::string& dosPath) const { return fs::exists(HostUnderC(driveC, dosPath)); }

void Machine::InstallDistribution() const {
    fs::create_directories(driveC + "/UTILS");
    for (const auto& e : fs::directory_iterator(DistDir())) {
        if (!e.is_regular_file()) continue;
        // The host programs stay in the distribution folder, as kov keeps them.
        const std::string name = e.path().filename().string();
        if (name == "kov" || name == "libkovsdl.so" || name == "kovfat") continue;
        fs::copy_file(e.path(), driveC + "/UTILS/" + e.path().filename().string(),
                      fs::copy_options::overwrite_existing);
    }
    // A second copy, in the root of C:, where the COMSPEC line of the machine file points.
    fs::copy_file(DistDir() + "/COMMAND.COM", driveC + "/COMMAND.COM", fs::copy_options::overwrite_existing);
}

void Machine::WriteMachineFile() const {
    std::ofstream f(machineFile);
    f << "drive C " << driveC << "\n"
      << "lastdrive E\n"
      << "current C:\\\n"
      << "launcher C:\\UTILS\\KOV.COM\n"
      << "env COMSPEC=C:\\COMMAND.COM\n"
      << "env PATH=C:\\UTILS\n";
    for (const auto& l : extraLines) f << l << "\n";
}

bool Screen::Load(const std::string& path) {
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a damaged file ends as false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(fp);
        return false;
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    // These conversions bring every PNG to three 8-bit channels, the layout rgb is sized for.
    // Expanding can add an alpha channel from transparency data, which the strip then removes.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    width = static_cast<int>(png_get_image_width(png, info));
    height = static_cast<int>(png_get_image_height(png, info));
    rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    std::vector<png_bytep> rows(height);
    // Each row pointer leads into rgb, so libpng decodes straight into it.
    for (int y = 0; y < height; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * width * 3;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(fp);
    return true;
}

uint32_t Screen::Pixel(int x, int y) const {
    // No real colour equals this value, as those end at 0xFFFFFF.
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xFFFFFFFF;
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return (p[0] << 16) | (p[1] << 8) | p[2];
}

std::string Screen::TextAt(int x, int y, int maxChars) const {
    return TextInFont(gfx::Font8x8(), 8, x, y, maxChars);
}

std::string Screen::TextRow(int row, int maxChars, int originX, int originY) const {
    // Row 2 of a picture at the origin starts at y = 40 + 32 = 72.
    return TextInFont(gfx::fonts::kFont8x16, 16, originX, originY + 40 + 16 * row, maxChars);
}

// Needs no knowledge of the colours: a cell matches a glyph when all its set bits share one colour
// and all its clear bits another. Codes are tried from 32 up, so of two identical glyphs the lower
// code is reported.
std::string Screen::TextInFont(const uint8_t* font, int rows, int x, int y, int maxChars) const {
    std::string text;
    for (int n = 0; n < maxChars; ++n) {
        int cx = x + 8 * n;
        bool matched = false;
        for (int g = 32; g < 256 && !matched; ++g) {
            const uint8_t* glyph = font + g * rows;
            uint32_t on = 0xFFFFFFFF, off = 0xFFFFFFFF;
            bool ok = true, anyOn = false, anyOff = false;
            for (int r = 0; r < rows && ok; ++r) {
                for (int c = 0; c < 8 && ok; ++c) {
                    uint32_t px = Pixel(cx + c, y + r);
                    // The highest bit is the leftmost pixel.
                    bool bit = glyph[r] & (0x80 >> c);
                    uint32_t& want = bit ? on : off;
                    (bit ? anyOn : anyOff) = true;
                    // The first pixel of each kind fixes the colour that the others must have.
                    if (want == 0xFFFFFFFF) want = px;
                    else if (want != px) ok = false;
                }
            }
            // Without on != off, a cell of one flat colour would pass for any glyph.
            if (ok && anyOn && anyOff && on != off) {
                text += static_cast<char>(g);
                matched = true;
            } else if (ok && g == 32 && !anyOn) {
                // A blank has no set bits, so any evenly coloured cell counts, as does one wholly
                // outside the picture.
                text += ' ';
                matched = true;
            }
        }
        if (!matched) break;
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace e2e
