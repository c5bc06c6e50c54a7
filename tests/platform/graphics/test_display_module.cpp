// The window display as a module loaded at run time: which environment loads
// it, where it is found, what is said when it cannot be used, and that the
// picture reaches the window through it.
#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/platform/graphics/graphics_fixture.h"

namespace fs = std::filesystem;

namespace {

// Most of these tests start a probe program in a child process under a chosen environment, read
// back the "key value" lines it prints, and check which display and which module file it ended up
// with. DisplayModule gives each such test a scratch directory, which holds the probe's output and
// the copied or broken modules. WindowPicture needs no child: it opens the window in this process,
// draws, calls Present and compares the window's pixels with the composed picture. There the
// drawing must be finished before Present, since the expected picture is composed afresh from the
// current state.
const std::string kBuiltModule = KOV_DIST_DIR "/libkovsdl.so";

// exitCode stays -1 when the child could not be started or waited for, or died from a signal. A
// string stays empty when the probe printed no line for it.
struct ProbeResult {
    int exitCode = -1;
    std::string before, display, module, sdl, err;
};

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs the probe (or a copy of it) with the display variables of env only.
ProbeResult RunProbe(const std::string& program, const std::map<std::string, std::string>& env,
                     const std::string& scratch) {
    // Runs that share a scratch directory reuse these two names; opening them with "w" drops the
    // text of the run before.
    const std::string out = scratch + "/probe.out", err = scratch + "/probe.err";
    const pid_t pid = fork();
    if (pid == 0) {
        // Cleared before env is applied, so that the desktop the tests run on cannot decide the
        // outcome. All other variables are inherited.
        for (const char* name : {"KOV_DISPLAY", "DISPLAY", "WAYLAND_DISPLAY", "KOV_SDL_MODULE", "SDL_VIDEODRIVER"})
            unsetenv(name);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        setenv("KOV_SCALE", "1", 1);
        // The child must leave through _exit on every path, or it would go on running the tests as
        // a second process. 126 means the output could not be redirected; 127 means the program
        // could not be started, as execl returns only on failure.
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ProbeResult r;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
    // A probe killed by a signal gives -1, so a check for exit code 0 also catches a crash.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(ReadAll(out));
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first space only: "before none none" gives the key "before" and the value
        // "none none". A line without a space is all key, with an empty value.
        const size_t space = line.find(' ');
        const std::string key = line.substr(0, space), value = space == std::string::npos ? "" : line.substr(space + 1);
        if (key == "before") r.before = value;
        if (key == "display") r.display = value;
        if (key == "module") r.module = value;
        if (key == "sdl") r.sdl = value;
    }
    r.err = ReadAll(err);
    return r;
}

// Resolves symbolic links, so that two spellings of one file compare equal. A path that cannot be
// resolved comes back unchanged.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    const fs::path p = fs::canonical(path, ec);
    return ec ? path : p.string();
}

class DisplayModule : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kBuiltModule)) << "the build has no window module at " << kBuiltModule;
        // An array rather than a pointer to a literal, because mkdtemp writes the final name over
        // the X's.
        char tmpl[] = "/tmp/kov-display-module-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        scratch_ = tmpl;
    }
    void TearDown() override {
        // With an error code, remove_all reports a failed clean-up here instead of throwing out of
        // TearDown.
        std::error_code ec;
        fs::remove_all(scratch_, ec);
    }
    ProbeResult Probe(const std::map<std::string, std::string>& env) { return RunProbe(KOV_DISPLAY_PROBE, env, scratch_); }
    std::string scratch_;
};

}  // namespace

TEST_F(DisplayModule, ChoiceOfDisplayLoadsTheModuleOnlyForAWindow) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        const char* display;
        bool loaded;
    };
    // KOV_DISPLAY wins over the host's variables; without it, a non-empty DISPLAY or
    // WAYLAND_DISPLAY selects the window. The offscreen driver lets SDL open one although no
    // server need exist at ":0".
    const std::vector<Case> cases = {
        {"headless asked for, host display present",
         {{"KOV_DISPLAY", "headless"}, {"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"SDL_VIDEODRIVER", "offscreen"}},
         "headless", false},
        {"nothing asked for, no host display", {{"SDL_VIDEODRIVER", "offscreen"}}, "headless", false},
        {"nothing asked for, empty host display", {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "offscreen"}}, "headless", false},
        {"nothing asked for, X display", {{"DISPLAY", ":0"}, {"SDL_VIDEODRIVER", "offscreen"}}, "sdl", true},
        {"nothing asked for, Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}, {"SDL_VIDEODRIVER", "offscreen"}}, "sdl", true},
        {"sdl asked for", {{"KOV_DISPLAY", "sdl"}, {"SDL_VIDEODRIVER", "offscreen"}}, "sdl", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ProbeResult r = Probe(c.env);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.before, "none none") << "the program itself must not bind SDL";
        EXPECT_EQ(r.display, c.display) << r.err;
        if (c.loaded) {
            EXPECT_EQ(r.module, Canonical(kBuiltModule));
            EXPECT_EQ(r.sdl, "loaded");
        } else {
            EXPECT_EQ(r.module, "none");
            EXPECT_EQ(r.sdl, "none");
        }
    }
}

TEST_F(DisplayModule, IsFoundAtKovSdlModuleThenNextToTheProgram) {
    const std::string elsewhere = scratch_ + "/elsewhere";
    fs::create_directories(elsewhere);
    // The copy has a different file name, so only the path in KOV_SDL_MODULE can lead to it.
    fs::copy_file(kBuiltModule, elsewhere + "/libkovsdl-elsewhere.so");
    ProbeResult r = Probe({{"KOV_DISPLAY", "sdl"}, {"SDL_VIDEODRIVER", "offscreen"}, {"KOV_SDL_MODULE", elsewhere + "/libkovsdl-elsewhere.so"}});
    EXPECT_EQ(r.display, "sdl") << r.err;
    EXPECT_EQ(r.module, Canonical(elsewhere + "/libkovsdl-elsewhere.so"));

    // A module named by KOV_SDL_MODULE that does not exist is passed over.
    r = Probe({{"KOV_DISPLAY", "sdl"}, {"SDL_VIDEODRIVER", "offscreen"}, {"KOV_SDL_MODULE", elsewhere + "/missing.so"}});
    EXPECT_EQ(r.display, "sdl") << r.err;
    EXPECT_EQ(r.module, Canonical(kBuiltModule));

    // A copy of the program finds the module beside it before the build's.
    const std::string installed = scratch_ + "/installed";
    fs::create_directories(installed);
    fs::copy_file(KOV_DISPLAY_PROBE, installed + "/probe");
    fs::permissions(installed + "/probe", fs::perms::owner_all);
    fs::copy_file(kBuiltModule, installed + "/libkovsdl.so");
    r = RunProbe(installed + "/probe", {{"KOV_DISPLAY", "sdl"}, {"SDL_VIDEODRIVER", "offscreen"}}, scratch_);
    EXPECT_EQ(r.display, "sdl") << r.err;
    EXPECT_EQ(r.module, Canonical(installed + "/libkovsdl.so"));
}

TEST_F(DisplayModule, WhenNoWindowCanBeUsedTheReasonIsSaidInOneLine) {
    const std::string notAModule = scratch_ + "/broken.so";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the probe starts.
    std::ofstream(notAModule) << "not a shared object\n";
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string reasonPart;
    };
    const std::vector<Case> cases = {
        {"module that does not load", {{"KOV_SDL_MODULE", notAModule}, {"SDL_VIDEODRIVER", "offscreen"}}, notAModule},
        {"SDL without a usable driver", {{"SDL_VIDEODRIVER", "nosuchdriver"}}, "nosuchdriver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::string> env = c.env;
        env["KOV_DISPLAY"] = "sdl";
        const ProbeResult r = Probe(env);
        // Failing to get a window is no failure of the program: it exits with 0 and runs headless.
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.display, "headless");
        const std::string prefix = "kov: no window could be opened (";
        // rfind from position 0 can match only at the start, so 0 means that the text begins with
        // the prefix.
        ASSERT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
        // The first newline must also be the last character: "ab\n" has it at 2, which is 3 - 1. A
        // second line would put the first newline earlier.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        EXPECT_NE(r.err.find(c.reasonPart), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("running without a display"), std::string::npos) << r.err;
    }
}

// In this process (linked with SDL, so the module shares its SDL): what the
// window shows is the composited picture, and a change of the picture or the
// cursor reaches it.
class WindowPicture : public Graphics {
protected:
    void SetUp() override {
        Graphics::SetUp();
        // Must be set before CreateSdl, because SDL reads the driver's name when its video part
        // starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("KOV_SCALE", "1", 1);
        window_ = display::CreateSdl();
        if (!window_) GTEST_SKIP() << "SDL cannot open a window here: " << display::LastSdlError();
        EXPECT_EQ(display::LastSdlError(), "");
    }
    void TearDown() override {
        // The window goes first, while the graphics state set up before it still exists.
        window_.reset();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("KOV_SCALE");
        Graphics::TearDown();
    }
    // The window's pixels as 0xRRGGBB.
    static std::vector<uint32_t> Shown() {
        SDL_Window* w = nullptr;
        // The backend hands out no window handle, so the ids are tried from 1 upwards and the
        // first live window is taken.
        for (Uint32 id = 1; id < 1000 && !w; ++id) w = SDL_GetWindowFromID(id);
        std::vector<uint32_t> px(static_cast<size_t>(gfx::kWidth) * gfx::kHeight, 0);
        SDL_Surface* s = w ? SDL_GetWindowSurface(w) : nullptr;
        if (!s || s->w != gfx::kWidth || s->h != gfx::kHeight) return {};
        // Converts from whatever format and row pitch the surface has into tightly packed 32-bit
        // pixels.
        if (SDL_ConvertPixels(s->w, s->h, s->format->format, s->pixels, s->pitch, SDL_PIXELFORMAT_ARGB8888, px.data(),
                              gfx::kWidth * 4) != 0)
            return {};
        // Clears the alpha byte, which Expected leaves at zero.
        for (uint32_t& p : px) p &= 0xFFFFFF;
        return px;
    }
    // Composes the current picture with the cursor and packs each three bytes into one number: 1,
    // 2, 3 become 0x010203.
    static std::vector<uint32_t> Expected(const display::CursorImage& cursor) {
        std::vector<uint8_t> rgb(static_cast<size_t>(gfx::kWidth) * gfx::kHeight * 3);
        display::ComposeRgb(&cursor, rgb.data());
        std::vector<uint32_t> px(rgb.size() / 3);
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = static_cast<uint32_t>(rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2]);
        return px;
    }
    std::unique_ptr<display::Backend> window_;
};

TEST_F(WindowPicture, ShowsTheComposedPictureAndItsChanges) {
    Fill(1);
    gfx::SetFillStyle(gfx::SolidFill, 14);
    gfx::Bar(100, 100, 199, 149);
    display::CursorImage cursor;
    cursor.visible = true;
    cursor.x = 150;
    cursor.y = 120;
    display::DefaultCursor(cursor.screenMask, cursor.cursorMask, cursor.hotX, cursor.hotY);
    window_->Present(cursor);
    std::vector<uint32_t> shown = Shown();
    ASSERT_FALSE(shown.empty()) << SDL_GetError();
    EXPECT_EQ(shown, Expected(cursor));
    // Guards against a uniform picture passing the comparison: pixel 0 is background, while (180,
    // 120) lies inside the bar, 30 columns right of the cursor's position.
    EXPECT_NE(shown[0], shown[static_cast<size_t>(120) * gfx::kWidth + 180]);

    gfx::SetFillStyle(gfx::SolidFill, 4);
    gfx::Bar(0, 0, 49, 49);
    window_->Present(cursor);
    EXPECT_EQ(Shown(), Expected(cursor)) << "a change of the picture is shown";

    gfx::SetFillStyle(gfx::SolidFill, 2);
    gfx::Bar(120, 110, 199, 139);  // under the cursor, which stays
    window_->Present(cursor);
    EXPECT_EQ(Shown(), Expected(cursor)) << "a change under a cursor that stays keeps the cursor on it";

    // Only x changes, from 150 to 300, so the picture under the old place has to be restored as
    // well.
    cursor.x = 300;
    window_->Present(cursor);
    EXPECT_EQ(Shown(), Expected(cursor)) << "a move of the cursor is shown, and the picture it left";

    cursor.x = 190;  // overlapping its old place, at the edge of the bar
    cursor.y = 140;
    window_->Present(cursor);
    EXPECT_EQ(Shown(), Expected(cursor)) << "a short move";

    // On the 640 x 480 screen only 4 columns and 3 rows remain from this position, so the rest of
    // the cursor must be clipped.
    cursor.x = 636;  // partly off the screen
    cursor.y = 477;
    window_->Present(cursor);
    EXPECT_EQ(Shown(), Expected(cursor)) << "a cursor at the corner";

    cursor.visible = false;
    window_->Present(cursor);
    EXPECT_EQ(Shown(), Expected(cursor)) << "a hidden cursor leaves the picture";

    cursor.visible = true;
    gfx::SetScreenRefresh(false);
    window_->Present(cursor);
    const std::vector<uint32_t> blank = Shown();
    EXPECT_EQ(std::count(blank.begin(), blank.end(), 0u), static_cast<long>(blank.size())) << "refresh off is black";
    // Nothing is drawn while refresh is off, so the picture that returns must be the one kept from
    // before.
    gfx::SetScreenRefresh(true);
    window_->Present(cursor);
    EXPECT_EQ(Shown(), Expected(cursor)) << "and comes back as it was";
}
