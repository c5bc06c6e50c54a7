// Cursor compositing, PNG screenshots and the displays.
#include <SDL.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/platform/graphics/graphics_fixture.h"

using namespace gfx;

namespace {

// Holds a decoded image as ReadPng leaves it: three bytes a pixel, rows from the top down with no
// padding between them.
struct Png {
    unsigned width = 0, height = 0;
    std::vector<uint8_t> rgb;
    // Packs a pixel as 0xRRGGBB so that it compares directly with Rgb(). In an image 640 wide,
    // pixel (10, 10) starts at byte (10 * 640 + 10) * 3 = 19230. The coordinates are not checked,
    // so callers must stay inside width and height.
    uint32_t At(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    }
};

// Uses libpng's simplified interface in two steps: the first reads the header, the second decodes
// the pixels. Asking for RGB makes libpng expand a palette file, so tests compare colours and not
// indices. False means that either step failed, and out may then be partly filled.
bool ReadPng(const std::string& path, Png& out) {
    png_image image;
    // libpng refuses the structure unless it is zeroed and carries the version before the first
    // call.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    // The size macro depends on image.format, so the format has to be set before this line. For
    // 640 x 480 in RGB it gives 921600 bytes.
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for tightly packed rows, which the offset computed in Png::At relies
    // on.
    return png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) != 0;
}

// Asks the library for the colour an index has at the moment of the call, so a palette or DAC
// change between WritePng and this call would shift the expected value.
uint32_t Rgb(int index) {
    uint8_t r, g, b;
    IndexToRGB(index, r, g, b);
    return static_cast<uint32_t>(r << 16 | g << 8 | b);
}

// The process id keeps test processes that run at the same time apart. Within one process the name
// alone must tell files apart.
std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() / ("kov_gfx_" + std::to_string(getpid()) + "_" + name)).string();
}

// A cursor of one row: pixel 0 cleared, pixel 1 set, pixel 2 inverted, pixel 3 kept.
display::CursorImage TestCursor(int x, int y) {
    display::CursorImage c;
    c.visible = true;
    // With this flag off the composer takes the two masks below; the arrow test leaves it at its
    // initial value and gets the built-in shape.
    c.driverDefault = false;
    c.x = x;
    c.y = y;
    // The hot spot is the pixel of the cursor that lies on (x, y), so the left edge of the image
    // is at x - 1.
    c.hotX = 1;
    c.hotY = 0;
    // All ones keep the picture in every row; only row 0 is then changed. The highest bit of a
    // mask word is the leftmost pixel: 0x3FFF begins with 0011 and 0x6000 with 0110, so pixel 1 is
    // first cleared and then XORed, which gives 15 over any picture.
    for (int r = 0; r < 16; ++r) c.screenMask[r] = 0xFFFF;
    c.screenMask[0] = 0x3FFF;  // pixels 0 and 1 ANDed with 0
    c.cursorMask[0] = 0x6000;  // pixels 1 and 2 XORed with 15
    return c;
}

}  // namespace

TEST_F(Graphics, CursorIsAndedThenXoredOverThePicture) {
    Fill(6);
    // A copy and not a pointer, because it is compared with the framebuffer again after composing.
    std::vector<uint8_t> before(Framebuffer(), Framebuffer() + kWidth * kHeight);
    uint64_t generation = Generation();
    std::vector<uint8_t> out(kWidth * kHeight);
    display::CursorImage c = TestCursor(101, 50);  // hot spot 1 to the right: starts at x 100
    display::ComposeIndices(&c, out.data());
    EXPECT_EQ(out[50 * kWidth + 100], 0);
    EXPECT_EQ(out[50 * kWidth + 101], 15);
    EXPECT_EQ(out[50 * kWidth + 102], 6 ^ 15);
    EXPECT_EQ(out[50 * kWidth + 103], 6);
    EXPECT_EQ(out[50 * kWidth + 99], 6);
    int changed = 0;
    for (size_t i = 0; i < out.size(); ++i) changed += out[i] != before[i];
    // Only pixels 100, 101 and 102 of row 50 may differ, which also shows that the other 15 rows
    // of the cursor leave the picture as it is.
    EXPECT_EQ(changed, 3);
    // The framebuffer itself is untouched.
    EXPECT_EQ(std::memcmp(Framebuffer(), before.data(), before.size()), 0);
    EXPECT_EQ(Generation(), generation);

    // The buffer still holds the cursor from the first call, so these two calls also show that
    // composing rewrites every pixel. A hidden cursor and a null one must give the same plain
    // picture.
    c.visible = false;
    display::ComposeIndices(&c, out.data());
    EXPECT_EQ(out, before);
    display::ComposeIndices(nullptr, out.data());
    EXPECT_EQ(out, before);
}

TEST_F(Graphics, CursorIsClippedAtTheScreenEdges) {
    std::vector<uint8_t> out(kWidth * kHeight);
    // These places hang the 16 x 16 cursor over an edge or put it wholly outside: at (0, 0) it
    // starts in column -1, at (639, 479) only its first row is on the screen, and at (700, 10)
    // nothing is.
    for (auto [x, y] : {std::pair{639, 479}, std::pair{0, 0}, std::pair{-5, -5}, std::pair{700, 10}}) {
        display::CursorImage c = TestCursor(x, y);
        display::ComposeIndices(&c, out.data());
    }
    display::CursorImage c = TestCursor(640, 479);  // hot spot at 1: starts at 639
    display::ComposeIndices(&c, out.data());
    EXPECT_EQ(out[479 * kWidth + 639], 0);
}

TEST_F(Graphics, DefaultCursorIsAnArrowAtItsTip) {
    uint16_t screen[16], cursor[16];
    // Starting at -1 shows that the zeros expected below were written by DefaultCursor.
    int hx = -1, hy = -1;
    display::DefaultCursor(screen, cursor, hx, hy);
    EXPECT_EQ(hx, 0);
    EXPECT_EQ(hy, 0);
    Fill(2);
    // No masks are filled in here: with driverDefault left at its initial value the composer has
    // to supply the arrow itself.
    display::CursorImage c;
    c.visible = true;
    c.x = 200;
    c.y = 100;
    std::vector<uint8_t> out(kWidth * kHeight);
    display::ComposeIndices(&c, out.data());
    EXPECT_EQ(out[100 * kWidth + 200], 0);   // the tip: outline
    EXPECT_EQ(out[105 * kWidth + 202], 15);  // inside: white
    EXPECT_EQ(out[100 * kWidth + 215], 2);   // beside the arrow: the picture
    // The picture is filled with 2, so every pixel of 15 in the buffer belongs to the cursor.
    int white = 0;
    for (uint8_t p : out) white += p == 15;
    EXPECT_GT(white, 20);
}

TEST_F(Graphics, PngHoldsThePictureThroughPaletteAndDac) {
    Fill(11);
    SetFillStyle(SolidFill, 6);
    Bar(10, 10, 19, 19);
    const uint8_t blue[3] = {0, 0, 60};
    // Sets one DAC register, number 20, which is the one index 6 shows through here. The bar's
    // pixels keep index 6; only the colour they are displayed in turns blue.
    SetDACBlock(20, 1, blue);
    std::string path = TempPath("plain.png");
    ASSERT_TRUE(display::WritePng(path, nullptr));
    Png png;
    ASSERT_TRUE(ReadPng(path, png));
    EXPECT_EQ(png.width, 640u);
    EXPECT_EQ(png.height, 480u);
    // A literal and not Rgb(6), so that the scaling from 6 to 8 bits is checked independently of
    // IndexToRGB.
    EXPECT_EQ(png.At(10, 10), 0x0000F2u);  // 60 * 255 / 63 = 242
    EXPECT_EQ(png.At(19, 19), Rgb(6));
    // The bar ends at 19 inclusive, so (20, 20) is the first pixel on the diagonal that shows the
    // background again.
    EXPECT_EQ(png.At(20, 20), Rgb(11));
    EXPECT_EQ(png.At(639, 479), Rgb(11));
    std::remove(path.c_str());
}

TEST_F(Graphics, PngWithTheCursorLeavesTheScreenAlone) {
    Fill(11);
    display::CursorImage c = TestCursor(101, 50);
    std::string with = TempPath("cursor.png"), without = TempPath("nocursor.png");
    ASSERT_TRUE(display::WritePng(with, &c));
    // The same cursor, now hidden, must leave no trace in the second file although a pointer to it
    // is still passed.
    c.visible = false;
    ASSERT_TRUE(display::WritePng(without, &c));
    Png a, b;
    ASSERT_TRUE(ReadPng(with, a));
    ASSERT_TRUE(ReadPng(without, b));
    EXPECT_EQ(a.At(100, 50), Rgb(0));
    EXPECT_EQ(a.At(101, 50), Rgb(15));
    // 11 ^ 15 is 4: the inversion works on the index, and the colour is looked up afterwards.
    EXPECT_EQ(a.At(102, 50), Rgb(11 ^ 15));
    EXPECT_EQ(b.At(100, 50), Rgb(11));
    EXPECT_EQ(b.At(101, 50), Rgb(11));
    // Read after both files are written: the cursor was put on a copy, not on the screen.
    EXPECT_EQ(GetPixel(100, 50), 11);
    std::remove(with.c_str());
    std::remove(without.c_str());
}

// The term y / 7 moves the pattern on by one index every seven rows: column 0 holds index 0 in row
// 0 and index 1 in row 7. Each index thus lands on even and odd columns, and swapped halves of a
// packed byte would show up.
TEST_F(Graphics, PngIsAFourBitPaletteImageOfEveryColour) {
    // Every index in both halves of a byte, on rows that differ.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) PutPixel(x, y, (x + y / 7) & 15);
    const std::string path = TempPath("colours.png");
    ASSERT_TRUE(display::WritePng(path, nullptr));
    std::ifstream in(path, std::ios::binary);
    // A PNG begins with 8 signature bytes, then the header chunk: 4 bytes of length, 4 of type, 13
    // of data and 4 of checksum, 33 in all. The type is therefore at 12, the data at 16, and after
    // two 4-byte sizes the bit depth is at 24 and the colour type at 25.
    std::string head(33, '\0');
    in.read(head.data(), 33);
    ASSERT_EQ(head.substr(12, 4), "IHDR");
    EXPECT_EQ(static_cast<int>(head[24]), 4) << "bit depth";
    EXPECT_EQ(static_cast<int>(head[25]), 3) << "colour type: palette";
    Png png;
    ASSERT_TRUE(ReadPng(path, png));
    // Mismatches are counted so that a broken picture gives one failure and not up to 307200.
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) wrong += png.At(x, y) != Rgb((x + y / 7) & 15);
    EXPECT_EQ(wrong, 0);
    std::remove(path.c_str());
}

TEST_F(Graphics, PngWrittenAgainReplacesTheFileAndWritesThroughALink) {
    Fill(3);
    const std::string path = TempPath("again.png"), target = TempPath("target.png"), link = TempPath("link.png");
    std::ofstream(path) << std::string(300000, 'x');  // longer than any screenshot
    ASSERT_TRUE(display::WritePng(path, nullptr));
    Png png;
    ASSERT_TRUE(ReadPng(path, png));
    EXPECT_EQ(png.At(5, 5), Rgb(3));
    std::ofstream(target) << "old";
    // create_symlink throws if the name exists, so a link left by an earlier run has to go first.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
    ASSERT_TRUE(display::WritePng(link, nullptr));
    // Replacing the link itself with a new file would fail here; the picture has to arrive in
    // target, which is read next.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    ASSERT_TRUE(ReadPng(target, png));
    EXPECT_EQ(png.At(639, 479), Rgb(3));
    for (const std::string& p : {path, target, link}) std::remove(p.c_str());
}

TEST_F(Graphics, PngToAnUnwritablePlaceFails) {
    // Opening a file for writing creates no folders, so the open fails and WritePng must report
    // that through its result.
    EXPECT_FALSE(display::WritePng("/nonexistent-folder/x.png", nullptr));
}

TEST_F(Graphics, HeadlessPresentAndWaitDoNothing) {
    display::Backend* d = display::Current();
    ASSERT_NE(d, nullptr);
    Fill(4);
    std::vector<uint8_t> before(Framebuffer(), Framebuffer() + kWidth * kHeight);
    uint64_t generation = Generation();
    display::CursorImage c = TestCursor(10, 10);
    d->Present(c);
    d->Present(c);
    d->WarpMouse(5, 5);
    display::RawEvent ev;
    // Both a zero and a nonzero wait must come back with false, since this display delivers no
    // events.
    EXPECT_FALSE(d->WaitEvent(0, ev));
    EXPECT_FALSE(d->WaitEvent(1, ev));
    EXPECT_EQ(std::memcmp(Framebuffer(), before.data(), before.size()), 0);
    // Presenting only reads the picture, so it must not count as a drawing.
    EXPECT_EQ(Generation(), generation);
}

TEST_F(Graphics, DisplayIsChosenByKovDisplay) {
    // SetUp has already opened a display through InitGraph; it must be closed before another
    // choice can be made.
    CloseGraph();
    setenv("KOV_DISPLAY", "nonsense", 1);
    // Without both host variables an unknown KOV_DISPLAY value has no window to lead to. They stay
    // unset for later tests in this process.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    display::Open();
    ASSERT_NE(display::Current(), nullptr);
    EXPECT_STREQ(display::Current()->Name(), "headless");
    display::Close();
    unsetenv("KOV_DISPLAY");  // no host display: headless
    display::Open();
    EXPECT_STREQ(display::Current()->Name(), "headless");
    display::Close();
    EXPECT_EQ(display::Current(), nullptr);
    // Graphics is started again so that TearDown finds an open screen to close, as in the other
    // tests.
    setenv("KOV_DISPLAY", "headless", 1);
    int driver = Detect, mode = 0;
    InitGraph(driver, mode, "");
}

// The window display on SDL's offscreen driver: keys become PC key codes.
class SdlKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this variable when its video part starts, so it must be set before CreateSdl.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        display_ = display::CreateSdl();
        // A skip in SetUp leaves out the test body but still runs TearDown, where resetting an
        // empty pointer does nothing.
        if (!display_) GTEST_SKIP() << "SDL cannot open a window here: " << display::LastSdlError();
    }
    void TearDown() override {
        display_.reset();
        unsetenv("SDL_VIDEODRIVER");
    }
    // Feeds a key press through SDL's own queue and returns what the display makes of it. The
    // modifier state is global in SDL and is set anew by each call, so cases do not inherit it
    // from one another.
    display::RawEvent Key(SDL_Scancode sc, SDL_Keymod mod, const char* text = nullptr) {
        SDL_SetModState(mod);
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        SDL_PushEvent(&e);
        // SDL reports typed text as an event of its own after the key press. The display has to
        // join the two: for the A key the scan code 30 comes from the first and the character 'a'
        // from the second.
        if (text) {
            SDL_Event t{};
            t.type = SDL_TEXTINPUT;
            std::strncpy(t.text.text, text, sizeof t.text.text - 1);
            SDL_PushEvent(&t);
        }
        display::RawEvent ev;
        // No event in time is turned into kind None, so callers must check kind before they read
        // the other fields.
        if (!display_->WaitEvent(50, ev)) ev.kind = display::RawEvent::None;
        return ev;
    }
    std::unique_ptr<display::Backend> display_;
};

TEST_F(SdlKeys, KeysBecomeCharactersAndScanCodes) {
    // ch is 0 for a key without a character, and shift is a set of bits: 1 right Shift, 2 left
    // Shift, 4 Ctrl, 8 Alt. Left Ctrl with C gives character 3, scan code 46 and flags 4. insert
    // is true only for Insert and for the keypad 0 with NumLock off.
    struct Case {
        SDL_Scancode sc;
        SDL_Keymod mod;
        const char* text;
        int ch, scan, shift;
        bool insert;
    } cases[] = {
        {SDL_SCANCODE_A, KMOD_NONE, "a", 'a', 30, 0, false},
        {SDL_SCANCODE_A, KMOD_LSHIFT, "A", 'A', 30, 2, false},
        {SDL_SCANCODE_2, KMOD_RSHIFT, "@", '@', 3, 1, false},
        {SDL_SCANCODE_RETURN, KMOD_NONE, nullptr, 13, 28, 0, false},
        {SDL_SCANCODE_ESCAPE, KMOD_NONE, nullptr, 27, 1, 0, false},
        {SDL_SCANCODE_BACKSPACE, KMOD_NONE, nullptr, 8, 14, 0, false},
        {SDL_SCANCODE_TAB, KMOD_NONE, nullptr, 9, 15, 0, false},
        {SDL_SCANCODE_HOME, KMOD_NONE, nullptr, 0, 71, 0, false},
        {SDL_SCANCODE_UP, KMOD_NONE, nullptr, 0, 72, 0, false},
        {SDL_SCANCODE_PAGEUP, KMOD_NONE, nullptr, 0, 73, 0, false},
        {SDL_SCANCODE_LEFT, KMOD_NONE, nullptr, 0, 75, 0, false},
        {SDL_SCANCODE_RIGHT, KMOD_NONE, nullptr, 0, 77, 0, false},
        {SDL_SCANCODE_END, KMOD_NONE, nullptr, 0, 79, 0, false},
        {SDL_SCANCODE_DOWN, KMOD_NONE, nullptr, 0, 80, 0, false},
        {SDL_SCANCODE_PAGEDOWN, KMOD_NONE, nullptr, 0, 81, 0, false},
        {SDL_SCANCODE_INSERT, KMOD_NONE, nullptr, 0, 82, 0, true},
        {SDL_SCANCODE_DELETE, KMOD_NONE, nullptr, 0, 83, 0, false},
        {SDL_SCANCODE_LEFT, KMOD_LCTRL, nullptr, 0, 115, 4, false},
        {SDL_SCANCODE_RIGHT, KMOD_RCTRL, nullptr, 0, 116, 4, false},
        {SDL_SCANCODE_END, KMOD_LCTRL, nullptr, 0, 117, 4, false},
        {SDL_SCANCODE_KP_7, KMOD_NONE, nullptr, 0, 71, 0, false},  // NumLock off: the grey twins
        {SDL_SCANCODE_KP_0, KMOD_NONE, nullptr, 0, 82, 0, true},
        {SDL_SCANCODE_KP_PERIOD, KMOD_NONE, nullptr, 0, 83, 0, false},
        {SDL_SCANCODE_KP_7, KMOD_NUM, "7", '7', 71, 0, false},     // NumLock on: the digit
        {SDL_SCANCODE_E, KMOD_NONE, "\xC3\xA9", 0x82, 18, 0, false},  // e acute is 130 in the PC set
        {SDL_SCANCODE_C, KMOD_LCTRL, nullptr, 3, 46, 4, false},
        {SDL_SCANCODE_X, KMOD_LALT, nullptr, 0, 45, 8, false},
    };
    for (const Case& c : cases) {
        display::RawEvent ev = Key(c.sc, c.mod, c.text);
        // Stops the test here because the remaining fields mean nothing for another kind of event.
        ASSERT_EQ(ev.kind, display::RawEvent::Key) << SDL_GetScancodeName(c.sc);
        EXPECT_EQ(ev.ch, c.ch) << SDL_GetScancodeName(c.sc);
        EXPECT_EQ(ev.scan, c.scan) << SDL_GetScancodeName(c.sc);
        EXPECT_EQ(ev.shiftFlags, c.shift) << SDL_GetScancodeName(c.sc);
        EXPECT_EQ(ev.insertKey, c.insert) << SDL_GetScancodeName(c.sc);
    }
    SDL_SetModState(KMOD_NONE);
    // A modifier alone types nothing.
    EXPECT_EQ(Key(SDL_SCANCODE_LSHIFT, KMOD_LSHIFT).kind, display::RawEvent::None);
}

TEST_F(SdlKeys, MouseAndQuitEvents) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 123;
    e.button.y = 45;
    SDL_PushEvent(&e);
    // Starts from a fresh event so that the button fields do not travel along with the quit event.
    e = SDL_Event{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    display::RawEvent ev;
    ASSERT_TRUE(display_->WaitEvent(50, ev));
    EXPECT_EQ(ev.kind, display::RawEvent::ButtonDown);
    // SDL numbers the right button 3, while the display reports it as 2.
    EXPECT_EQ(ev.button, 2);
    EXPECT_EQ(ev.x, 123);
    EXPECT_EQ(ev.y, 45);
    ASSERT_TRUE(display_->WaitEvent(50, ev));
    EXPECT_EQ(ev.kind, display::RawEvent::Quit);
    // Two events went in and two came out; nothing extra may be left in the queue.
    EXPECT_FALSE(display_->WaitEvent(0, ev));
}
