// Ctrl+C in COMMAND.COM on a real terminal (a tmux pane): it ends the
// running program, and in a batch file the interpreter asks whether to end
// the batch, as DOS does.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/installer/tmux_session.h"
#include "tests/launcher/process_util.h"

namespace {

using testutil::DiskMachine;

class CommandBreak : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmuxrun::Available()) GTEST_SKIP() << "tmux is not installed (scripts/deps.sh installs it)";
    }
    // COMMAND.COM reading command lines in the pane, its prompt shown.
    void Start(tmuxrun::Session*& pane) {
        session_ = std::make_unique<tmuxrun::Session>(
            std::vector<std::string>{KOV_COMMAND_COM}, m.c,
            std::map<std::string, std::string>{{"KOV_MACHINE", m.machineFile},
                                               {"XDG_STATE_HOME", m.root + "/state"}});
        pane = session_.get();
        ASSERT_TRUE(pane->started());
        ASSERT_TRUE(pane->WaitFor("C:\\>"));
    }
    // The interpreter reads its prompt again: a line typed now runs.
    void ExpectThePromptBack(tmuxrun::Session& pane) {
        pane.Type("echo alive and well");
        pane.Enter();
        EXPECT_TRUE(pane.WaitFor("\nalive and well")) << pane.Screen();
    }
    DiskMachine m;
    std::unique_ptr<tmuxrun::Session> session_;
};

// TOP.BAT holding "top" finds itself again and again; Ctrl+C stops it at
// the question, and Y ends it.
TEST_F(CommandBreak, ABatchThatFindsItselfAgainAsksAndYEndsIt) {
    m.WriteFile(m.OnC("UTILS/TOP.BAT"), "top\r\n");
    tmuxrun::Session* pane = nullptr;
    Start(pane);
    pane->Type("top");
    pane->Enter();
    ASSERT_TRUE(pane->WaitFor("C:\\>top\nC:\\>top\n")) << pane->Screen();
    pane->Key("C-c");
    ASSERT_TRUE(pane->WaitFor("Terminate batch job (Y/N)?")) << pane->Screen();
    pane->Type("y");
    ExpectThePromptBack(*pane);
}

// Ctrl+C ends the program a batch file runs; N goes on with the batch file,
// Y ends it and the batch file that called it.
TEST_F(CommandBreak, TheProgramEndsAndTheAnswerDecidesTheBatch) {
    m.WriteFile(m.OnC("UTILS/INNER.BAT"), "@echo off\r\necho waiting now\r\nsleep 100000\r\necho inner goes on\r\n");
    m.WriteFile(m.OnC("UTILS/OUTER.BAT"), "@echo off\r\ncall inner\r\necho outer goes on\r\n");
    const struct {
        const char* answer;
        bool goesOn;
    } cases[] = {{"n", true}, {"y", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        tmuxrun::Session* pane = nullptr;
        Start(pane);
        pane->Type("outer");
        pane->Enter();
        ASSERT_TRUE(pane->WaitFor("waiting now")) << pane->Screen();
        ASSERT_TRUE(pane->WaitForChild("sleep")) << pane->Screen();
        pane->Key("C-c");
        ASSERT_TRUE(pane->WaitFor("Terminate batch job (Y/N)?")) << pane->Screen();
        pane->Type(c.answer);
        if (c.goesOn) {
            EXPECT_TRUE(pane->WaitFor("inner goes on\nouter goes on")) << pane->Screen();
        }
        ExpectThePromptBack(*pane);
        const std::string screen = pane->Screen();
        EXPECT_EQ(screen.find("inner goes on") != std::string::npos, c.goesOn) << screen;
        EXPECT_EQ(screen.find("outer goes on") != std::string::npos, c.goesOn) << screen;
    }
}

// A program typed at the prompt ends on Ctrl+C, and no question is asked.
TEST_F(CommandBreak, AProgramAtThePromptEndsWithoutAQuestion) {
    tmuxrun::Session* pane = nullptr;
    Start(pane);
    pane->Type("sleep 100000");
    pane->Enter();
    ASSERT_TRUE(pane->WaitForChild("sleep")) << pane->Screen();
    pane->Key("C-c");
    ExpectThePromptBack(*pane);
    EXPECT_EQ(pane->Screen().find("Terminate batch job"), std::string::npos) << pane->Screen();
}

}  // namespace
