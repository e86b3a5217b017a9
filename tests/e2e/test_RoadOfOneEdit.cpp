#include <gtest/gtest.h>

#include <memory>

#include "JpegFiles.h"
#include "MDConfig.h"
#include "ProgramRun.h"
#include "TestFiles.h"

namespace {

const char *const title = "Kestrin's Metadata Editor";

// Places in the main window's first layout: file rows start below the path
// bar at a pitch of 51, property rows at the top of the middle column at a
// pitch of 26.
const int nameX = 100;
int fileRowY(int position)
{
    return 80 + 51 * position;
}
const int keyX = 298, valueX = 400;
int propertyRowY(int index)
{
    return 40 + 26 * index;
}
const int pathInputX = 100, pathInputY = 39;

// The fixed rows that the program's own configuration puts above a file's
// properties.
int fixedRows()
{
    MDConfig config(std::string(TOLVEX_SOURCE_DIR) + "/bin/tolvex.ini");
    config.load();
    int rows = 0;
    for (const std::unique_ptr<DefaultKey> &key : config.getDefaultKeys())
        rows += key->order == 0 ? 1 : 0;
    return rows;
}

}

// Rows: "..", a.jpg, b.jpg, c.jpg. The user rates a.jpg and b.jpg with the
// keys, picks b.jpg beside c.jpg, types a new property for both and leaves
// the row; closing asks whether to overwrite the values just written.
TEST(RoadOfOneEdit, ratingsAndAPropertyForTwoFilesReachTheDatabase)
{
    TempFolder photos;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        writeBinaryFile(photos / name, encodeJpeg(64, 48));
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(title);
    ASSERT_FALSE(window.empty()) << program.err();

    program.click(window, nameX, fileRowY(1));
    program.key(window, "3");
    program.key(window, "5");
    program.click(window, nameX, fileRowY(2), "ctrl");
    // b.jpg is shown: its fixed rows, rating and rating~SRC, the empty row.
    int emptyRow = fixedRows() + 2;
    program.click(window, keyX, propertyRowY(emptyRow));
    program.type(window, "place");
    program.click(window, valueX, propertyRowY(emptyRow));
    program.type(window, "Lisbon");
    program.click(window, pathInputX, pathInputY);
    program.key(window, "Escape");
    std::string question = program.waitForUntitledWindow();
    ASSERT_FALSE(question.empty());
    program.key(question, "Return");  // "No to all"
    ASSERT_EQ(0, program.waitForExit()) << program.err();

    EXPECT_EQ("# meta data for files in this folder (file written by Tolvex)\n\n"
              "[a.jpg]\nrating=3\nrating~SRC=manual\n\n"
              "[b.jpg]\nrating=5\nrating~SRC=manual\nplace=Lisbon\nplace~SRC=manual\n\n"
              "[c.jpg]\nplace=Lisbon\nplace~SRC=manual\n\n",
              fileContent(photos / ".metadata.tvx"));
    // The selection in the order it was picked, once when the row was left
    // and once more on closing.
    EXPECT_NE(std::string::npos, program.out().find("c.jpg\nb.jpg\nc.jpg\nb.jpg\n")) << program.out();
}

// Rows: "..", .metadata.tvx, a.jpg, b.jpg, c.jpg. The click on c.jpg that
// applies the artist typed for a.jpg and b.jpg raises the question; after it
// the click completes, so that "4" rates c.jpg.
TEST(RoadOfOneEdit, theRowClickThatRaisesTheQuestionCompletesAfterIt)
{
    TempFolder photos;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        writeBinaryFile(photos / name, encodeJpeg(64, 48));
    const std::string header = "# meta data for files in this folder (file written by Tolvex)\n\n";
    writeTextFile(photos / ".metadata.tvx", header + "[a.jpg]\nartist=Ann\n\n[b.jpg]\nartist=Bo\n\n");
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(title);
    ASSERT_FALSE(window.empty()) << program.err();

    program.click(window, nameX, fileRowY(2));
    program.click(window, nameX, fileRowY(3), "ctrl");
    program.click(window, valueX, propertyRowY(0));
    program.type(window, "Cy");
    program.click(window, nameX, fileRowY(4));
    std::string question = program.waitForUntitledWindow();
    ASSERT_FALSE(question.empty());
    program.key(question, "Return");  // "No to all"
    program.key(window, "4");
    program.key(window, "Escape");
    ASSERT_EQ(0, program.waitForExit()) << program.err();

    EXPECT_EQ(header + "[a.jpg]\nartist=Ann\n\n[b.jpg]\nartist=Bo\n\n[c.jpg]\nrating=4\nrating~SRC=manual\n\n",
              fileContent(photos / ".metadata.tvx"));
}
