/*
 * Checks the logging functions by capturing what they send to the printer and to message boxes.
 * The threshold, the kept error and both handlers persist between calls, so the fixture puts them
 * in a known state before each test and restores them afterwards. A test logs something, then
 * compares printed and boxes or reads back the kept text with its argument number.
 */
#include "core/KeLog.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Captures what the printer and the message boxes receive.
class LogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        keSetLogLevel(KE_LOG_INFO);
        keEnableMessageBoxes();
        keClearLastError();
        keSetPrintSink([this](std::string_view t) { printed.emplace_back(t); });
        keSetMessageBoxHandler([this](std::string_view t) { boxes.emplace_back(t); });
    }
    void TearDown() override
    {
        // Both handlers capture this, so they must be removed before the fixture object is
        // destroyed.
        keSetPrintSink({});
        keSetMessageBoxHandler({});
        keSetLogLevel(KE_LOG_INFO);
        keEnableMessageBoxes();
        keClearLastError();
    }
    std::vector<std::string> printed;
    std::vector<std::string> boxes;
};

TEST_F(LogTest, ThresholdAndLineFormat)
{
    keLog(KE_LOG_DEBUG, "hidden %d", 1);
    keLog(KE_LOG_INFO, "shown %d", 2);
    keLog(7, "odd level");
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "INFO : shown 2\n");
    EXPECT_EQ(printed[1], "??? : odd level\n");
    EXPECT_STREQ(keLogLevelName(KE_LOG_NONE), "NONE");
}

TEST_F(LogTest, ReportKindsKeepAndBox)
{
    // Starts at 99 so that the -1 below proves the call writes the argument even when no error is
    // kept.
    int arg = 99;
    EXPECT_EQ(keGetLastError(&arg), nullptr);
    EXPECT_EQ(arg, -1);

    keLogError("plain %s", "error");
    EXPECT_EQ(keGetLastError(&arg), nullptr); // ERROR + box, not kept
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "plain error");

    // An argument error is kept but opens no box, so boxes stays at 1; the fatal error below does
    // both and replaces argument 3 with 2.
    keLogArgError(3, "bad argument");
    EXPECT_STREQ(keGetLastError(&arg), "bad argument");
    EXPECT_EQ(arg, 3);
    EXPECT_EQ(boxes.size(), 1u);

    keLogFatal(2, "fatal");
    EXPECT_STREQ(keGetLastError(&arg), "fatal");
    EXPECT_EQ(arg, 2);
    EXPECT_EQ(boxes.size(), 2u);

    keClearLastError();
    EXPECT_EQ(keGetLastError(&arg), nullptr);
    EXPECT_EQ(printed.back(), "ERROR : fatal\n");
}

TEST_F(LogTest, SilencedThresholdStillKeepsTheLastError)
{
    // NONE stops the printing only; keeping the error does not depend on the threshold.
    keSetLogLevel(KE_LOG_NONE);
    keLogArgError(1, "quiet");
    EXPECT_TRUE(printed.empty());
    int arg = 0;
    EXPECT_STREQ(keGetLastError(&arg), "quiet");
}

TEST_F(LogTest, UserLogPrintsErrorsWithoutBoxes)
{
    // What -userlog does.
    keSetLogLevel(KE_LOG_WARN);
    keDisableMessageBoxes();
    keLog(KE_LOG_INFO, "info");
    keLogError("error");
    EXPECT_EQ(printed, std::vector<std::string>{"ERROR : error\n"});
    EXPECT_TRUE(boxes.empty());
    keMessageBox("asked for"); // a box asked for directly is still shown
    EXPECT_EQ(boxes, std::vector<std::string>{"asked for"});
}

TEST_F(LogTest, LongTextsAreCutAt1023Characters)
{
    const std::string longText(3000, 'x');
    keLogArgError(0, "%s", longText.c_str());
    EXPECT_EQ(std::string(keGetLastError(nullptr)), longText.substr(0, 1023));
    kePrint("%s", longText.c_str());
    EXPECT_EQ(printed.back().size(), 1023u);
}

TEST_F(LogTest, DebuggerOutputSeesEveryPrint)
{
    std::vector<std::string> debug;
    keSetDebugOutputHook([&](std::string_view t) { debug.emplace_back(t); });
    kePrint("Update Scene...\n");
    // The hook refers to the local vector and TearDown does not reset it, so it has to be cleared
    // here.
    keSetDebugOutputHook({});
    EXPECT_EQ(debug, std::vector<std::string>{"Update Scene...\n"});
}

TEST_F(LogTest, MessageBoxHidesAndShowsTheEngineWindow)
{
    std::string order;
    keSetMessageBoxWindowHooks([&] { order += "hide,"; }, [&] { order += "show"; });
    keSetMessageBoxHandler([&](std::string_view) { order += "box,"; });
    keMessageBox("x");
    // These hooks capture order by reference and are not reset by TearDown either.
    keSetMessageBoxWindowHooks({}, {});
    EXPECT_EQ(order, "hide,box,show");
}

TEST_F(LogTest, BootstrapAndEngineInitMessagesAreSeparate)
{
    // Both texts are set before either is read, so storage shared between them would show up as a
    // wrong first text.
    keSetBootstrapMessage("fails to %s", "createDevice");
    keSetEngineInitMessage("shaders disabled");
    EXPECT_STREQ(keGetBootstrapMessage(), "fails to createDevice");
    EXPECT_STREQ(keGetEngineInitMessage(), "shaders disabled");
}

} // namespace
