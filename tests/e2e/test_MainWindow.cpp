#include <gtest/gtest.h>

#include "ExifBuilder.h"
#include "JpegFiles.h"
#include "NamedPipes.h"
#include "ProgramRun.h"
#include "TestFiles.h"

namespace {

const char *const title = "Kestrin's Metadata Editor";

class MainWindowProgram : public testing::Test {
protected:
    void SetUp() override
    {
        ExifIfd ifd0;
        ifd0.text(0x10F, "Kestrin").text(0x110, "Kestrin K-1").number(0x112, exifShort, 6);
        writeBinaryFile(photos / "a.jpg", exifJpeg(tiffBlock(ifd0)));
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
    EXPECT_EQ("# meta data for files in this folder (file written by Tolvex)\n\n"
              "[a.jpg]\n"
              "deviceManufacturer=Kestrin\ndeviceManufacturer~SRC=EXIF\n"
              "deviceModel=Kestrin K-1\ndeviceModel~SRC=EXIF\n"
              "storageOrientation=6\nstorageOrientation~SRC=EXIF\n\n",
              fileContent(photos / ".metadata.tvx"));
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

// Rows: "..", .metadata.tvx, a.jpg, b.jpg, pipe.jpg. Neither pipe is waited
// for: the folder opens without its database and pipe.jpg is shown as a
// file that does not open.
TEST_F(MainWindowProgram, namedPipesInTheFolderAreFilesThatDoNotOpen)
{
    makeNamedPipe(photos / ".metadata.tvx");
    makeNamedPipe(photos / "pipe.jpg");
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(title);
    ASSERT_FALSE(window.empty()) << program.err();
    EXPECT_NE(std::string::npos, program.err().find("Error loading database file " + photos / ".metadata.tvx\n"));
    program.click(window, 100, 80 + 51 * 4);
    program.key(window, "ctrl+q");
    std::string dialog = program.waitForWindow("Exit without saving[?]");
    ASSERT_FALSE(dialog.empty()) << program.out();
    program.click(dialog, 260, 82);
    EXPECT_EQ(0, program.waitForExit());
    EXPECT_NE(std::string::npos, program.out().find(" loading " + photos / "pipe.jpg" + "  w x h 0 0\n"))
        << program.out();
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
