// Message and retry boxes and the texts of the DOS error codes.
#include <gtest/gtest.h>

#include "shell/core/globals.h"
#include "shell/ui/message_box.h"
#include "tests/shell/test_ui_support.h"

namespace {

using uitest::Picture;

// Several codes share one text (19 and 150, 21 and 152), and only those two pairs may be retried.
// Codes outside the table's named ones, such as 18, 20 and the largest 16-bit value 65535, must
// fall back to "Error" without a retry.
TEST(UiMessageBox, ErrorTexts) {
    const struct { uint16_t code; const char* text; bool retry; } cases[] = {
        {2, "File not found", false}, {3, "Path not found", false},
        {4, "Too many files open", false}, {5, "Access denied", false},
        {8, "Insufficient memory", false}, {15, "Invalid drive", false},
        {16, "Cannot remove current directory", false},
        {17, "Cannot rename across drives", false},
        {19, "Disk is write-protected", true}, {150, "Disk is write-protected", true},
        {21, "Drive not ready", true}, {152, "Drive not ready", true},
        {27, "Sector not found", false}, {158, "Sector not found", false},
        {29, "Write fault", false}, {160, "Write fault", false},
        {30, "Read fault", false}, {161, "Read fault", false}, {101, "Disk full", false},
        {0, "Error", false}, {1, "Error", false}, {18, "Error", false}, {20, "Error", false},
        {100, "Error", false}, {151, "Error", false}, {159, "Error", false},
        {65535, "Error", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DosErrorText(c.code), c.text) << c.code;
        EXPECT_EQ(DosErrorRetryable(c.code), c.retry) << c.code;
    }
}

// One input script played against the open retry box, and whether it must count as Yes.
struct RetryCase {
    const char* script;
    bool retry;
};

// A click that misses Yes still ends the box and counts as No, whether it lands on Yes's edge, in
// No, or at (600,450) beyond the box. The right button answers like the left.
TEST(UiMessageBox, RetryBoxAnswers) {
    // Yes is (200,250)-(250,285); only its inside counts.
    const RetryCase cases[] = {
        {"click 201 251", true},  {"click 249 284", true},  {"click 225 267", true},
        {"click 200 267", false}, {"click 250 267", false}, {"click 225 250", false},
        {"click 225 285", false}, {"click 325 267", false}, {"click 600 450", false},
        {"click 225 267 right", true},
    };
    for (const auto& c : cases) {
        // Each local starts as the opposite of what is expected, so a value that is never set
        // fails. For "click 200 267" the answer must be No: retry starts true, aborted starts
        // false.
        bool retry = !c.retry, aborted = c.retry, esc = true;
        uitest::RunWithScreen(std::string(c.script) + "\nwait 1", [&] {
            // Aborted is a global that a No in an earlier round leaves true, so it is cleared
            // before each box; otherwise the last Yes case could read a stale value.
            Aborted = false;
            ShowDosError(21);
            retry = RetryWanted;
            aborted = Aborted;
            esc = EscHit;
        });
        EXPECT_EQ(retry, c.retry) << c.script;
        EXPECT_EQ(aborted, !c.retry) << c.script;
        EXPECT_FALSE(esc);
    }
}

// Esc both answers No and is used up by the box: EscHit must be false afterwards, or the caller
// would see the same key again.
TEST(UiMessageBox, RetryBoxEscAnswersNoAndClearsEsc) {
    bool retry = true, aborted = false, esc = true;
    uitest::RunWithScreen("key Esc\nwait 1", [&] {
        ShowDosError(152);
        retry = RetryWanted;
        aborted = Aborted;
        esc = EscHit;
    });
    EXPECT_FALSE(retry);
    EXPECT_TRUE(aborted);
    EXPECT_FALSE(esc);
}

TEST(UiMessageBox, RetryBoxLayoutAndMouseJump) {
    int x = 0, y = 0;
    bool retry = false;
    Picture before, after;
    // The press names no position, so it can only hit Yes if the box itself has moved the cursor
    // there. The shot comes first, while the box is still open.
    uitest::RunWithScreen("shot msgbox-retry.png\ndown\nup\nwait 1", [&] {
        MouseJumps = true;
        before = uitest::FromFramebuffer();
        ShowDosError(21);
        after = uitest::FromFramebuffer();
        x = MouseX;
        y = MouseY;
        retry = RetryWanted;
    });
    // The cursor jumped into Yes, and the press there answered Yes.
    EXPECT_EQ(x, 225);
    // The middle of Yes in whole pixels: (200 + 250) / 2 = 225 and (250 + 285) / 2 = 267.
    EXPECT_EQ(y, 267);
    EXPECT_TRUE(retry);
    // Closing the box must put back every pixel it covered.
    EXPECT_EQ(after.pixels, before.pixels);

    const Picture shot = uitest::ReadShot(uitest::Shot("msgbox-retry.png"));
    ASSERT_EQ(shot.width, 640);
    // The frame spans x 150 to 400, so 149 and 401 still show background colour 11. Each button
    // has a black edge, colour 14 inside its top left corner and 10 inside its bottom right.
    const struct { int x, y, c; } px[] = {
        {150, 200, 0}, {400, 300, 0}, {151, 250, 0}, {152, 250, 1}, {160, 240, 13},
        {149, 250, 11}, {401, 250, 11},
        {200, 250, 0}, {250, 285, 0}, {201, 251, 14}, {249, 284, 10}, {203, 253, 13},
        {300, 250, 0}, {350, 285, 0}, {301, 251, 14}, {349, 284, 10}, {303, 253, 13},
        {199, 260, 13}, {251, 260, 13}, {299, 260, 13}, {351, 260, 13},
    };
    for (const auto& e : px) EXPECT_EQ(shot.At(e.x, e.y), e.c) << e.x << "," << e.y;
    // Texts are centred on the box, (150 + 400) / 2 = 275, and the label on its button, (300 +
    // 350) / 2 = 325.
    EXPECT_TRUE(uitest::CentredTextAt(shot, 275, 215, "Drive not ready", 1));
    EXPECT_TRUE(uitest::CentredTextAt(shot, 275, 230, "Retry?", 1));
    EXPECT_TRUE(uitest::CentredTextAt(shot, 325, 265, "No", 1));
}

// These codes are not retryable, so any key or button just closes the box and RetryWanted must end
// up false.
TEST(UiMessageBox, MessageBoxTextsAndEsc) {
    const struct { uint16_t code; const char* text; } cases[] = {
        {18, "Error"}, {16, "Cannot remove current directory"}, {101, "Disk full"},
    };
    for (const auto& c : cases) {
        bool esc = true, retry = true;
        Picture before, after;
        uitest::RunWithScreen("shot box.png\nkey Esc\nwait 1", [&] {
            before = uitest::FromFramebuffer();
            ShowDosError(c.code);
            esc = EscHit;
            retry = RetryWanted;
            after = uitest::FromFramebuffer();
        });
        EXPECT_FALSE(esc);
        EXPECT_FALSE(retry);
        EXPECT_EQ(after.pixels, before.pixels);
        // Every round writes the same box.png, so it is read before the next round replaces it.
        const Picture shot = uitest::ReadShot(uitest::Shot("box.png"));
        ASSERT_EQ(shot.width, 640);
        EXPECT_EQ(shot.At(120, 200), 0);
        EXPECT_EQ(shot.At(400, 255), 0);
        EXPECT_EQ(shot.At(130, 240), 13);
        EXPECT_TRUE(uitest::CentredTextAt(shot, 260, 215, c.text, 1)) << c.text;
        EXPECT_TRUE(uitest::CentredTextAt(shot, 260, 230, "Press any Button", 1));
    }
}

}  // namespace
