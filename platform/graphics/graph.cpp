// Entering and leaving graphics, result codes and the drawing settings.
#include "platform/display/display.h"
#include "platform/graphics/graph_state.h"

namespace gfx {

namespace detail {

// One state for the whole library, built on the first call, so it does not depend on the order in
// which static objects are initialised.
State& S() {
    static State state;
    return state;
}

// Covers the drawing settings and the palette only. The result code, the active flag and the
// refresh flag are left to InitGraph.
void ResetSettings() {
    State& s = S();
    s.color = 15;
    s.fillPattern = SolidFill;
    s.fillColor = 15;
    s.lineStyle = SolidLn;
    s.linePattern = 0xFFFF;
    s.thickness = NormWidth;
    s.hJust = LeftText;
    s.vJust = TopText;
    s.font = DefaultFont;
    s.direction = HorizDir;
    s.size = 1;
    s.userSize = false;
    s.multX = s.divX = s.multY = s.divY = 1;
    ResetPalette();
}

}  // namespace detail

using detail::S;
using detail::State;

int RegisterBGIdriver() { return VGA; }
int RegisterBGIfont() { return SmallFont; }

void DetectGraph(int& driver, int& mode) {
    driver = VGA;
    mode = VGAHi;
}

void InitGraph(int& driver, int& mode, std::string_view /*path*/) {
    // Detection overwrites both arguments, so the caller's mode is ignored and the checks below
    // pass.
    if (driver == Detect) DetectGraph(driver, mode);
    // Both checks come before any change, so a refused call alters nothing but the result code.
    if (driver != VGA) {
        S().result = grInvalidDriver;
        return;
    }
    if (mode != VGAHi) {
        S().result = grInvalidMode;
        return;
    }
    detail::ResetSettings();
    ClearDevice();
    S().active = true;
    S().refreshOn = true;
    S().result = grOk;
    // Opened last, when the screen is already cleared and the flags are set.
    display::Open();
}

void CloseGraph() {
    // A second close, or one without InitGraph, only sets the result code.
    if (!S().active) {
        S().result = grNoInitGraph;
        return;
    }
    S().active = false;
    display::Close();
}

bool GraphActive() { return S().active; }

void SetScreenRefresh(bool on) {
    if (S().refreshOn == on) return;
    S().refreshOn = on;
    detail::Touch();  // what the monitor shows changed, the framebuffer did not
}

bool ScreenRefresh() { return S().refreshOn; }

int GraphResult() {
    int r = S().result;
    // Reading the code clears it, so a caller that needs it twice must keep it. The setters below
    // write it only on failure: an error stays through later successful settings until it is read
    // here or InitGraph succeeds.
    S().result = grOk;
    return r;
}

std::string GraphErrorMsg(int code) {
    switch (code) {
        case grOk: return "No error";
        case grNoInitGraph: return "Graphics not initialised";
        case grNotDetected: return "Graphics hardware not detected";
        case grFileNotFound: return "Graphics driver file not found";
        case grInvalidDriver: return "Invalid graphics driver";
        case grNoLoadMem: return "Not enough memory to load the graphics driver";
        case grNoScanMem: return "Out of memory in scan fill";
        case grNoFloodMem: return "Out of memory in flood fill";
        case grFontNotFound: return "Font file not found";
        case grNoFontMem: return "Not enough memory to load the font";
        case grInvalidMode: return "Invalid graphics mode for the selected driver";
        case grError: return "Graphics error";
        case grIOerror: return "Graphics input/output error";
        case grInvalidFont: return "Invalid font file";
        case grInvalidFontNum: return "Invalid font number";
        default: return "Graphics error (" + std::to_string(code) + ")";
    }
}

// Only the low four bits count, so 17 selects colour 1.
void SetColor(int color) { S().color = color & 15; }
int GetColor() { return S().color; }

void SetFillStyle(int pattern, int color) {
    // A refused pattern leaves the old pattern and colour both in place.
    if (pattern < EmptyFill || pattern > 12) {  // the library's twelve patterns and the user's
        S().result = grError;
        return;
    }
    S().fillPattern = pattern;
    S().fillColor = color & 15;
}

void SetLineStyle(int style, unsigned pattern, int thickness) {
    // Only the thickness is checked; style and pattern are stored as given.
    if (thickness != NormWidth && thickness != ThickWidth) {
        S().result = grError;
        return;
    }
    S().lineStyle = style;
    S().linePattern = pattern;
    S().thickness = thickness;
}

void SetTextJustify(int horiz, int vert) {
    // The range tests rely on the constants being numbered in order, from left to right and from
    // bottom to top.
    if (horiz < LeftText || horiz > RightText || vert < BottomText || vert > TopText) {
        S().result = grError;
        return;
    }
    S().hJust = horiz;
    S().vJust = vert;
}

void SetTextStyle(int font, int direction, int size) {
    if (font != DefaultFont && font != SmallFont) {
        S().result = grInvalidFontNum;
        return;
    }
    State& s = S();
    s.font = font;
    // Any direction other than VertDir counts as horizontal.
    s.direction = direction == VertDir ? VertDir : HorizDir;
    // Size 0 selects the factors of SetUserCharSize, except for the default font, where it falls
    // to the branch below and becomes 1.
    if (size == 0 && font != DefaultFont) {
        s.userSize = true;  // keeps the user character size
    } else {
        // Held to 1 to 10, so 25 becomes 10. Giving a size also switches the user factors off,
        // though their values stay stored.
        s.size = size < 1 ? 1 : size > 10 ? 10 : size;
        s.userSize = false;
    }
}

void SetUserCharSize(int multX, int divX, int multY, int divY) {
    // All four factors are checked before one is stored, so a refused call can't leave a mixed
    // scale or a zero divisor.
    if (multX <= 0 || divX <= 0 || multY <= 0 || divY <= 0) {
        S().result = grError;
        return;
    }
    State& s = S();
    s.multX = multX;
    s.divX = divX;
    s.multY = multY;
    s.divY = divY;
    s.userSize = true;
}

}  // namespace gfx
