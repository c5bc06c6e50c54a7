// The poll's handling of the display's events, with a backend of the test's
// own that hands out queued events and records what it was asked.
#include <gtest/gtest.h>

#include <time.h>

#include <deque>
#include <string>
#include <vector>

#include "input_fixture.h"

namespace {

class FakeBackend : public display::Backend {
public:
    const char* Name() const override { return "fake"; }
    void Present(const display::CursorImage& cursor) override { presented.push_back(cursor); }
    bool WaitEvent(int timeoutMs, display::RawEvent& ev) override {
        waits.push_back(timeoutMs);
        presentsAtWait.push_back(presented.size());
        if (queue.empty()) return false;
        ev = queue.front();
        queue.pop_front();
        return true;
    }
    void WarpMouse(int x, int y) override { warps.push_back({x, y}); }
    // The paths of each Drop event in the queue, in order.
    std::vector<std::string> TakeDrop() override {
        if (drops.empty()) return {};
        std::vector<std::string> d = drops.front();
        drops.pop_front();
        return d;
    }

    std::deque<display::RawEvent> queue;
    std::deque<std::vector<std::string>> drops;
    std::vector<int> waits;
    std::vector<size_t> presentsAtWait;  // how many presents came before each wait
    std::vector<display::CursorImage> presented;
    std::vector<std::pair<int, int>> warps;
};

display::RawEvent Ev(display::RawEvent::Kind kind, int x = 0, int y = 0, uint8_t button = 0) {
    display::RawEvent ev;
    ev.kind = kind;
    ev.x = x;
    ev.y = y;
    ev.button = button;
    return ev;
}

display::RawEvent KeyEv(uint8_t ch, uint8_t scan = 0) {
    display::RawEvent ev;
    ev.kind = display::RawEvent::Key;
    ev.ch = ch;
    ev.scan = scan;
    return ev;
}

class Events : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        input::UseBackendForTests(&backend);
    }
    void TearDown() override {
        input::UseBackendForTests(nullptr);
        InputTest::TearDown();
    }
    FakeBackend backend;
};

// Milliseconds into the current second of the host clock.
int MsIntoSecond() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int>(now.tv_nsec / 1000000);
}

TEST_F(Events, AnIdlePollWaitsUntilJustAfterTheNextSecondAndPresents) {
    // Nothing but an event or the clock's next second can change the screen,
    // so the poll sleeps until then instead of waking many times a second.
    const int before = MsIntoSecond();
    Poll();
    const int after = MsIntoSecond();
    ASSERT_EQ(backend.waits.size(), 2u);
    EXPECT_EQ(backend.waits[0], 0);
    const int wait = backend.waits[1];
    EXPECT_GT(wait, 0) << "an idle poll must block, not spin";
    if (after >= before) {  // the second did not turn while the poll ran
        EXPECT_GE(before + wait, 1000) << "waits past the turn of the second";
        EXPECT_LE(after + wait, 1002) << "and no longer";
    }
    // What the program drew is on the screen before the wait, not a second later.
    EXPECT_EQ(backend.presentsAtWait[1], 1u) << "the screen was not presented before the poll's wait";
    ASSERT_GE(backend.presented.size(), 1u);
}

TEST_F(Events, APollThatMustNotWaitDoesNot) {
    EXPECT_FALSE(input::Pump(0));
    for (int w : backend.waits) EXPECT_EQ(w, 0);
    EXPECT_EQ(backend.presented.size(), 1u);
}

TEST_F(Events, APollTakesEverythingPendingWithoutWaiting) {
    backend.queue = {Ev(display::RawEvent::MouseMove, 10, 20), KeyEv('a'), Ev(display::RawEvent::MouseMove, 30, 40),
                     KeyEv(0, 80)};
    const Mouse m = Poll();
    EXPECT_EQ(m.x, 30);
    EXPECT_EQ(m.y, 40);
    for (int w : backend.waits) EXPECT_EQ(w, 0);
    EXPECT_TRUE(backend.queue.empty());
    EXPECT_EQ(input::ReadKey(), 'a');
    EXPECT_EQ(input::ReadKey(), 0);
    EXPECT_EQ(input::ReadKey(), 80);
}

TEST_F(Events, APresentShowsTheCursorOfTheModel) {
    input::MouseShow();
    backend.queue = {Ev(display::RawEvent::MouseMove, 100, 200)};
    Poll();
    ASSERT_FALSE(backend.presented.empty());
    const display::CursorImage& c = backend.presented.back();
    EXPECT_TRUE(c.visible);
    EXPECT_EQ(c.x, 100);
    EXPECT_EQ(c.y, 200);
}

TEST_F(Events, AQuickClickIsSeenPressedForOnePoll) {
    backend.queue = {Ev(display::RawEvent::ButtonDown, 0, 0, 1), Ev(display::RawEvent::ButtonUp, 0, 0, 1),
                     Ev(display::RawEvent::ButtonDown, 0, 0, 1), Ev(display::RawEvent::ButtonUp, 0, 0, 1),
                     KeyEv('z')};
    std::vector<int> seen;
    for (int i = 0; i < 5; ++i) seen.push_back(Poll().buttons);
    EXPECT_EQ(seen, (std::vector<int>{1, 0, 1, 0, 0})) << "a double click: both presses reach the program";
    EXPECT_EQ(input::ReadKey(), 'z') << "the key after the clicks keeps its place";
}

TEST_F(Events, WheelNotchesAddUpUntilRead) {
    display::RawEvent down = Ev(display::RawEvent::Wheel), up = Ev(display::RawEvent::Wheel);
    down.wheel = 1;
    up.wheel = -3;
    backend.queue = {down, down, KeyEv('k')};
    // The key check of a dialog takes the events in; the notches wait.
    EXPECT_TRUE(input::KeyPressed());
    EXPECT_EQ(input::ReadKey(), 'k');
    EXPECT_EQ(input::MouseTakeWheel(), 2);
    backend.queue = {up};
    const Mouse m = Poll();
    EXPECT_EQ(m.buttons, 0) << "a notch is no click";
    EXPECT_EQ(input::MouseTakeWheel(), -3);
    EXPECT_EQ(input::MouseTakeWheel(), 0);
}

TEST_F(Events, ADropWaitsForTheProgramAndSaysWhetherItWasWanted) {
    using Paths = std::vector<std::string>;
    backend.queue = {Ev(display::RawEvent::Drop)};
    backend.drops = {{"/a/one", "/a/two"}};
    input::WantDrops(true);
    Poll();
    input::WantDrops(false);
    EXPECT_TRUE(input::DropWaiting());
    EXPECT_FALSE(input::UnwantedDropWaiting());
    Paths paths;
    bool unwanted = true;
    ASSERT_TRUE(input::TakeDrop(paths, unwanted));
    EXPECT_EQ(paths, (Paths{"/a/one", "/a/two"}));
    EXPECT_FALSE(unwanted);
    EXPECT_FALSE(input::TakeDrop(paths, unwanted)) << "a drop is taken once";
    // Outside a wait that wants drops, and during work, a drop is unwanted.
    backend.queue = {Ev(display::RawEvent::Drop)};
    backend.drops = {{"/b"}};
    Poll();
    EXPECT_TRUE(input::UnwantedDropWaiting());
    ASSERT_TRUE(input::TakeDrop(paths, unwanted));
    EXPECT_EQ(paths, (Paths{"/b"}));
    EXPECT_TRUE(unwanted);
    input::WantDrops(true);
    backend.queue = {Ev(display::RawEvent::Drop)};
    backend.drops = {{"/c"}};
    input::KeepAlive();
    input::WantDrops(false);
    ASSERT_TRUE(input::TakeDrop(paths, unwanted)) << "KeepAlive keeps a drop for the program to refuse";
    EXPECT_EQ(paths, (Paths{"/c"}));
    EXPECT_TRUE(unwanted);
}

TEST_F(Events, DifferentButtonsMayChangeInOnePoll) {
    backend.queue = {Ev(display::RawEvent::ButtonDown, 0, 0, 1), Ev(display::RawEvent::ButtonDown, 0, 0, 2)};
    EXPECT_EQ(Poll().buttons, 3);
}

TEST_F(Events, ClosingTheWindowReadsAsEsc) {
    backend.queue = {Ev(display::RawEvent::Quit)};
    EXPECT_TRUE(input::KeyPressed());
    EXPECT_EQ(input::ReadKey(), 27);
}

TEST_F(Events, WithAScriptTheWindowsEventsAreDropped) {
    Script("wait 1\nmove 5 6\n");
    backend.queue = {KeyEv('k'), Ev(display::RawEvent::MouseMove, 300, 300), Ev(display::RawEvent::Quit)};
    Poll();
    EXPECT_TRUE(backend.queue.empty()) << "the window's queue is still read";
    EXPECT_FALSE(input::KeyPressed());
    EXPECT_EQ(Poll().x, 5);
}

TEST_F(Events, SettingThePositionWarpsTheHostPointer) {
    input::MouseSetXRange(0, 630);
    input::MouseSetPos(700, 50);
    ASSERT_EQ(backend.warps.size(), 1u);
    EXPECT_EQ(backend.warps[0], (std::pair<int, int>{630, 50}));
}

TEST_F(Events, KeyPressedLooksWithoutWaiting) {
    EXPECT_FALSE(input::KeyPressed());
    for (int w : backend.waits) EXPECT_EQ(w, 0);
    backend.queue = {KeyEv('q')};
    EXPECT_TRUE(input::KeyPressed());
}

}  // namespace

namespace {

// A real pause shows what was drawn before it: the steps of an animation
// paced by pauses are seen one by one.
TEST_F(Events, ARealPausePresentsTheScreenFirst) {
    input::SetCountPauses(false);
    const size_t before = backend.presented.size();
    input::Delay(1);
    input::SetCountPauses(true);
    EXPECT_EQ(backend.presented.size(), before + 1);
}

}  // namespace
