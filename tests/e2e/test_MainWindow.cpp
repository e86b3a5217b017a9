#include <gtest/gtest.h>

#include "JpegFiles.h"
#include "ProgramRun.h"
#include "TestFiles.h"

namespace {

const char *const title = "Kestrin's Metadata Editor";

class MainWindowProgram : public testing::Test {
protected:
    void SetUp() override
    {
        writeBinaryFile(photos / "a.jpg", encodeJpeg(64, 48));
        writeBinaryFile(photos / "b.jpg", encodeJpeg(48, 64));
    }

    TempFolder photos;
};

}

TEST_F(MainWindowProgram, escapeSavesTheFolderAndExits)
{
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(title);
    ASSERT_FALSE(window.empty()) << program.err();
    program.key(window, "Escape");
    EXPECT_EQ(0, program.waitForExit());
    EXPECT_EQ(0u, fileContent(photos / ".metadata.tvx").find("# meta data for files in this folder"));
    EXPECT_NE(std::string::npos, program.out().find("a.jpg\nb.jpg\n"));
}

TEST_F(MainWindowProgram, ctrlQAndOkExitWithoutWriting)
{
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(title);
    ASSERT_FALSE(window.empty());
    program.key(window, "ctrl+q");
    std::string dialog = program.waitForWindow("Exit without saving[?]");
    ASSERT_FALSE(dialog.empty());
    program.click(dialog, 260, 82);
    EXPECT_EQ(0, program.waitForExit());
    EXPECT_FALSE(fileExists(photos / ".metadata.tvx"));
}

TEST_F(MainWindowProgram, aSaveThatFailsOnExitAsksFirst)
{
    makeFolder(photos / ".metadata.tvx/in the way");
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(title);
    ASSERT_FALSE(window.empty());
    program.key(window, "Escape");
    std::string question = program.waitForUntitledWindow();
    ASSERT_FALSE(question.empty());
    EXPECT_NE(std::string::npos, program.err().find("Error saving database file " + photos / ".metadata.tvx"));
    program.key(question, "Escape");
    EXPECT_EQ(-1, program.waitForExit(1));
    program.key(window, "Escape");
    question = program.waitForUntitledWindow();
    ASSERT_FALSE(question.empty());
    program.key(question, "Return");
    EXPECT_EQ(0, program.waitForExit());
}
