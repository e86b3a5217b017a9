/*
 * Runs failing test bodies in child processes through outputInChild and searches the text each
 * child returns. The checks cover two things: a failure during a capture brings the failure
 * message and the captured stdout and stderr text to the output, even when the failure is fatal;
 * and a failure recorded before the capture began leaves the captured text quiet.
 */
#include <cstdio>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "TestFiles.h"

// The children fail on purpose: their failures end with them, and only what
// they wrote comes back.

namespace {

// Matches anywhere in the output, so a message still counts when gtest's own formatting surrounds
// it.
bool holds(const std::string &output, const std::string &text)
{
    return output.find(text) != std::string::npos;
}

}

TEST(OutputCaptureTest, aFailureWhileCapturingReachesTheOutputWithWhatWasCaptured)
{
    std::string output = outputInChild([] {
        OutputCapture capture;
        std::printf("a line of the program\n");
        std::fprintf(stderr, "a warning of the program\n");
        ADD_FAILURE() << "the reason it failed";
    });
    EXPECT_TRUE(holds(output, "the reason it failed")) << "the child wrote:\n" << output;
    EXPECT_TRUE(holds(output, "a line of the program")) << "the child wrote:\n" << output;
    EXPECT_TRUE(holds(output, "a warning of the program")) << "the child wrote:\n" << output;
}

TEST(OutputCaptureTest, aFatalFailureThatLeavesTheCaptureReachesTheOutput)
{
    std::string output = outputInChild([] {
        // ASSERT_TRUE returns only from the innermost function, so this inner lambda lets the
        // fatal failure end the capture's scope, running its destructor.
        [] {
            OutputCapture capture;
            ASSERT_TRUE(false) << "the reason it stopped";
        }();
    });
    EXPECT_TRUE(holds(output, "the reason it stopped")) << "the child wrote:\n" << output;
}

TEST(OutputCaptureTest, aFailureBeforeTheCaptureLeavesWhatItCapturedQuiet)
{
    std::string output = outputInChild([] {
        ADD_FAILURE() << "a failure before the capture";
        OutputCapture capture;
        std::printf("a line of the program\n");
    });
    EXPECT_TRUE(holds(output, "a failure before the capture")) << "the child wrote:\n" << output;
    // Only failures recorded while capturing release what was captured.
    EXPECT_FALSE(holds(output, "a line of the program")) << "the child wrote:\n" << output;
}
