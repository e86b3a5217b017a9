#include <filesystem>
#include <set>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "JpegFiles.h"
#include "MainWindowPlaces.h"
#include "ProgramRun.h"
#include "TestFiles.h"

namespace {

const std::string header = "# meta data for files in this folder (file written by Tolvex)\n\n";
const std::string ratedA = "[a.jpg]\nrating=3\nrating~SRC=manual\n\n";

// Rows: "..", .metadata.tvx, a.jpg, b.jpg, and copy.tvx where the database
// has a second hard link.
class DatabaseSaveProgram : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"a.jpg", "b.jpg"})
            writeBinaryFile(photos / name, encodeJpeg(64, 48));
    }

    std::string database() const { return photos / ".metadata.tvx"; }

    // Rates a.jpg 3 with its key.
    static void rateA(RunningProgram &program, const std::string &window)
    {
        program.click(window, nameX, fileRowY(2));
        program.key(window, "3");
    }

    TempFolder photos;
};

}

// Another writer changes the database while the program has the folder
// open: an exit that changed nothing keeps the other writer's database; an
// exit after a rating writes the program's folder, the last save winning.
TEST_F(DatabaseSaveProgram, anExitWithoutChangesKeepsWhatAnotherWriterSaved)
{
    const std::string theirs = header + "[b.jpg]\nnote=theirs\n\n";
    for (bool rated : {false, true}) {
        SCOPED_TRACE(rated ? "a.jpg rated" : "nothing changed");
        writeTextFile(database(), header + "[a.jpg]\nrating=2\n\n");
        RunningProgram program({photos.path()});
        std::string window = program.waitForWindow(mainWindowTitle);
        ASSERT_FALSE(window.empty()) << program.err();
        writeTextFile(database(), theirs);
        if (rated)
            rateA(program, window);
        program.key(window, "Escape");
        ASSERT_EQ(0, program.waitForExit()) << program.err();
        EXPECT_EQ(rated ? header + ratedA : theirs, fileContent(database()));
    }
}

// A file-size limit below the size of the database after an edit: the save
// fails as on a full disk, with the alert, and the program runs on. The
// database stays as it was, on the road of a renamed new file and on the
// road in place, and no temporary file is left. Once the limit is lifted,
// the exit saves the edit that was kept.
TEST_F(DatabaseSaveProgram, aFileSizeLimitFailsTheSaveWithTheAlertAndTheProgramRunsOn)
{
    const std::string noted = "[b.jpg]\nnote=" + std::string(20000, 'x') + "\n\n";
    const std::string stored = header + noted;
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place for its second hard link" : "replaced by a renamed new file");
        std::filesystem::remove(photos / "copy.tvx");
        writeTextFile(database(), stored);
        if (inPlace)
            std::filesystem::create_hard_link(database(), photos / "copy.tvx");
        std::set<std::string> entries = entriesIn(photos.path());
        RunningProgram program({photos.path()});
        std::string window = program.waitForWindow(mainWindowTitle);
        ASSERT_FALSE(window.empty()) << program.err();
        program.limitFileSize(stored.size() + 10);
        rateA(program, window);
        program.key(window, "ctrl+s");
        std::string alert;
        eventually([&] { return !(alert = program.waitForUntitledWindow(0)).empty() || !program.running(); });
        EXPECT_FALSE(alert.empty()) << (program.running() ? "no alert" : "ended with " + std::to_string(program.waitForExit()));
        EXPECT_EQ(stored, fileContent(database()));
        EXPECT_EQ(entries, entriesIn(photos.path()));
        if (alert.empty())
            continue;
        program.key(alert, "Return");
        ASSERT_TRUE(eventually([&] { return program.waitForUntitledWindow(0).empty(); }));

        program.limitFileSize(RLIM_INFINITY);
        program.key(window, "Escape");
        ASSERT_EQ(0, program.waitForExit()) << program.err();
        EXPECT_EQ(header + ratedA + noted, fileContent(database()));
        if (inPlace) {
            EXPECT_EQ(fileContent(database()), fileContent(photos / "copy.tvx"));
        }
        EXPECT_EQ(entries, entriesIn(photos.path()));
    }
}
