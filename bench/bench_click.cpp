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
// KOV_BENCH_DIST names another distribution folder to measure (an older
// build, for a before-and-after comparison).
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <signal.h>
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

}  // namespace

BENCHMARK_MAIN();
