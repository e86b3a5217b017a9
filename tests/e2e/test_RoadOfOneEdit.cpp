#include <gtest/gtest.h>

#include "JpegFiles.h"
#include "MainWindowPlaces.h"
#include "ProgramRun.h"
#include "TestFiles.h"

// Rows: "..", a.jpg, b.jpg, c.jpg. The user rates a.jpg and b.jpg with the
// keys, picks b.jpg beside c.jpg, types a new property for both and leaves
// the row; closing writes nothing again and asks nothing.
TEST(RoadOfOneEdit, ratingsAndAPropertyForTwoFilesReachTheDatabase)
{
    TempFolder photos;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        writeBinaryFile(photos / name, encodeJpeg(64, 48));
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(mainWindowTitle);
    ASSERT_FALSE(window.empty()) << program.err();

    program.click(window, nameX, fileRowY(1));
    program.key(window, "3");
    program.key(window, "5");
    program.click(window, nameX, fileRowY(2), "ctrl");
    // b.jpg is shown: its fixed rows, rating and rating~SRC, the empty row.
    int emptyRow = static_cast<int>(fixedRowKeys().size()) + 2;
    program.click(window, keyX, propertyRowY(emptyRow));
    program.type(window, "place");
    program.click(window, valueX, propertyRowY(emptyRow));
    program.type(window, "Lisbon");
    program.click(window, pathInputX, pathInputY);
    program.key(window, "Escape");
    ASSERT_EQ(0, program.waitForExit()) << program.err();

    EXPECT_EQ("# meta data for files in this folder (file written by Tolvex)\n\n"
              "[a.jpg]\nrating=3\nrating~SRC=manual\n\n"
              "[b.jpg]\nrating=5\nrating~SRC=manual\nplace=Lisbon\nplace~SRC=manual\n\n"
              "[c.jpg]\nplace=Lisbon\nplace~SRC=manual\n\n",
              fileContent(photos / ".metadata.tvx"));
    // The selection in the order it was picked, once, when the row was left.
    EXPECT_NE(std::string::npos, program.out().find("c.jpg\nb.jpg\n")) << program.out();
    EXPECT_EQ(std::string::npos, program.out().find("c.jpg\nb.jpg\nc.jpg\nb.jpg\n")) << program.out();
}

// A press on the dimmed key of another fixed row between typing and leaving
// the row neither loses the value typed nor writes the pressed row.
TEST(RoadOfOneEdit, aPressOnADimmedKeyKeepsTheValueTyped)
{
    TempFolder photos;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        writeBinaryFile(photos / name, encodeJpeg(64, 48));
    std::vector<std::string> fixedKeys = fixedRowKeys();
    ASSERT_GE(fixedKeys.size(), 2u);
    RunningProgram program({photos.path()});
    std::string window = program.waitForWindow(mainWindowTitle);
    ASSERT_FALSE(window.empty()) << program.err();
    program.focus(window);

    program.click(window, nameX, fileRowY(2));
    program.click(window, nameX, fileRowY(3), "ctrl");
    program.click(window, valueX, propertyRowY(0));
    program.type(window, "typed");
    program.click(window, keyX, propertyRowY(1));
    program.click(window, pathInputX, pathInputY);
    program.key(window, "Escape");
    ASSERT_EQ(0, program.waitForExit()) << program.err();

    std::string typed = fixedKeys[0] + "=typed\n" + fixedKeys[0] + "~SRC=manual\n\n";
    EXPECT_EQ("# meta data for files in this folder (file written by Tolvex)\n\n"
              "[b.jpg]\n" + typed + "[c.jpg]\n" + typed,
              fileContent(photos / ".metadata.tvx"));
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
    std::string window = program.waitForWindow(mainWindowTitle);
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
