/*
 * Drives the main window's file list through clicks and direct calls, checking row geometry, the
 * rules for the current row and the selection, each row's open button, and the thumbnails the list
 * decodes. F13FileListTest opens a folder of five empty JPEG names and one subfolder, so the rows
 * are the parent entry, then the files, then the folder. F13FileListThumbnailTest builds the
 * metadata database text in database and writes it only when open() runs, so a test must add all
 * its photos before the folder is read. Positions are row indexes, and selections are compared in
 * the order getSelection returns them.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include "ChildProcess.h"
#include "DesktopOpenerStub.h"
#include "ExifBuilder.h"
#include "F13FileList.h"
#include "Fltk13GUI.h"
#include "GuiTest.h"
#include "JpegFiles.h"
#include "MDApplication.h"
#include "NamedPipes.h"
#include "WarningCapture.h"

namespace {

// Rows: "..", a.jpg, b.jpg, c.jpg, d.jpg, e.jpg, sub
class F13FileListTest : public MainWindowTest {
protected:
    // Empty files are enough here because these tests check only names, dates and selection, never
    // image contents.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
            writeTextFile(photos / name, "");
        makeFolder(photos / "sub");
        openFolder(photos.path());
    }

    F13FileList &list() { return *window().getFileList(); }
    FileGroup *row(int position) { return list().rowAt(position); }

    // Clicks the name box rather than the button, because the button opens the file; state carries
    // modifier keys such as FL_SHIFT or FL_CTRL.
    void clickRow(int position, int state = 0) { clickOn(&window(), row(position)->nameBox, state); }

    // Keeps the order getSelection gives, which the ctrl test relies on when it expects {1, 4, 2}.
    std::vector<int> selectedPositions()
    {
        std::vector<int> positions;
        for (FileGroup *selected : list().getSelection())
            positions.push_back(selected->index);
        return positions;
    }
};

}

TEST_F(F13FileListTest, rowsFollowTheFolderAtAPitchOf51)
{
    ASSERT_EQ(7, list().rowCount());
    for (int position = 0; position < 7; ++position) {
        FileGroup *r = row(position);
        EXPECT_EQ(position, r->index);
        // Rows are 50 high at a pitch of 51 below a one-pixel top edge, so row 3 starts at
        // list().y() + 154.
        EXPECT_EQ(list().y() + 1 + 51 * position, r->y());
        EXPECT_EQ(list().x(), r->x());
        // Each row is 18 pixels narrower than the list.
        EXPECT_EQ(list().w() - 18, r->w());
        EXPECT_EQ(50, r->h());
    }
    FileGroup *a = row(1);
    EXPECT_EQ("a.jpg", a->getName());
    // The name box starts 56 pixels in and ends 100 pixels before the row's right edge, and the
    // info box starts 94 pixels before that edge.
    EXPECT_EQ(a->x() + 56, a->nameBox->x());
    EXPECT_EQ(a->w() - 156, a->nameBox->w());
    EXPECT_EQ(a->x() + a->w() - 94, a->infoBox->x());
    EXPECT_EQ(0x77777700u, a->infoBox->labelcolor());
    EXPECT_STREQ(application().getFolder()->findFile("a.jpg")->getDateText().c_str(), a->infoBox->label());
    // Only the parent entry and the folder row carry a symbol label on their button; a file row's
    // button has none.
    EXPECT_STREQ("@8->", row(0)->button->label());
    EXPECT_STREQ("@->", row(6)->button->label());
    EXPECT_EQ(nullptr, a->button->label());
}

TEST_F(F13FileListTest, aNewListHasItsFirstRowCurrentAndNothingSelected)
{
    // neighbour(0) is the current row itself.
    EXPECT_EQ(row(0), list().neighbour(0));
    EXPECT_TRUE(list().getSelection().empty());
    // The current row is not drawn raised until it is selected.
    EXPECT_EQ(FL_NO_BOX, row(0)->box());
}

TEST_F(F13FileListTest, aPlainClickSelectsTheRowAlone)
{
    // A plain click drops the earlier selection and makes the clicked row current.
    clickRow(2);
    clickRow(3);
    EXPECT_EQ(row(3), list().neighbour(0));
    EXPECT_EQ((std::vector<int>{3}), selectedPositions());
    // The selected row is raised in the selection colour, while a row that lost its selection is
    // drawn flat in the background colour rather than going back to no box.
    EXPECT_EQ(FL_UP_BOX, row(3)->box());
    EXPECT_EQ(0xddeeff00u, row(3)->color());
    EXPECT_EQ(FL_FLAT_BOX, row(2)->box());
    EXPECT_EQ(FL_BACKGROUND_COLOR, row(2)->color());
    // Clicking the selected row again keeps it selected rather than toggling it off.
    clickRow(3);
    EXPECT_EQ((std::vector<int>{3}), selectedPositions());
}

TEST_F(F13FileListTest, shiftSelectsTheRangeTopToBottomInBothDirections)
{
    // Shift selects from the current row to the clicked one: rows 0 to 3 first, then only row 3
    // because it became current, then rows 1 to 3 listed top down even though that click went
    // upward, with row 1 made current.
    clickRow(3, FL_SHIFT);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), selectedPositions());
    clickRow(3, FL_SHIFT);
    EXPECT_EQ((std::vector<int>{3}), selectedPositions());
    clickRow(1, FL_SHIFT);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), selectedPositions());
    EXPECT_EQ(row(1), list().neighbour(0));
}

TEST_F(F13FileListTest, ctrlTogglesOneRowAndWinsOverShift)
{
    clickRow(1);
    // Ctrl adds or removes a single row and makes it current; with shift also held, row 2 is only
    // added and no range is taken, and the selection keeps click order.
    clickRow(4, FL_CTRL);
    clickRow(2, FL_CTRL | FL_SHIFT);
    EXPECT_EQ((std::vector<int>{1, 4, 2}), selectedPositions());
    clickRow(4, FL_CTRL);
    EXPECT_EQ((std::vector<int>{1, 2}), selectedPositions());
    // Removing row 4 draws it flat, yet it stays the current row.
    EXPECT_EQ(FL_FLAT_BOX, row(4)->box());
    EXPECT_EQ(row(4), list().neighbour(0));
}

TEST_F(F13FileListTest, neighboursEndAtBothEndsOfTheList)
{
    // Offsets count from the current row and give null when they land outside 0 to 6: from row 0
    // one step back is null, and from row 6 one step on is null while four steps back is row 2.
    EXPECT_EQ(nullptr, list().neighbour(-1));
    EXPECT_EQ(row(1), list().neighbour(1));
    list().select(row(6));
    EXPECT_EQ(nullptr, list().neighbour(1));
    EXPECT_EQ(row(2), list().neighbour(-4));
    // At the last row selectNext keeps row 6 current and selected on its own.
    list().selectNext();
    EXPECT_EQ(row(6), list().neighbour(0));
    EXPECT_EQ((std::vector<int>{6}), selectedPositions());
}

TEST_F(F13FileListTest, clearSelectionLeavesTheLooksAlone)
{
    clickRow(2);
    // clearSelection empties the selection but does not restyle row 2, which stays raised.
    list().clearSelection();
    EXPECT_TRUE(list().getSelection().empty());
    EXPECT_EQ(FL_UP_BOX, row(2)->box());
}

TEST(F13FileList, aListWithoutFolderHasNoRowAndNoCurrentRow)
{
    // Without a folder the list must build no rows, return null for any neighbour and accept
    // select(nullptr).
    F13FileList list(0, 0, 200, 300, nullptr);
    EXPECT_EQ(0, list.rowCount());
    EXPECT_EQ(nullptr, list.neighbour(0));
    EXPECT_EQ(nullptr, list.neighbour(1));
    list.select(nullptr);
    EXPECT_TRUE(list.getSelection().empty());
}

// A name that a shell would run: the file is handed to xdg-open as one
// argument, and the click leaves the current row and the selection alone.
TEST_F(F13FileListTest, theButtonOfAFileRowOpensExactlyThatFile)
{
    // These names hold a shell substitution and a command separator; if either reached a shell, a
    // file named ran would appear in the photos folder or in the stub's folder.
    const std::string name = "$(touch ran).jpg";
    writeTextFile(photos / name, "");
    writeTextFile(photos / "a;b.jpg", "");
    // The folder is opened again so the list gains rows for the two new files.
    openFolder(photos.path());
    DesktopOpenerStub opener(true);
    for (int position = 0; position < list().rowCount(); ++position) {
        if (row(position)->getName() != name && row(position)->getName() != "a;b.jpg")
            continue;
        // Counts the calls recorded so far, so the wait below is for this click's call only.
        size_t opened = opener.calls().size();
        clickOn(&window(), row(position)->button);
        // One opener at a time, so that their lines come in click order.
        EXPECT_TRUE(opener.waitForMoreThan(opened));
    }
    // The expected lines put 1: before each full path, in the order the rows were clicked.
    EXPECT_EQ("1:" + photos / name + "\n1:" + photos / "a;b.jpg" + "\n", opener.calls());
    EXPECT_FALSE(fileExists(opener.folder() / "ran"));
    EXPECT_FALSE(fileExists(photos / "ran"));
    // Opening a file leaves row 0 current and nothing selected.
    EXPECT_EQ(row(0), list().neighbour(0));
    EXPECT_TRUE(list().getSelection().empty());
}

namespace {

// Files whose stored thumbnail place points at a JPEG made by the test.
class F13FileListThumbnailTest : public MainWindowTest {
protected:
    // A file of some leading bytes with the JPEG after them; the database
    // gets the thumbnail's place.
    void addPhoto(const std::string &name, const Bytes &thumbnail, const std::string &position,
                  const std::string &size)
    {
        Bytes content = thumbnail;
        // 300 bytes of 0x55 go in front, so a stored position of 300 points exactly at the JPEG.
        content.insert(content.begin(), 300, 0x55);
        writeBinaryFile(photos / name, content);
        // Each file becomes one section of the database text, written out by open().
        database += "[" + name + "]\nthumbnailPosition=" + position + "\nthumbnailSize=" + size + "\n";
    }

    void addPhoto(const std::string &name, const Bytes &thumbnail)
    {
        addPhoto(name, thumbnail, "300", std::to_string(thumbnail.size()));
    }

    FileGroup *rowOf(const std::string &name)
    {
        // Returns null when no row has that name.
        F13FileList *list = window().getFileList();
        for (int position = 0; position < list->rowCount(); ++position)
            if (list->rowAt(position)->getName() == name)
                return list->rowAt(position);
        return nullptr;
    }

    void open()
    {
        // The database goes to disk before the folder is opened, because the thumbnail places are
        // read from it when the folder opens.
        writeTextFile(photos / ".metadata.tvx", database);
        openFolder(photos.path());
    }

    std::string database;
};

}

TEST_F(F13FileListThumbnailTest, thumbnailsAreScaledToTheRowHeight)
{
    const struct {
        int w, h, scaledW, scaledH;
    } cases[] = {{80, 60, 50, 37}, {60, 80, 37, 50}, {64, 64, 50, 50}, {40, 30, 50, 37}, {160, 120, 50, 37}};
    for (const auto &c : cases)
        addPhoto(std::to_string(c.w) + "x" + std::to_string(c.h) + ".jpg", encodeJpeg(c.w, c.h));
    open();
    for (const auto &c : cases) {
        FileGroup *row = rowOf(std::to_string(c.w) + "x" + std::to_string(c.h) + ".jpg");
        ASSERT_NE(nullptr, row->button->image()) << c.w << "x" << c.h;
        EXPECT_EQ(c.scaledW, row->button->image()->w()) << c.w << "x" << c.h;
        EXPECT_EQ(c.scaledH, row->button->image()->h()) << c.w << "x" << c.h;
    }
}

TEST_F(F13FileListThumbnailTest, onlyAPlaceInsideTheFileGivesAThumbnail)
{
    Bytes thumbnail = encodeJpeg(80, 60);
    std::string size = std::to_string(thumbnail.size());
    Bytes padded = thumbnail;
    // Padded to 99999 bytes, the largest size accepted; 100000 is refused, as are a size of zero,
    // a size that is not a number, a position past the end or below zero, and a range one byte
    // longer than the file.
    padded.resize(99999, 0);
    addPhoto("largest.jpg", padded, "300", "99999");
    addPhoto("zero.jpg", thumbnail, "300", "0");
    addPhoto("too-large.jpg", thumbnail, "300", "100000");
    addPhoto("words.jpg", thumbnail, "300", "abc");
    addPhoto("past-the-end.jpg", thumbnail, "100000", size);
    addPhoto("negative.jpg", thumbnail, "-5", size);
    addPhoto("short.jpg", thumbnail, "300", std::to_string(thumbnail.size() + 1));
    // A section for a file that is absent from the folder must not disturb the rows that exist.
    database += "[missing.jpg]\nthumbnailPosition=300\nthumbnailSize=" + size + "\n";
    open();
    EXPECT_NE(nullptr, rowOf("largest.jpg")->button->image());
    for (const char *name : {"zero.jpg", "too-large.jpg", "words.jpg", "past-the-end.jpg", "negative.jpg", "short.jpg"})
        EXPECT_EQ(nullptr, rowOf(name)->button->image()) << name;
}

// The place that the EXIF pass found: a three-letter maker's name held in
// its value field and a padding entry of 2060 bytes come before IFD1.
TEST_F(F13FileListThumbnailTest, theThumbnailOfIfd1BehindAPaddingEntryIsShown)
{
    ExifIfd ifd0;
    // IFD0 holds the maker text and the 2060-byte padding entry and links to an IFD1 carrying the
    // thumbnail, so the place must be found by reading the EXIF, since no database entry is
    // written for this file.
    ifd0.text(0x10F, "DJI").data(0xEA1C, exifUndefined, 2060, Bytes(2060, 0)).next(ExifIfd().thumbnail(encodeJpeg(80, 60)));
    writeBinaryFile(photos / "edited.jpg", exifJpeg(tiffBlock(ifd0)));
    open();
    Fl_Image *image = rowOf("edited.jpg")->button->image();
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(50, image->w());
    EXPECT_EQ(37, image->h());
}

TEST_F(F13FileListThumbnailTest, aNamedPipeWithAStoredPlaceGetsNoThumbnailAndTheListIsBuiltWithoutWaiting)
{
    addPhoto("photo.jpg", encodeJpeg(80, 60));
    const std::string pipe = photos / "pipe.dat";
    makeNamedPipe(pipe);
    database += "[pipe.dat]\nthumbnailPosition=0\nthumbnailSize=100\n";
    // Opening a FIFO for reading blocks until a writer appears, so open() must finish without
    // touching the pipe's contents while the real photo still gets its thumbnail.
    EXPECT_TRUE(endsWithoutWaitingForPipes({pipe}, [&] { open(); }));
    EXPECT_NE(nullptr, rowOf("photo.jpg")->button->image());
    EXPECT_EQ(nullptr, rowOf("pipe.dat")->button->image());
}

TEST_F(F13FileListThumbnailTest, folderRowsNeverShowAThumbnail)
{
    // A folder named like a photo, even with a database entry, keeps its arrow label and gets no
    // image.
    makeFolder(photos / "sub.jpg");
    database = "[sub.jpg]\nthumbnailPosition=0\nthumbnailSize=100\n";
    open();
    EXPECT_EQ(nullptr, rowOf("sub.jpg")->button->image());
    EXPECT_STREQ("@->", rowOf("sub.jpg")->button->label());
}

TEST_F(F13FileListThumbnailTest, aThumbnailAnnouncingAHugePictureIsNeverDecoded)
{
    // Both crafted thumbnails announce a picture too large to decode and are refused without a
    // warning, while an 8x8 picture that announces 4096x4096 is still shown.
    addPhoto("baseline.jpg", craftedHugeBaseline());
    addPhoto("progressive.jpg", craftedHugeProgressive());
    addPhoto("largest.jpg", withAnnouncedSize(encodeJpeg(8, 8), 4096, 4096));
    WarningCapture capture;
    open();
    EXPECT_EQ(nullptr, rowOf("baseline.jpg")->button->image());
    EXPECT_EQ(nullptr, rowOf("progressive.jpg")->button->image());
    EXPECT_NE(nullptr, rowOf("largest.jpg")->button->image());
    EXPECT_TRUE(capture.warnings().empty());

    // Building the rows anew costs the header reads and one small decode.
    long growth = peakMemoryGrowthInChild([&] { F13FileList rows(0, 0, 250, 700, application().getFolder()); });
    ASSERT_GE(growth, 0);
    EXPECT_LT(growth, 100 * 1024);
}

TEST_F(F13FileListThumbnailTest, aCorruptThumbnailWarnsOnce)
{
    // A frame marker inside the first scan makes the data corrupt; the row gets no image and
    // exactly one warning with this text.
    addPhoto("broken.jpg", withFrameMarkerInFirstScan(encodeJpeg(64, 48, nullptr, 90, true)));
    WarningCapture capture;
    open();
    EXPECT_EQ(nullptr, rowOf("broken.jpg")->button->image());
    EXPECT_EQ(std::vector<std::string>{"JPEG data is too large or contains errors!"}, capture.warnings());
}
