/*
 * Injects raw window events and checks what the keyboard calls then report. Waiting keys are read
 * byte by byte, while the shift flags and the Ins toggle are kept apart from them. The toggle
 * lives in the machine state and outlasts ResetInput, which clears the count of paused
 * milliseconds.
 */
#include <gtest/gtest.h>

#include "input_fixture.h"

namespace {

using Keyboard = InputTest;

display::RawEvent KeyEvent(uint8_t ch, uint8_t scan, uint8_t shift = 0, bool ins = false) {
    display::RawEvent ev;
    ev.kind = display::RawEvent::Key;
    ev.ch = ch;
    ev.scan = scan;
    ev.shiftFlags = shift;
    ev.insertKey = ins;
    return ev;
}

TEST_F(Keyboard, OrdinaryKeysReadAsTheirCharacterExtendedAsZeroAndScan) {
    input::Inject(KeyEvent('a', 0));
    input::Inject(KeyEvent(0, 72));   // Up
    input::Inject(KeyEvent(13, 0));
    input::Inject(KeyEvent(0, 117));  // Ctrl+End
    const uint8_t want[] = {'a', 0, 72, 13, 0, 117};
    for (uint8_t w : want) {
        // Checked before every byte: an extended key must still count as pressed between its zero
        // and its scan code.
        ASSERT_TRUE(input::KeyPressed());
        EXPECT_EQ(input::ReadKey(), w);
    }
}

TEST_F(Keyboard, InsFlipsTheToggleKeptInTheMachineState) {
    EXPECT_EQ(input::ShiftFlags() & 0x80, 0);
    input::Inject(KeyEvent(0, 82, 0, true));
    EXPECT_EQ(input::ReadKey(), 0);
    EXPECT_EQ(input::ReadKey(), 82);
    EXPECT_EQ(input::ShiftFlags() & 0x80, 0x80);
    EXPECT_EQ(State().insertToggle, 1);
    // Forgetting the input (a new program) keeps the toggle: it is the BIOS's.
    input::ResetInput();
    EXPECT_EQ(input::ShiftFlags() & 0x80, 0x80);
    input::Inject(KeyEvent(0, 82, 0, true));
    // The key has not been read yet: the toggle flips when the event arrives, not at the read.
    EXPECT_EQ(State().insertToggle, 0);
    EXPECT_EQ(input::ShiftFlags() & 0x80, 0);
}

TEST_F(Keyboard, TheToggleStartsFromTheMachineState) {
    State().insertToggle = 1;
    EXPECT_EQ(input::ShiftFlags(), 0x80);
}

TEST_F(Keyboard, ShiftFlagsComeFromTheLastEvent) {
    input::Inject(KeyEvent('A', 0, 0x02));
    EXPECT_EQ(input::ShiftFlags() & 0x0F, 0x02);
    display::RawEvent move;
    move.kind = display::RawEvent::MouseMove;
    move.shiftFlags = 0x04 | 0x08;
    input::Inject(move);
    // Mouse events carry shift flags too, and they replace the old ones: 0x02 is gone, 0x04 | 0x08
    // = 0x0C remains.
    EXPECT_EQ(input::ShiftFlags() & 0x0F, 0x0C);
    move.shiftFlags = 0;
    input::Inject(move);
    EXPECT_EQ(input::ShiftFlags(), 0);
}

TEST_F(Keyboard, ClosingTheWindowReadsAsEsc) {
    display::RawEvent quit;
    quit.kind = display::RawEvent::Quit;
    input::Inject(quit);
    ASSERT_TRUE(input::KeyPressed());
    EXPECT_EQ(input::ReadKey(), 27);
}

TEST_F(Keyboard, FlushDropsEveryWaitingKey) {
    input::Inject(KeyEvent('x', 0));
    input::Inject(KeyEvent(0, 80));
    input::FlushKeys();
    Script("wait 1\n");
    // The script offers nothing but a wait, so a key seen here could only be one that survived the
    // flush.
    EXPECT_FALSE(input::KeyPressed());
}

TEST_F(Keyboard, PausesCountInsteadOfSleepingForTheHarness) {
    EXPECT_EQ(input::PausedMs(), 0);
    input::Delay(250);
    input::Delay(0);
    input::Delay(-5);
    input::Delay(1000 * 3600);  // an hour: would stop the test if it slept
    // Zero and negative pauses add nothing: 250 + 3,600,000 = 3,600,250.
    EXPECT_EQ(input::PausedMs(), 250 + 1000LL * 3600);
    input::ResetInput();
    EXPECT_EQ(input::PausedMs(), 0);
}

}  // namespace
