/*
 * Runs the program on a temporary photo folder and drives its main window with keys and clicks,
 * checking how it exits, what it writes to the folder's database and how it handles saves that
 * fail. MainWindowProgram gives one JPEG with EXIF fields and one without. FailedSaveOnOpenProgram
 * puts a non-empty directory where the album's database would be written, and the parameterised
 * suite repeats the failed-save check once for each entry of roads, the ways of opening another
 * folder. backOutOfQuestionWithKeys raises the question twice and answers it with Escape and then
 * Return.
 */
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "ExifBuilder.h"
#include "JpegFiles.h"
#include "MainWindowPlaces.h"
#include "NamedPipes.h"
#include "ProgramRun.h"
#include "TestFiles.h"

namespace {


class MainWindowProgram : public testing::Test {
protected:
    void SetUp() override
    {
        ExifIfd ifd0;
        // These three tags are what the escape test later expects as deviceManufacturer,
        // deviceModel and storageOrientation=6, each with source EXIF.
        ifd0.text(0x10F, "Kestrin").text(0x110, "Kestrin K-1").number(0x112, exifShort, 6);
        writeBinaryFile(photos / "a.jpg", exifJpeg(tiffBlock(ifd0)));
        // Without EXIF, b.jpg gets no section in the saved database, so only a.jpg appears in the
        // expected file.
        writeBinaryFile(photos / "b.jpg", encodeJpeg(48, 64));
    }

    TempFolder photos;
};

// Return and Escape on the question keep the program running.
void backOutOfQuestionWithKeys(RunningProgram &program, const std::function<void()> &ask)
{
    for (const char *answer : {"Escape", "Return"}) {
        // The question is raised afresh for each key, because the previous answer must have closed
        // it.
        ask();
        std::string question = program.waitForUntitledWindow();
        ASSERT_FALSE(question.empty()) << answer;
        program.key(question, answer);
        // A one-second wait must end without an exit, so the answer left the program running.
        EXPECT_EQ(-1, program.waitForExit(1)) << answer;
        EXPECT_TRUE(program.waitForUntitledWindow(0).empty()) << answer;
    }
}

}

TEST_F(MainWindowProgram, escapeSavesTheFolderAndExits)
{
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(mainWindowTitle);
    ASSERT_FALSE(window.empty()) << program.err();
    program.key(window, "Escape");
    EXPECT_EQ(0, program.waitForExit());
    EXPECT_EQ("# meta data for files in this folder (file written by Tolvex)\n\n"
              "[a.jpg]\n"
              "deviceManufacturer=Kestrin\ndeviceManufacturer~SRC=EXIF\n"
              "deviceModel=Kestrin K-1\ndeviceModel~SRC=EXIF\n"
              "storageOrientation=6\nstorageOrientation~SRC=EXIF\n\n",
              fileContent(photos / ".metadata.tvx"));
    // Standard output must list a.jpg and then b.jpg, in that order.
    EXPECT_NE(std::string::npos, program.out().find("a.jpg\nb.jpg\n"));
}

TEST_F(MainWindowProgram, ctrlQAndOkExitWithoutWriting)
{
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(mainWindowTitle);
    ASSERT_FALSE(window.empty());
    program.key(window, "ctrl+q");
    std::string dialog = program.waitForWindow("Exit without saving[?]");
    ASSERT_FALSE(dialog.empty());
    // Confirming the dialog exits with status 0 and no database file is created.
    program.click(dialog, 260, 82);
    EXPECT_EQ(0, program.waitForExit());
    EXPECT_FALSE(fileExists(photos / ".metadata.tvx"));
}

// Rows: "..", .metadata.tvx, a.jpg, b.jpg, pipe.jpg. Neither pipe is waited
// for: the folder opens without its database and pipe.jpg is shown as a
// file that does not open.
TEST_F(MainWindowProgram, namedPipesInTheFolderAreFilesThatDoNotOpen)
{
    // A blocking open of a FIFO waits for a writer that never comes, so the window appearing at
    // all shows that neither pipe was opened that way.
    makeNamedPipe(photos / ".metadata.tvx");
    makeNamedPipe(photos / "pipe.jpg");
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(mainWindowTitle);
    ASSERT_FALSE(window.empty()) << program.err();
    EXPECT_NE(std::string::npos, program.err().find("Error loading database file " + photos / ".metadata.tvx\n"));
    // Row 4 is pipe.jpg; selecting it makes the program try to load it.
    program.click(window, nameX, fileRowY(4));
    program.key(window, "ctrl+q");
    std::string dialog = program.waitForWindow("Exit without saving[?]");
    ASSERT_FALSE(dialog.empty()) << program.out();
    program.click(dialog, 260, 82);
    EXPECT_EQ(0, program.waitForExit());
    // The pipe is reported with a size of 0 by 0.
    EXPECT_NE(std::string::npos, program.out().find(" loading " + photos / "pipe.jpg" + "  w x h 0 0\n"))
        << program.out();
}

TEST_F(MainWindowProgram, aSaveThatFailsOnExitAsksFirstAndOnlyAClickExits)
{
    // A non-empty directory at the database path makes every save there fail.
    makeFolder(photos / ".metadata.tvx/in the way");
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(mainWindowTitle);
    ASSERT_FALSE(window.empty()) << (program.running() ? "still running\n" : "ended\n") << program.err();
    // Escape tries to save on exit, the save fails, and the question appears instead of an exit.
    backOutOfQuestionWithKeys(program, [&] { program.key(window, "Escape"); });
    EXPECT_NE(std::string::npos, program.err().find("Error saving database file " + photos / ".metadata.tvx"));
    program.key(window, "Escape");
    std::string question = program.waitForUntitledWindow();
    ASSERT_FALSE(question.empty());
    // Only answer 1 leaves, with exit status 0.
    program.clickAnswer(question, 1);
    EXPECT_EQ(0, program.waitForExit());
}

namespace {

// An album whose database cannot be written, beside another folder.
class FailedSaveOnOpenProgram : public testing::Test {
protected:
    void SetUp() override
    {
        makeFolder(photos / "album/sub");
        makeFolder(photos / "other");
        for (const char *name : {"album/a.jpg", "album/b.jpg", "other/c.jpg"})
            writeBinaryFile(photos / name, encodeJpeg(48, 64));
        blockDatabase();
    }

    void blockDatabase()
    {
        // Removing first lets the block be restored after the test has saved a real database file
        // at this path.
        std::filesystem::remove_all(album() + "/.metadata.tvx");
        makeFolder(album() + "/.metadata.tvx/in the way");
    }

    std::string album() { return photos / "album"; }

    TempFolder photos;
};

// The album lists "..", ".metadata.tvx", "a.jpg", "b.jpg", "sub".

void typeIntoPathBar(RunningProgram &program, const std::string &window, const std::string &path)
{
    program.click(window, pathInputX, pathInputY);
    // Selecting all and deleting first makes the typed path replace the previous one instead of
    // being appended to it.
    program.key(window, "ctrl+a BackSpace");
    program.type(window, path);
}

// Presses a button of the folder chooser, "Open" or "Cancel" at the bottom
// right, once the chooser is mapped; returns once it has returned to the
// main window.
void pressInChooser(RunningProgram &program, const std::string &window, int fromRight)
{
    std::string chooser = program.waitForWindow("Open");
    ASSERT_FALSE(chooser.empty());
    int width = 0, height = 0;
    program.windowSize(chooser, width, height);
    // The button is found from the bottom-right corner, so the offsets hold whatever size the
    // chooser has.
    program.click(chooser, width - fromRight, height - 30);
    ASSERT_TRUE(program.waitUntilChooserReturns(chooser, window));
}
// Distances from the chooser's right edge to its Open and Cancel buttons.
const int chooserOpen = 58, chooserCancel = 154;

// A road to the folder "other" or "album" beside it, or to "album/sub" or
// the folder above (opened empty).
struct OpenRoad {
    const char *name;
    void (*take)(RunningProgram &, const std::string &window, const std::string &root);
    // Relative to the root folder; an empty string stands for the root itself, the parent of the
    // album.
    const char *opened;
};

// Lets gtest print a road by its name in test output.
void PrintTo(const OpenRoad &road, std::ostream *out)
{
    *out << road.name;
}

using Window = const std::string &;

const OpenRoad roads[] = {
    {"pathBarToAnotherFolder",
     [](RunningProgram &p, Window w, Window root) {
         typeIntoPathBar(p, w, root + "/other");
         p.key(w, "Return");
     },
     "other"},
    {"pathBarToTheSameFolder",
     [](RunningProgram &p, Window w, Window root) {
         typeIntoPathBar(p, w, root + "/album");
         p.key(w, "Return");
     },
     "album"},
    {"folderRow", [](RunningProgram &p, Window w, Window) { p.click(w, rowButtonX, fileRowY(4)); }, "album/sub"},
    {"parentFolderRow", [](RunningProgram &p, Window w, Window) { p.click(w, rowButtonX, fileRowY(0)); }, ""},
    {"folderChooserOfThePathButton",
     [](RunningProgram &p, Window w, Window root) {
         typeIntoPathBar(p, w, root + "/other");
         p.click(w, pathButtonX, pathButtonY);
         pressInChooser(p, w, chooserOpen);
     },
     "other"},
    // The Path button leaves the chooser at the folder for "&Open".
    {"openMenuItem",
     [](RunningProgram &p, Window w, Window root) {
         typeIntoPathBar(p, w, root + "/other");
         p.click(w, pathButtonX, pathButtonY);
         // Cancelling still leaves the chooser at other, so the ctrl+o chooser opens there.
         pressInChooser(p, w, chooserCancel);
         p.key(w, "ctrl+o");
         pressInChooser(p, w, chooserOpen);
     },
     "other"},
};

class FailedSaveOnEveryOpenRoad : public FailedSaveOnOpenProgram, public testing::WithParamInterface<OpenRoad> {};

}

TEST_P(FailedSaveOnEveryOpenRoad, asksAndKeepsTheEditsUnlessTheUserClicksOpen)
{
    const OpenRoad &road = GetParam();
    const std::string header = "# meta data for files in this folder (file written by Tolvex)\n\n";
    RunningProgram program({album()});
    std::string window = program.waitForWindow(mainWindowTitle);
    ASSERT_FALSE(window.empty());
    program.click(window, nameX, fileRowY(2));
    // Rating a.jpg (row 2) makes an edit, so leaving the album must try to save it first.
    program.key(window, "3");
    auto take = [&] { road.take(program, window, photos.path()); };
    // Escape and Return on the question must both keep the album open with its edit.
    backOutOfQuestionWithKeys(program, take);

    // Still the album, with its edit: once the database can be written, it is saved.
    std::string database = album() + "/.metadata.tvx";
    // Once the block is removed, ctrl+s must turn the kept rating into a regular database file.
    std::filesystem::remove_all(database);
    program.key(window, "ctrl+s");
    EXPECT_TRUE(eventually([&] { return fileExists(database) && !std::filesystem::is_directory(database); }));
    EXPECT_EQ(header + "[a.jpg]\nrating=3\nrating~SRC=manual\n\n", fileContent(database));

    // The block is restored, so the same road raises the question again; answer 1 goes on without
    // saving.
    blockDatabase();
    take();
    std::string question = program.waitForUntitledWindow();
    ASSERT_FALSE(question.empty());
    program.clickAnswer(question, 1);
    std::string opened = road.opened[0] ? photos / road.opened : photos.path();
    program.key(window, "Escape");
    // Reopening the album leaves its database still blocked, so Escape's save fails again and
    // needs another answer 1.
    if (opened == album()) {
        question = program.waitForUntitledWindow();
        ASSERT_FALSE(question.empty());
        program.clickAnswer(question, 1);
    }
    EXPECT_EQ(0, program.waitForExit());
    if (opened != album()) {
        // Any other folder that was opened gets a database written on exit that begins with the
        // header.
        EXPECT_EQ(0u, fileContent(opened + "/.metadata.tvx").find(header));
    }
}

// Each instance is named after its road, taken from the name field.
INSTANTIATE_TEST_SUITE_P(Roads, FailedSaveOnEveryOpenRoad, testing::ValuesIn(roads),
                         [](const testing::TestParamInfo<OpenRoad> &info) { return std::string(info.param.name); });
