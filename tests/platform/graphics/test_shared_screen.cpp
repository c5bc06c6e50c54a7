// The shell's side of kov's window: what it draws reaches the shared screen,
// the window's events reach it over the socket, and leaving graphics hands
// the window back to kov's text screen.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/display/display.h"
#include "platform/display/shared_screen.h"
#include "platform/graphics/graph.h"

namespace {

bool Receive(int socket, display::ScreenMessage& m, int timeoutMs) {
    pollfd p{socket, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    return ::recv(socket, &m, sizeof m, 0) == static_cast<ssize_t>(sizeof m);
}

// The shell's part, in a child of its own (the link is looked up once a
// process): it draws, shows a cursor, moves the host pointer, waits for a
// key from the window and leaves graphics. Its exit code tells what failed.
[[noreturn]] void ShellSide(const display::SharedScreenLink& link) {
    ::setenv("KOV_SCREEN_FD", std::to_string(link.memoryFd).c_str(), 1);
    ::setenv("KOV_EVENTS_FD", std::to_string(link.childSocket).c_str(), 1);
    ::unsetenv("KOV_DISPLAY");
    int driver = gfx::Detect, mode = 0;
    gfx::InitGraph(driver, mode, "");
    display::Backend* d = display::Current();
    if (!d || std::string(d->Name()) != "window") ::_exit(10);
    gfx::SetFillStyle(gfx::SolidFill, 4);
    gfx::Bar(10, 10, 20, 20);
    gfx::SetPalette(3, 20);
    display::CursorImage cursor;
    cursor.visible = true;
    cursor.x = 100;
    cursor.y = 120;
    d->Present(cursor);
    d->WarpMouse(7, 9);
    display::RawEvent ev;
    if (!d->WaitEvent(5000, ev)) ::_exit(11);
    if (ev.kind != display::RawEvent::Key || ev.ch != 'k') ::_exit(12);
    cursor.x = 200;  // the cursor alone moves
    d->Present(cursor);
    if (!d->WaitEvent(5000, ev)) ::_exit(13);
    gfx::CloseGraph();
    ::_exit(0);
}

TEST(SharedScreen, TheShellDrawsIntoItAndReadsTheWindowsEvents) {
    display::SharedScreenLink link;
    ASSERT_TRUE(display::CreateSharedScreen(link));
    EXPECT_EQ(link.screen->graphics.load(), 0u);  // text until the shell draws
    const pid_t pid = ::fork();
    if (pid == 0) ShellSide(link);
    ASSERT_GT(pid, 0);

    display::ScreenMessage m;
    ASSERT_TRUE(Receive(link.ownSocket, m, 5000));
    EXPECT_EQ(m.kind, display::ScreenMessage::Changed);
    EXPECT_EQ(link.screen->graphics.load(), 1u);
    EXPECT_EQ(link.screen->fb[15 * gfx::kWidth + 15], 4);
    EXPECT_EQ(link.screen->fb[30 * gfx::kWidth + 30], 0);
    EXPECT_EQ(link.screen->palette[3], 20);
    EXPECT_EQ(link.screen->palette[6], 20);  // the default mapping of the rest
    EXPECT_TRUE(link.screen->cursor.visible);
    EXPECT_EQ(link.screen->cursor.x, 100);
    EXPECT_EQ(link.screen->cursor.y, 120);
    const uint64_t picture = link.screen->generation.load();
    ASSERT_TRUE(Receive(link.ownSocket, m, 5000));
    EXPECT_EQ(m.kind, display::ScreenMessage::Warp);
    EXPECT_EQ(m.x, 7);
    EXPECT_EQ(m.y, 9);

    display::RawEvent key;
    key.kind = display::RawEvent::Key;
    key.ch = 'k';
    ASSERT_EQ(::send(link.ownSocket, &key, sizeof key, 0), static_cast<ssize_t>(sizeof key));
    ASSERT_TRUE(Receive(link.ownSocket, m, 5000));
    EXPECT_EQ(m.kind, display::ScreenMessage::Changed);
    EXPECT_EQ(link.screen->cursor.x, 200);
    EXPECT_EQ(link.screen->generation.load(), picture) << "a cursor move is no new picture";
    key.ch = 'e';
    ASSERT_EQ(::send(link.ownSocket, &key, sizeof key, 0), static_cast<ssize_t>(sizeof key));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Leaving graphics gave the window back to the text screen.
    EXPECT_EQ(link.screen->graphics.load(), 0u);
}

TEST(SharedScreen, TheShellSeesTheWindowGoWhenKovEnds) {
    display::SharedScreenLink link;
    ASSERT_TRUE(display::CreateSharedScreen(link));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("KOV_SCREEN_FD", std::to_string(link.memoryFd).c_str(), 1);
        ::setenv("KOV_EVENTS_FD", std::to_string(link.childSocket).c_str(), 1);
        ::close(link.ownSocket);
        display::Backend* input = display::SharedInput();
        if (!input) ::_exit(10);
        display::RawEvent ev;
        // kov's end closes its socket: that reads as the window closing, once.
        if (!input->WaitEvent(5000, ev) || ev.kind != display::RawEvent::Quit) ::_exit(11);
        if (input->WaitEvent(50, ev)) ::_exit(12);
        ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    ::close(link.ownSocket);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The shell's part of the next test: a first picture, then a move of the
// cursor that kov shows already, one that it does not, and a bar.
[[noreturn]] void MovingShell(const display::SharedScreenLink& link) {
    ::setenv("KOV_SCREEN_FD", std::to_string(link.memoryFd).c_str(), 1);
    ::setenv("KOV_EVENTS_FD", std::to_string(link.childSocket).c_str(), 1);
    ::unsetenv("KOV_DISPLAY");
    int driver = gfx::Detect, mode = 0;
    gfx::InitGraph(driver, mode, "");
    display::Backend* d = display::Current();
    if (!d) ::_exit(10);
    display::CursorImage cursor;
    cursor.visible = true;
    cursor.x = 50;
    cursor.y = 50;
    d->Present(cursor);
    display::RawEvent ev;
    for (int move = 0; move < 2; ++move) {
        if (!d->WaitEvent(5000, ev) || ev.kind != display::RawEvent::MouseMove) ::_exit(11 + move);
        cursor.x = ev.x;
        cursor.y = ev.y;
        d->Present(cursor);
    }
    // The bar waits for a key, so that kov can look at the moves first.
    if (!d->WaitEvent(5000, ev) || ev.kind != display::RawEvent::Key) ::_exit(13);
    gfx::SetFillStyle(gfx::SolidFill, 6);
    gfx::Bar(0, 200, 10, 210);
    d->Present(cursor);
    if (!d->WaitEvent(5000, ev) || ev.kind != display::RawEvent::Key) ::_exit(14);
    gfx::CloseGraph();
    ::_exit(0);
}

bool SendMove(int socket, int x, int y) {
    display::RawEvent move;
    move.kind = display::RawEvent::MouseMove;
    move.x = x;
    move.y = y;
    return ::send(socket, &move, sizeof move, 0) == static_cast<ssize_t>(sizeof move);
}

TEST(SharedScreen, KovHearsOfTheRowsThatChangedAndNotOfACursorItShowsAlready) {
    display::SharedScreenLink link;
    ASSERT_TRUE(display::CreateSharedScreen(link));
    int top = -1, bottom = -1;
    EXPECT_FALSE(display::TakeChangedRows(*link.screen, top, bottom));
    const pid_t pid = ::fork();
    if (pid == 0) MovingShell(link);
    ASSERT_GT(pid, 0);

    display::ScreenMessage m;
    ASSERT_TRUE(Receive(link.ownSocket, m, 5000));
    // The first picture of a graphics mode is all of it.
    ASSERT_TRUE(display::TakeChangedRows(*link.screen, top, bottom));
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, gfx::kHeight - 1);
    EXPECT_FALSE(display::TakeChangedRows(*link.screen, top, bottom)) << "taken once";

    // kov put the cursor where the move takes it: the shell publishes the
    // cursor and the move it took without a word.
    link.screen->cursorShown.store(display::PackPoint(60, 70));
    ASSERT_TRUE(SendMove(link.ownSocket, 60, 70));
    EXPECT_FALSE(Receive(link.ownSocket, m, 300)) << "no news of a cursor kov shows already";
    EXPECT_EQ(link.screen->cursor.x, 60);
    EXPECT_EQ(link.screen->cursor.y, 70);
    EXPECT_EQ(link.screen->movesTaken.load(), 1u);

    // A move that kov did not show is news.
    ASSERT_TRUE(SendMove(link.ownSocket, 80, 90));
    ASSERT_TRUE(Receive(link.ownSocket, m, 5000));
    EXPECT_EQ(m.kind, display::ScreenMessage::Changed);
    EXPECT_EQ(link.screen->cursor.x, 80);
    EXPECT_EQ(link.screen->movesTaken.load(), 2u);
    EXPECT_FALSE(display::TakeChangedRows(*link.screen, top, bottom)) << "a cursor move writes no rows";

    // A bar: its rows alone.
    display::RawEvent key;
    key.kind = display::RawEvent::Key;
    key.ch = 'b';
    ASSERT_EQ(::send(link.ownSocket, &key, sizeof key, 0), static_cast<ssize_t>(sizeof key));
    ASSERT_TRUE(Receive(link.ownSocket, m, 5000));
    ASSERT_TRUE(display::TakeChangedRows(*link.screen, top, bottom));
    EXPECT_EQ(top, 200);
    EXPECT_EQ(bottom, 210);
    EXPECT_EQ(link.screen->fb[205 * gfx::kWidth + 5], 6);

    key.ch = 'e';
    ASSERT_EQ(::send(link.ownSocket, &key, sizeof key, 0), static_cast<ssize_t>(sizeof key));
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
