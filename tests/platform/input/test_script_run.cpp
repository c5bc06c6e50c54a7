/*
 * Plays scripts through the input calls and checks what a program sees of them in the mouse, the
 * keys and the shift flags. A poll takes the next part of a step whatever its kind, while key
 * reads look for keys. The position, a line and a part within it, is kept in the machine state, so
 * a later load goes on from there. Once the script is used up, a further poll or ReadKey ends the
 * run with code 3.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "input_fixture.h"

namespace {

using ScriptRun = InputTest;

TEST_F(ScriptRun, ClickTakesThreePolls) {
    Script("click 100 50\nwait 1\n");
    const Mouse start = Poll();  // move
    EXPECT_EQ(start.x, 100);
    EXPECT_EQ(start.y, 50);
    EXPECT_EQ(start.buttons, 0);
    EXPECT_EQ(Poll().buttons, 1);  // press
    const Mouse released = Poll();  // release
    EXPECT_EQ(released.buttons, 0);
    EXPECT_EQ(released.x, 100);
}

// The polls whose result is dropped are the moves that open each click; the button shows at the
// second poll and is gone at the third.
TEST_F(ScriptRun, ClickNamesItsButton) {
    Script("click 5 6 right\nclick 5 6 both\n");
    Poll();
    EXPECT_EQ(Poll().buttons, 2);
    EXPECT_EQ(Poll().buttons, 0);
    Poll();
    EXPECT_EQ(Poll().buttons, 3);
}

TEST_F(ScriptRun, WheelStepsTurnTheWheelUntilTheProgramReadsIt) {
    Script("wheel down\nwheel down\nwheel up\nwait 1\n");
    EXPECT_TRUE(input::Pump(0));
    EXPECT_TRUE(input::Pump(0));
    // Notches add up between reads: two steps down give 1 + 1 = 2.
    EXPECT_EQ(input::MouseTakeWheel(), 2);
    EXPECT_EQ(input::MouseTakeWheel(), 0) << "a read takes the notches";
    // A key read leaves a wheel step for the next poll, as any mouse step.
    EXPECT_FALSE(input::KeyPressed());
    EXPECT_TRUE(input::Pump(0));
    EXPECT_EQ(input::MouseTakeWheel(), -1);
}

TEST_F(ScriptRun, DownHoldsUntilUp) {
    Script("move 10 10\ndown right\nmove 30 40\nwait 2\nup\nwait 1\n");
    EXPECT_EQ(Poll().buttons, 0);
    EXPECT_EQ(Poll().buttons, 2);
    const Mouse dragged = Poll();
    EXPECT_EQ(dragged.x, 30);
    EXPECT_EQ(dragged.buttons, 2);
    // These two polls are the wait, during which the button stays down.
    EXPECT_EQ(Poll().buttons, 2);
    EXPECT_EQ(Poll().buttons, 2);
    EXPECT_EQ(Poll().buttons, 0);
}

TEST_F(ScriptRun, WaitIsThatManyPollsWithNothingNew) {
    Script("wait 3\nmove 7 8\n");
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(input::Pump(0)) << "poll " << i;
        // A key check does not use up a poll of the wait. If it did, the move would arrive inside
        // this loop and Pump would return true too early.
        EXPECT_FALSE(input::KeyPressed());
    }
    EXPECT_TRUE(input::Pump(0));
    EXPECT_EQ(input::CurrentCursor().x, 7);
}

TEST_F(ScriptRun, AKeyStepIsTakenAtTheNextKeyRead) {
    Script("key x\nmove 9 9\n");
    EXPECT_TRUE(input::KeyPressed());
    EXPECT_EQ(input::ReadKey(), 'x');
    // The move is a mouse step: a key read leaves it for the next poll.
    EXPECT_FALSE(input::KeyPressed());
    // 320 is where the cursor starts, so the move has not been taken yet.
    EXPECT_EQ(input::CurrentCursor().x, 320);
    EXPECT_EQ(Poll().x, 9);
}

TEST_F(ScriptRun, AKeyStepIsTakenAtTheNextPollToo) {
    Script("key Home\nwait 1\n");
    Poll();
    ASSERT_TRUE(input::KeyPressed());
    // An extended key is read in two parts, first 0 and then its code, and it counts as pending
    // until both are read.
    EXPECT_EQ(input::ReadKey(), 0);
    EXPECT_EQ(input::ReadKey(), 71);
    EXPECT_FALSE(input::KeyPressed());
}

TEST_F(ScriptRun, TypePutsOneKeyPerPoll) {
    Script("type ab\nwait 1\n");
    Poll();
    // One of the two characters is taken, so the position stays on this line at part 1.
    EXPECT_EQ(State().scriptSubStep, 1u);
    EXPECT_EQ(input::ReadKey(), 'a');
    Poll();
    EXPECT_EQ(input::ReadKey(), 'b');
    Poll();  // the wait
    EXPECT_FALSE(input::KeyPressed());
}

TEST_F(ScriptRun, KeyReadsTakeTypedCharactersInOrder) {
    Script("type xyz\n");
    std::string got;
    for (int i = 0; i < 3; ++i) got += static_cast<char>(input::ReadKey());
    EXPECT_EQ(got, "xyz");
}

// Unlike KeyPressed, which stops at a mouse step, ReadKey must return a key and so plays the steps
// before it. The cursor ends at 4, where the click put it.
TEST_F(ScriptRun, AKeyReadWaitsThroughMouseSteps) {
    Script("move 1 1\nclick 4 4\nkey q\n");
    EXPECT_EQ(input::ReadKey(), 'q');
    EXPECT_EQ(input::CurrentCursor().x, 4);
}

TEST_F(ScriptRun, ShiftStepsSetTheShiftFlags) {
    Script("shift on\nshift off\n");
    Poll();
    EXPECT_NE(input::ShiftFlags() & 0x0F, 0);
    EXPECT_EQ(State().shiftHeld, 1);
    Poll();
    EXPECT_EQ(input::ShiftFlags() & 0x0F, 0);
}

TEST_F(ScriptRun, InsFromTheScriptFlipsTheToggle) {
    Script("key Ins\nkey Ins\n");
    EXPECT_EQ(input::ReadKey(), 0);
    EXPECT_EQ(input::ReadKey(), 82);
    // One Ins key takes two reads but flips the bit once: set after the first key, clear again
    // after the second.
    EXPECT_EQ(input::ShiftFlags() & 0x80, 0x80);
    input::ReadKey();
    input::ReadKey();
    EXPECT_EQ(input::ShiftFlags() & 0x80, 0);
}

TEST_F(ScriptRun, TheUsedUpScriptEndsWithCode3) {
    Script("move 1 1\n");
    Poll();
    // Taking the last step does not end the run; the poll that finds nothing left does.
    EXPECT_EQ(ExitCodeOf([] { Poll(); }), 3);
    Script("");
    EXPECT_EQ(ExitCodeOf([] { input::ReadKey(); }), 3);
    Script("wait 2\n");
    EXPECT_EQ(ExitCodeOf([] {
                  // The first two polls are the wait and the third finds the end.
                  for (int i = 0; i < 3; ++i) Poll();
              }),
              3);
}

TEST_F(ScriptRun, AShotThatCannotBeWrittenEndsTheRunAtItsLine) {
    Script("move 1 1\nshot /nonexistent-folder/x.png\nmove 2 2\n");
    Poll();
    testing::internal::CaptureStderr();
    // The failed shot gives the same code as a script that ran out, so the message on stderr is
    // what tells them apart.
    const int code = ExitCodeOf([] { Poll(); });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 3);
    EXPECT_NE(said.find("t.kov:2: cannot write /nonexistent-folder/x.png"), std::string::npos) << said;
    EXPECT_EQ(input::CurrentCursor().x, 1) << "the steps after the failed one are not taken";
}

TEST_F(ScriptRun, AShotThatIsWrittenLetsTheRunGoOn) {
    const std::string path = ::testing::TempDir() + "/script-run-shot.png";
    // A file left by an earlier run would make the check below pass without a new shot.
    std::remove(path.c_str());
    Script("shot " + path + "\nmove 3 3\n");
    Poll();
    EXPECT_EQ(Poll().x, 3);
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (f) std::fclose(f);
    std::remove(path.c_str());
}

TEST_F(ScriptRun, AKeyCheckAloneDoesNotEndTheScript) {
    // The last mouse step must still reach the program that polls first and
    // then asks for a key.
    Script("click 2 2\n");
    Poll();
    Poll();
    Poll();
    // The three polls used up the click, yet this call just reports that there is no key. ReadKey
    // in its place would end the run, as it does with an empty script.
    EXPECT_FALSE(input::KeyPressed());
    EXPECT_EQ(ExitCodeOf([] { Poll(); }), 3);
}

TEST_F(ScriptRun, ThePositionIsKeptInTheMachineState) {
    Script("move 1 1\nclick 5 5\n# gap\ntype hi\n");
    Poll();
    EXPECT_EQ(State().scriptLine, 2u);
    EXPECT_EQ(State().scriptSubStep, 0u);
    Poll();
    Poll();
    EXPECT_EQ(State().scriptLine, 2u);
    EXPECT_EQ(State().scriptSubStep, 2u);
    Poll();
    EXPECT_EQ(State().scriptLine, 4u);
    EXPECT_EQ(State().scriptSubStep, 0u);
}

// A stored position and what the next poll and key check should find there.
struct ContinueCase {
    uint32_t line, subStep;
    const char* next;  // what the next polls deliver, described
    // An x of 320 means that the click's move was played before the stored position, so this run
    // leaves the cursor at its start.
    int x, buttons;
    // 0 when no key may be waiting.
    char key;
};

// A later run (the shell after a hand-over) goes on where the last stopped:
// the stored line, and the part of a click or type already taken.
const ContinueCase kContinueCases[] = {
    {2, 0, "the click's move", 5, 0, 0},
    {2, 1, "the click's press", 320, 1, 0},
    {2, 2, "the click's release, then the type's first key", 320, 0, 'h'},
    {3, 0, "the type after the comment", 320, 0, 'h'},
    {4, 1, "the second character", 320, 0, 'i'},
};

class ScriptContinue : public InputTest, public ::testing::WithParamInterface<ContinueCase> {};

TEST_P(ScriptContinue, StartsFromTheStoredPosition) {
    const ContinueCase& c = GetParam();
    // Set before the load, so that the script is taken up at this position and not at its first
    // line.
    State().scriptLine = c.line;
    State().scriptSubStep = c.subStep;
    input::LoadScriptText("move 1 1\nclick 5 5\n# gap\ntype hi\n", "t.kov", "");
    if (c.subStep == 2) {
        // The release needs the button down that the earlier run pressed.
        input::Inject({display::RawEvent::ButtonDown, 0, 0, 1});
    }
    // One poll is enough for each row. With part 2 it delivers the release, and the key check
    // below then fetches the h itself; with part 0 the h is not reached, as the click's press
    // stands in the way.
    const Mouse m = Poll();
    EXPECT_EQ(m.x, c.x) << c.next;
    EXPECT_EQ(m.buttons, c.buttons) << c.next;
    if (c.key) {
        ASSERT_TRUE(input::KeyPressed()) << c.next;
        EXPECT_EQ(input::ReadKey(), c.key) << c.next;
    } else {
        EXPECT_FALSE(input::KeyPressed()) << c.next;
    }
}

INSTANTIATE_TEST_SUITE_P(Script, ScriptContinue, ::testing::ValuesIn(kContinueCases));

TEST_F(ScriptRun, AStepTakenIsNeverRepeated) {
    Script("type ab\n");
    EXPECT_EQ(input::ReadKey(), 'a');
    // The next run of the program loads the same script from the state.
    input::ResetInput();
    input::LoadScriptText("type ab\n", "t.kov", "");
    EXPECT_EQ(input::ReadKey(), 'b');
    input::ResetInput();
    input::LoadScriptText("type ab\n", "t.kov", "");
    EXPECT_EQ(ExitCodeOf([] { input::ReadKey(); }), 3);
}

}  // namespace

namespace {

// Scripts made of random well-formed lines (extreme numbers included) run to
// their end without fault, one poll a step part, and end with code 3.
TEST_F(ScriptRun, RandomScriptsRunToTheirEnd) {
    std::mt19937 rng(77);
    // Lines hold none, one or two %d. Both numbers are passed each time, and snprintf ignores
    // those the format does not use.
    const char* lines[] = {"move %d %d", "click %d %d", "click %d %d right", "down both", "down", "up",
                           "key Ins",    "key Esc",     "key x",             "type %d",   "shift on",
                           "shift off",  "wait 2",      "# comment %d",      ""};
    // The smallest int is written as a subtraction because 2147483648 does not fit an int before
    // the minus is applied.
    const int numbers[] = {0, 1, -1, 639, 640, 479, 480, -2147483647 - 1, 2147483647};
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int count = static_cast<int>(rng() % 12);
        for (int i = 0; i < count; ++i) {
            // The longest line, a right click with two smallest ints, takes 35 characters.
            char line[64];
            std::snprintf(line, sizeof line, lines[rng() % (sizeof lines / sizeof lines[0])],
                          numbers[rng() % (sizeof numbers / sizeof numbers[0])],
                          numbers[rng() % (sizeof numbers / sizeof numbers[0])]);
            text += line;
            text += "\n";
        }
        int expected = 0;
        // Adds up the polls each step needs: a click, "wait 2" and "type 640" make 3 + 2 + 3 = 8.
        for (const input::ScriptStep& s : input::ParseScript(text, "r", "")) expected += input::StepPolls(s);
        input::ResetInput();
        Script(text);
        int polls = 0;
        // The loop has no exit of its own; the end of the script stops it. The count is still
        // visible afterwards because it is captured by reference and the body runs in this
        // process.
        const int code = ExitCodeOf([&] {
            for (;;) {
                input::Pump(0);
                // Counted after Pump returns, so the poll that ends the run is left out.
                ++polls;
                const display::CursorImage c = input::CurrentCursor();
                // Moves far outside the screen, such as to 2147483647, must leave the cursor
                // within 640 by 480.
                ASSERT_TRUE(c.x >= 0 && c.x <= 639 && c.y >= 0 && c.y <= 479) << text;
            }
        });
        EXPECT_EQ(code, 3) << text;
        EXPECT_EQ(polls, expected) << text;  // the poll after them finds the end
    }
}

}  // namespace
