// From a click to the picture in kov's window, on a private X server (Xvfb)
// that the benchmark starts; the real shell, real input through the XTEST
// extension, the picture read back from the X server:
//
//   BM_ClickToPicture  a left click on the first entry of the list enters
//                      ALPHA (and in ALPHA, on "..", comes back), each click
//                      timed until the directory line of the window changes.
//                      still_ms with the mouse still after the click,
//                      moving_ms with the mouse moving a pixel to and fro
//                      all the while (which wakes the shell with every move);
//                      ratio is still over moving (target <= 1.1: the picture
//                      is there within a frame whether the mouse moves or
//                      not). Medians of paired clicks.
//   viewer_ms          the same window, mouse still: a right click on A.TXT
//                      until the viewer's text screen replaces the list, and
//                      q until the list is back (the median of both ways)
//
//   BM_CursorMoveThroughKov  kov's CPU for a move of the pointer in its window
//                      (real motion events through XTEST, one every 5 ms,
//                      over one entry of the shell's list, so that the title
//                      stays) over its CPU for a wholly changed frame (a
//                      stand-in shell, this program, fills the screen with
//                      another colour every 10 ms): ratio <= 0.1. Also kov's
//                      wake-ups per move, and the shell's.
//
// KOV_BENCH_DIST names another distribution folder to measure (an older
// build, for a before-and-after comparison).
#include <benchmark/benchmark.h>

// Before the X headers, whose macros (None) clash with the layer's names.
#include "platform/graphics/graph.h"
#include "platform/input/input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_run.h"
#include "bench/x_server.h"

// SDL's start-up leaves an allocation of the system's message bus library
// behind; it is not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

std::string DistDir() {
    const char* env = std::getenv("KOV_BENCH_DIST");
    return env && *env ? env : KOV_DIST_DIR;
}

// The top-level window whose name holds "KOV", 640 x 480.
Window FindKovWindow(Display* d) {
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(d, root, &root, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes a{};
        if (XFetchName(d, children[i], &name) && name && std::strstr(name, "KOV") &&
            XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable && a.width == 640)
            found = children[i];
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
}

// The pixels of the directory line at the top of the list.
std::vector<char> DirectoryLine(Display* d, Window w) {
    XImage* image = XGetImage(d, w, 100, 8, 320, 12, AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<char> pixels(image->data, image->data + static_cast<size_t>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return pixels;
}

// Seconds until the directory line differs from before (-1 after 5 s).
double UntilChanged(Display* d, Window w, const std::vector<char>& before) {
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::seconds(5)) {
        if (DirectoryLine(d, w) != before) return std::chrono::duration<double>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return -1;
}

// Moves the pointer a pixel to and fro around (x, y) of the root window
// until stopped, on a connection of its own.
class Mover {
public:
    Mover(const std::string& display, int x, int y) {
        thread_ = std::thread([this, display, x, y] {
            Display* d = XOpenDisplay(display.c_str());
            if (!d) return;
            for (int i = 0; !stop_.load(); ++i) {
                XTestFakeMotionEvent(d, -1, x + (i % 2 ? 1 : -1), y, 0);
                XFlush(d);
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            XTestFakeMotionEvent(d, -1, x, y, 0);
            XFlush(d);
            XCloseDisplay(d);
        });
    }
    ~Mover() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_ClickToPicture(benchmark::State& state) {
    const std::string dist = DistDir();
    if (bench::X().display.empty()) {
        state.SkipWithError("Xvfb is not installed or did not start");
        return;
    }
    char tmpl[] = "/tmp/kov-bench-click-XXXXXX";
    const std::string root = ::mkdtemp(tmpl);
    fs::create_directories(root + "/C/UTILS");
    fs::create_directories(root + "/C/ALPHA");
    std::ofstream(root + "/C/A.TXT") << "one line\r\n";
    for (const auto& e : fs::directory_iterator(dist))
        if (e.is_regular_file()) fs::copy_file(e.path(), root + "/C/UTILS/" + e.path().filename().string());
    std::ofstream(root + "/machine") << "drive C " << root << "/C\ncurrent C:\\\nlauncher C:\\UTILS\\KOV.COM\n";
    const pid_t kov = bench::Spawn({dist + "/kov"}, {"DISPLAY=" + bench::X().display, "KOV_DISPLAY=sdl",
                                                     "KOV_SCALE=1", "KOV_MACHINE=" + root + "/machine"});
    Display* d = XOpenDisplay(bench::X().display.c_str());
    Window w = 0;
    for (int i = 0; i < 200 && d && !w; ++i) {
        w = FindKovWindow(d);
        if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::vector<double> still, moving, viewer;
    if (kov > 0 && w) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the shell's first picture
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 100, 46, &x, &y, &child);
        XTestFakeMotionEvent(d, -1, x, y, 0);
        XFlush(d);
        std::mt19937 random(7);
        for (auto _ : state) {
            for (int i = 0; i < 16; ++i) {
                const bool move = i % 2 == 1;
                // A click comes at any moment of the shell's wait.
                std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 700));
                const std::vector<char> before = DirectoryLine(d, w);
                std::unique_ptr<Mover> mover = move ? std::make_unique<Mover>(bench::X().display, x, y) : nullptr;
                XTestFakeButtonEvent(d, 1, True, 0);
                XTestFakeButtonEvent(d, 1, False, 0);
                XFlush(d);
                const double seconds = UntilChanged(d, w, before);
                mover.reset();
                if (seconds < 0) {
                    state.SkipWithError("the picture did not change after a click");
                    break;
                }
                (move ? moving : still).push_back(seconds);
            }
            // The viewer and back, the mouse still over A.TXT (after ALPHA
            // and UTILS).
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 100, 68, &x, &y, &child);
            XTestFakeMotionEvent(d, -1, x, y, 0);
            XFlush(d);
            const KeyCode q = XKeysymToKeycode(d, XStringToKeysym("q"));
            for (int i = 0; i < 6; ++i) {
                for (int way = 0; way < 2; ++way) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 700));
                    const std::vector<char> before = DirectoryLine(d, w);
                    if (way == 0) {
                        XTestFakeButtonEvent(d, 3, True, 0);
                        XTestFakeButtonEvent(d, 3, False, 0);
                    } else {
                        XTestFakeKeyEvent(d, q, True, 0);
                        XTestFakeKeyEvent(d, q, False, 0);
                    }
                    XFlush(d);
                    const double seconds = UntilChanged(d, w, before);
                    if (seconds < 0) break;
                    viewer.push_back(seconds);
                }
            }
        }
    } else {
        state.SkipWithError("kov's window did not appear");
    }
    if (d) XCloseDisplay(d);
    if (kov > 0) {
        ::kill(kov, SIGTERM);
        ::waitpid(kov, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    if (still.empty() || moving.empty()) return;
    state.counters["still_ms"] = bench::Median(still) * 1e3;
    state.counters["moving_ms"] = bench::Median(moving) * 1e3;
    state.counters["still_max_ms"] = *std::max_element(still.begin(), still.end()) * 1e3;
    if (!viewer.empty()) state.counters["viewer_ms"] = bench::Median(viewer) * 1e3;
    state.counters["ratio"] = bench::Median(still) / bench::Median(moving);
    state.SetLabel("target: ratio <= 1.1, still_ms within a frame (< 50)");
}
BENCHMARK(BM_ClickToPicture)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A machine whose C: holds the distribution (shell given or the built one)
// and the folder ALPHA and the file A.TXT, kov started on it in a window.
struct KovInWindow {
    std::string root;
    pid_t kov = -1;
    Display* d = nullptr;
    Window w = 0;
    explicit KovInWindow(const std::string& shell, const std::vector<std::string>& env = {}) {
        const std::string dist = DistDir();
        char tmpl[] = "/tmp/kov-bench-move-XXXXXX";
        root = ::mkdtemp(tmpl);
        fs::create_directories(root + "/C/UTILS");
        fs::create_directories(root + "/C/ALPHA");
        std::ofstream(root + "/C/A.TXT") << "one line\r\n";
        for (const auto& e : fs::directory_iterator(dist))
            if (e.is_regular_file()) fs::copy_file(e.path(), root + "/C/UTILS/" + e.path().filename().string());
        if (!shell.empty())
            fs::copy_file(shell, root + "/C/UTILS/KOV.PRG", fs::copy_options::overwrite_existing);
        std::ofstream(root + "/machine") << "drive C " << root << "/C\ncurrent C:\\\nlauncher C:\\UTILS\\KOV.COM\n";
        std::vector<std::string> all = {"DISPLAY=" + bench::X().display, "KOV_DISPLAY=sdl", "KOV_SCALE=1",
                                        "KOV_MACHINE=" + root + "/machine"};
        all.insert(all.end(), env.begin(), env.end());
        kov = bench::Spawn({dist + "/kov"}, all);
        d = XOpenDisplay(bench::X().display.c_str());
        for (int i = 0; i < 200 && d && !w && kov > 0; ++i) {
            w = FindKovWindow(d);
            if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ~KovInWindow() {
        if (d) XCloseDisplay(d);
        if (kov > 0) {
            ::kill(kov, SIGTERM);
            ::waitpid(kov, nullptr, 0);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Window pixels to the root window's.
    void ToRoot(int x, int y, int& rx, int& ry) const {
        Window child = 0;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rx, &ry, &child);
    }
};

pid_t ChildOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    long child = -1;
    return in >> child ? static_cast<pid_t>(child) : -1;
}

// The stand-in shell of the frame measure (this program, started by kov as
// its shell when KOV_BENCH_FRAMES names a pipe): shows a picture, says
// "S" on the pipe, fills the whole screen with another colour kFrames times
// (a frame every 10 ms, each shown before the next), says "E" and quits.
constexpr int kFrames = 200;
int DrawFrames(const char* pipePath) {
    int driver = gfx::Detect, mode = 0;
    gfx::InitGraph(driver, mode, "");
    gfx::SetFillStyle(gfx::SolidFill, 1);
    gfx::Bar(0, 0, 639, 479);
    input::Pump(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int fd = ::open(pipePath, O_WRONLY);
    if (fd < 0) return 1;
    (void)!::write(fd, "S", 1);
    for (int i = 0; i < kFrames; ++i) {
        gfx::SetFillStyle(gfx::SolidFill, 2 + i % 2);
        gfx::Bar(0, 0, 639, 479);
        input::Pump(0);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    (void)!::write(fd, "E", 1);
    ::close(fd);
    gfx::CloseGraph();
    return 0;  // the shell's quit: kov ends
}

// kov's CPU seconds for one wholly changed frame, -1 when it could not be
// measured.
double FrameCpu() {
    const std::string pipe = fs::temp_directory_path() / ("kov-bench-frames-" + std::to_string(::getpid()));
    ::unlink(pipe.c_str());
    if (::mkfifo(pipe.c_str(), 0600) != 0) return -1;
    std::error_code ec;
    const std::string self = fs::read_symlink("/proc/self/exe", ec);
    double cpu = -1;
    {
        KovInWindow k(self, {"KOV_BENCH_FRAMES=" + pipe});
        if (k.w) {
            const int fd = ::open(pipe.c_str(), O_RDONLY);
            char c = 0;
            if (fd >= 0 && ::read(fd, &c, 1) == 1 && c == 'S') {
                const double c0 = bench::ProcessCpu(k.kov);
                if (::read(fd, &c, 1) == 1 && c == 'E') cpu = (bench::ProcessCpu(k.kov) - c0) / kFrames;
            }
            if (fd >= 0) ::close(fd);
        }
    }
    ::unlink(pipe.c_str());
    return cpu;
}

void BM_CursorMoveThroughKov(benchmark::State& state) {
    if (bench::X().display.empty()) {
        state.SkipWithError("Xvfb is not installed or did not start");
        return;
    }
    constexpr int kMoves = 400;
    double move = -1, kovWakes = 0, shellWakes = 0, frame = -1;
    for (auto _ : state) {
        {
            KovInWindow k("");
            if (!k.w) {
                state.SkipWithError("kov's window did not appear");
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the shell's first picture
            const pid_t shell = ChildOf(k.kov);
            // Over the first entry (ALPHA), a few pixels to and fro along its name.
            int x = 0, y = 0;
            k.ToRoot(96, 46, x, y);
            XTestFakeMotionEvent(k.d, -1, x, y, 0);
            XFlush(k.d);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // The shell's clock alone, for as long as the moves take.
            const auto period = std::chrono::milliseconds(5);
            const double i0 = bench::ProcessCpu(k.kov);
            std::this_thread::sleep_for(period * kMoves);
            const double idle = bench::ProcessCpu(k.kov) - i0;
            const double c0 = bench::ProcessCpu(k.kov), w0 = bench::VoluntarySwitches(k.kov);
            const double s0 = bench::VoluntarySwitches(shell);
            auto next = Clock::now();
            for (int i = 0; i < kMoves; ++i) {
                XTestFakeMotionEvent(k.d, -1, x + 1 + i % 12, y + (i / 12) % 2, 0);
                XFlush(k.d);
                next += period;
                std::this_thread::sleep_until(next);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the last move shown
            move = (bench::ProcessCpu(k.kov) - c0 - idle) / kMoves;
            kovWakes = (bench::VoluntarySwitches(k.kov) - w0) / kMoves;
            shellWakes = (bench::VoluntarySwitches(shell) - s0) / kMoves;
        }
        frame = FrameCpu();
    }
    if (move < 0 || frame <= 0) {
        state.SkipWithError("kov did not show the frames of the stand-in shell");
        return;
    }
    state.counters["ratio"] = move / frame;
    state.counters["move_us"] = move * 1e6;
    state.counters["frame_us"] = frame * 1e6;
    state.counters["kov_wakes_per_move"] = kovWakes;
    state.counters["shell_wakes_per_move"] = shellWakes;
    state.SetLabel("target: ratio <= 0.1");
}
BENCHMARK(BM_CursorMoveThroughKov)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Started by kov as the stand-in shell of BM_CursorMoveThroughKov.
    if (const char* frames = std::getenv("KOV_BENCH_FRAMES"); frames && *frames && std::getenv("KOV_SCREEN_FD"))
        return DrawFrames(frames);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
