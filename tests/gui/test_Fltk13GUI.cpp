/*
 * Tests the main window against a folder of six empty .jpg files and a subfolder. They cover the
 * menu bar, the five-pane tile and how it scales when the window is resized or a border is
 * dragged, and that a shrunken preview draws nothing outside its pane. They also cover the menu
 * table, dialogs built on first use and shown again, the path input, folder navigation, moving the
 * current row by key and wheel, and failed saves. Pixels are read from the window's back buffer
 * rather than the screen. The exit tests run the close callback in a forked child and check its
 * exit code and standard error.
 */
#include <gtest/gtest.h>

#include <vector>

// Fl_X, the toolkit's record of a shown window, holds its back buffer.
#define FL_INTERNALS

#include <FL/Fl.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include "F13FileList.h"
#include "F13KeyValueList.h"
#include "Fltk13GUI.h"
#include "Fltk13Preview.h"
#include "Fltk13WorldMap.h"
#include "GuiTest.h"
#include "JpegFiles.h"
#include "MDApplication.h"

namespace {

// The listing opened from the photos folder runs "..", a.jpg to f.jpg, then "sub", so row 3 is
// c.jpg and row 7 is "sub".
class Fltk13GUITest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The files' content is never read for the listing; the preview test overwrites a.jpg with
        // a real JPEG when it needs an image.
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"})
            writeTextFile(photos / name, "");
        makeFolder(photos / "sub");
        writeTextFile(photos / "sub/inner.jpg", "");
    }

    // Assumes the menu bar is the window's first child; the layout test checks that it sits at 0,0
    // and is 1000x25.
    Fl_Menu_Bar *menuBar() { return static_cast<Fl_Menu_Bar *>(window().child(0)); }

    // The pixels of a part of the window as the X server holds them in the
    // window's back buffer, which the toolkit copies to the screen whole:
    // the windows of other tests on the same display can cover the window.
    std::vector<unsigned char> drawnPixels(int x, int y, int w, int h)
    {
        settle();
        // Three bytes per pixel, since fl_read_image is called without alpha: the 1000x25 menu bar
        // gives 75000 bytes.
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
        window().make_current();
        // make_current comes first so that drawing state is bound to this window. The reads
        // between begin and end then come from the pixmap in other_xid, not from the window on
        // screen.
        fl_begin_offscreen(Fl_X::i(&window())->other_xid);
        fl_read_image(pixels.data(), x, y, w, h);
        fl_end_offscreen();
        return pixels;
    }

    std::vector<unsigned char> menuBarAsDrawn()
    {
        Fl_Menu_Bar *bar = menuBar();
        // Tests compare the whole bar byte for byte, so a single pixel drawn into it by another
        // pane shows.
        return drawnPixels(bar->x(), bar->y(), bar->w(), bar->h());
    }

    bool previewShowsRedInTheMiddle()
    {
        Fltk13Preview *preview = window().getPreview();
        int x = preview->x() + preview->w() / 2, y = preview->y() + preview->h() / 2;
        std::vector<unsigned char> p = drawnPixels(x, y, 1, 1);
        // Thresholds rather than exact values, because the encoded pure red (255,0,0) comes back
        // from JPEG only close to it.
        return p[0] > 200 && p[1] < 60 && p[2] < 60;
    }

    // neighbour(0) is the list's current row, which the key and wheel tests follow.
    std::string currentName() { return window().getFileList()->neighbour(0)->getName(); }
};

// A plain rectangle with equality and stream output, so EXPECT_EQ can compare rectangles and print
// both in a failure.
struct Geometry {
    int x, y, w, h;
    bool operator==(const Geometry &other) const
    {
        return x == other.x && y == other.y && w == other.w && h == other.h;
    }
};

// Prints as "x,y wxh", for example "0,25 1000x775".
std::ostream &operator<<(std::ostream &out, const Geometry &g)
{
    return out << g.x << "," << g.y << " " << g.w << "x" << g.h;
}

Geometry geometryOf(const Fl_Widget *widget)
{
    return {widget->x(), widget->y(), widget->w(), widget->h()};
}

}

TEST_F(Fltk13GUITest, theWindowIsLaidOutAsATileOfFivePanes)
{
    Fltk13GUI &gui = window();
    EXPECT_STREQ("Kestrin's Metadata Editor", gui.label());
    EXPECT_EQ(theGUI, &gui);
    EXPECT_EQ((Geometry{0, 0, 1000, 800}), (Geometry{0, 0, gui.w(), gui.h()}));
    EXPECT_EQ((Geometry{0, 0, 1000, 25}), geometryOf(menuBar()));
    Fl_Tile *tile = gui.getTile();
    EXPECT_EQ((Geometry{0, 25, 1000, 775}), geometryOf(tile));
    ASSERT_EQ(5, tile->children());
    // Two 250-pixel columns, then a 500-pixel column split into three stacked panes: 387 + 310 +
    // 78 = 775, ending at 412, 722 and 800.
    const Geometry panes[] = {{0, 25, 250, 775}, {250, 25, 250, 775}, {500, 25, 500, 387},
                              {500, 412, 500, 310}, {500, 722, 500, 78}};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(panes[i], geometryOf(tile->child(i))) << "pane " << i;
    EXPECT_EQ(gui.getLeftGroup(), tile->child(0));
    EXPECT_EQ(gui.getKeyValueList(), tile->child(1));
    EXPECT_EQ(gui.getWorldMap(), tile->child(3));
    EXPECT_STREQ("world map", gui.getWorldMap()->label());
    EXPECT_STREQ("widgets", tile->child(4)->label());
    Fl_Group *pathBar = gui.getLeftGroup()->child(0)->as_group();
    // The path bar is inset 2 pixels inside the 250-pixel left pane, so it is 246 wide.
    EXPECT_EQ((Geometry{2, 27, 246, 29}), geometryOf(pathBar));
    // Input 209, a 2-pixel gap, then the 35-pixel button: 2 + 209 = 211, and the button runs from
    // 213 to 248.
    EXPECT_EQ((Geometry{2, 27, 209, 25}), geometryOf(gui.getPathInput()));
    EXPECT_EQ((Geometry{213, 27, 35, 25}), geometryOf(pathBar->child(1)));
    EXPECT_STREQ("Path", pathBar->child(1)->label());
    // No file list exists until a folder has been opened.
    EXPECT_EQ(nullptr, gui.getFileList());

    openFolder(photos.path());
    // The list fills the left pane below the path bar, from y 54 to 798, keeping the same 2-pixel
    // inset.
    EXPECT_EQ((Geometry{2, 54, 246, 744}), geometryOf(gui.getFileList()));
    // Being the left group's resizable, the list takes all of that group's growth.
    EXPECT_EQ(gui.getFileList(), gui.getLeftGroup()->resizable());
}

namespace {

// The panes' geometry and the tile's, at one size of the window.
struct TileLayout {
    Geometry tile;
    std::vector<Geometry> panes;
};

TileLayout layoutOf(Fl_Tile *tile)
{
    // Records the tile first, so shares can be computed against its own origin and size.
    TileLayout layout{geometryOf(tile), {}};
    for (int i = 0; i < tile->children(); ++i)
        layout.panes.push_back(geometryOf(tile->child(i)));
    return layout;
}

// Each pane's edges hold the same shares of the tile's width and height as
// in the earlier layout, within a pixel.
void expectSameShares(const TileLayout &earlier, const TileLayout &now)
{
    ASSERT_EQ(earlier.panes.size(), now.panes.size());
    // Maps a coordinate to the same share of the new span. For example, y 412 in a tile at y 25
    // with height 775 becomes 25 + 387 × 875 / 775 ≈ 461.9 once the tile is 875 high.
    auto scaled = [](int at, int from, int length, int newFrom, int newLength) {
        return newFrom + static_cast<double>(at - from) * newLength / length;
    };
    for (size_t i = 0; i < now.panes.size(); ++i) {
        const Geometry &before = earlier.panes[i], &after = now.panes[i];
        SCOPED_TRACE("pane " + std::to_string(i));
        // One pixel of slack, because the tile rounds each edge to a whole pixel.
        EXPECT_NEAR(scaled(before.x, earlier.tile.x, earlier.tile.w, now.tile.x, now.tile.w), after.x, 1);
        EXPECT_NEAR(scaled(before.x + before.w, earlier.tile.x, earlier.tile.w, now.tile.x, now.tile.w),
                    after.x + after.w, 1);
        EXPECT_NEAR(scaled(before.y, earlier.tile.y, earlier.tile.h, now.tile.y, now.tile.h), after.y, 1);
        EXPECT_NEAR(scaled(before.y + before.h, earlier.tile.y, earlier.tile.h, now.tile.y, now.tile.h),
                    after.y + after.h, 1);
    }
}

// Drags with the left button from one point of the window to another.
void drag(Fl_Window *window, int fromX, int fromY, int toX, int toY)
{
    // Sets the toolkit's event globals directly and calls Fl::handle, so no X events are involved.
    // The tile picks the border under the push point, follows it to the drag point, and sees the
    // release with no button held.
    Fl::e_x = fromX;
    Fl::e_y = fromY;
    Fl::e_state = FL_BUTTON1;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::handle(FL_PUSH, window);
    Fl::e_x = toX;
    Fl::e_y = toY;
    Fl::handle(FL_DRAG, window);
    Fl::e_state = 0;
    Fl::handle(FL_RELEASE, window);
}

}

TEST_F(Fltk13GUITest, resizingTheWindowScalesEveryPaneInProportion)
{
    openFolder(photos.path());
    Fltk13GUI &gui = window();
    TileLayout first = layoutOf(gui.getTile());
    resizeThroughXServer(&gui, 1240, 900);
    EXPECT_EQ((Geometry{0, 25, 1240, 875}), geometryOf(gui.getTile()));
    expectSameShares(first, layoutOf(gui.getTile()));
    // After the resize the list still keeps 2 pixels free on each side of the left group.
    EXPECT_EQ(gui.getLeftGroup()->w() - 4, gui.getFileList()->w());

    // Exact equality, not within a pixel: returning to the first size must give back the first
    // layout.
    resizeThroughXServer(&gui, 1000, 800);
    for (size_t i = 0; i < first.panes.size(); ++i)
        EXPECT_EQ(first.panes[i], geometryOf(gui.getTile()->child(static_cast<int>(i)))) << "pane " << i;
}

TEST_F(Fltk13GUITest, aDraggedBorderKeepsItsShareWhenTheWindowIsResized)
{
    Fltk13GUI &gui = window();
    // First the column border at x 500 moves to 600, then the border between preview and map moves
    // from y 412 up to 312.
    drag(&gui, 500, 300, 600, 300);
    drag(&gui, 700, 412, 700, 312);
    EXPECT_EQ(600, gui.getKeyValueList()->x() + gui.getKeyValueList()->w());
    // The preview spans 312 − 25 = 287 pixels and the map spans 722 − 312 = 410 pixels, both 400
    // wide from x 600.
    EXPECT_EQ((Geometry{600, 25, 400, 287}), geometryOf(gui.getPreview()));
    EXPECT_EQ((Geometry{600, 312, 400, 410}), geometryOf(gui.getWorldMap()));
    TileLayout dragged = layoutOf(gui.getTile());

    resizeThroughXServer(&gui, 1240, 900);
    expectSameShares(dragged, layoutOf(gui.getTile()));

    // The borders still follow the mouse at their new places.
    int border = gui.getLeftGroup()->w();
    // Drags the left border from wherever the resize put it, to check that the tile still finds it
    // there.
    drag(&gui, border, 500, 400, 500);
    EXPECT_EQ(400, gui.getLeftGroup()->w());
    // Both the left group's width and the key-value list's x moved, so the drag acted on the
    // shared border.
    EXPECT_EQ(400, gui.getKeyValueList()->x());
}

// A portrait photograph fitted to the first layout is taller than the
// preview once the border below it is dragged up; the window drawn again
// whole, at the first size and at a larger one, keeps it out of the menu
// bar above.
TEST_F(Fltk13GUITest, thePreviewDrawsOnlyInsideItsPaneWhenThePaneShrinksUnderItsPhotograph)
{
    // A 300x400 all-red portrait image as a.jpg.
    writeBinaryFile(photos / "a.jpg", encodeJpeg(300, 400, [](int, int) { return Rgb{255, 0, 0}; }));
    openFolder(photos.path());
    Fltk13GUI &gui = window();
    resizeThroughXServer(&gui, 1240, 900);
    // The menu bar is recorded at both window sizes before any photograph is shown, as references
    // for the checks below.
    std::vector<unsigned char> largerMenuBar = menuBarAsDrawn();
    resizeThroughXServer(&gui, 1000, 800);
    std::vector<unsigned char> firstMenuBar = menuBarAsDrawn();
    {
        OutputCapture quiet;
        // Row 1 is a.jpg, since row 0 is "..".
        clickOn(&gui, gui.getFileList()->rowAt(1)->nameBox);
    }
    // Fitted to the 387-pixel preview of the first layout, the image is 386 pixels high.
    ASSERT_EQ(386, gui.getPreview()->image()->h());

    // Moving the border from 412 up to 300 leaves the preview 300 − 25 = 275 pixels high, shorter
    // than the 386-pixel image.
    drag(&gui, 700, 412, 700, 300);
    ASSERT_EQ(275, gui.getPreview()->h());
    gui.redraw();
    // An unchanged menu bar shows that the image, clipped to its pane, drew nothing above the
    // pane's top.
    EXPECT_TRUE(firstMenuBar == menuBarAsDrawn());
    EXPECT_TRUE(previewShowsRedInTheMiddle());
    resizeThroughXServer(&gui, 1240, 900);
    // At the larger size the pane must still be shorter than the image, or the clipping check
    // would prove nothing.
    ASSERT_LT(gui.getPreview()->h(), 386);
    EXPECT_TRUE(largerMenuBar == menuBarAsDrawn());
    EXPECT_TRUE(previewShowsRedInTheMiddle());
}

TEST_F(Fltk13GUITest, theMenuHoldsFourSubmenusWithTheirShortcutsAndActions)
{
    // Mirrors the Fl_Menu_Item array in order. A null label closes a submenu and the last one
    // closes the menu. An action of -1 means the item has no callback; any other action is the
    // argument passed to menuCallback.
    const struct {
        const char *label;
        int shortcut;
        int flags;
        long action;
    } expected[] = {{"&File", 0, FL_SUBMENU, -1},
                    {"&Open", FL_CTRL + 'o', 0, 0},
                    {"&Save", FL_CTRL + 's', 0, 1},
                    {"Exit without saving", FL_CTRL + 'q', 0, 2},
                    {"E&xit", FL_CTRL + 'q', 0, 3},
                    {nullptr, 0, 0, -1},
                    {"&Edit", 0, FL_SUBMENU, -1},
                    {"&Undo", FL_CTRL + 'z', FL_MENU_DIVIDER, 4},
                    {nullptr, 0, 0, -1},
                    {"&View", 0, FL_SUBMENU, -1},
                    {"&remove all < 4 stars", FL_CTRL + 'z', FL_MENU_DIVIDER, 5},
                    {nullptr, 0, 0, -1},
                    {"&Help", 0, FL_SUBMENU, -1},
                    {"&About...", FL_CTRL + 'a', 0, 6},
                    {nullptr, 0, 0, -1},
                    {nullptr, 0, 0, -1}};
    const Fl_Menu_Item *items = menuBar()->menu();
    // The loop runs over the whole table, terminators included, so the menu must match it item for
    // item.
    for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(expected[i].label, items[i].label());
        EXPECT_EQ(expected[i].shortcut, items[i].shortcut());
        EXPECT_EQ(expected[i].flags, items[i].flags);
        // These are the same action numbers that other tests pass to menuCallback directly: 1
        // saves and 5 removes rows rated below four stars.
        if (expected[i].action >= 0) {
            EXPECT_EQ(Fltk13GUI::menuCallback, items[i].callback());
            EXPECT_EQ(expected[i].action, items[i].argument());
        } else {
            EXPECT_EQ(nullptr, items[i].callback());
        }
    }
}

TEST_F(Fltk13GUITest, ctrlQAsksToDiscardAndCtrlZDoesNothing)
{
    Fltk13GUI &gui = window();
    // Ctrl+Z comes first, to show that it builds no exit window.
    sendKey(&gui, 'z', FL_CTRL);
    EXPECT_EQ(nullptr, gui.getExitWindow());
    sendKey(&gui, 'q', FL_CTRL);
    ASSERT_NE(nullptr, gui.getExitWindow());
    EXPECT_TRUE(gui.getExitWindow()->shown());
    EXPECT_STREQ("Exit without saving?", gui.getExitWindow()->label());
}

// The dialogs are created on first request and then reused; each check compares the same pointer
// after a hide and a second show.
TEST_F(Fltk13GUITest, theDialogsAreBuiltOnceAndShownAgain)
{
    Fltk13GUI &gui = window();
    sendKey(&gui, 'a', FL_CTRL);
    Fl_Window *about = gui.getAboutWindow();
    ASSERT_NE(nullptr, about);
    EXPECT_STREQ("About", about->label());
    EXPECT_STREQ("Tolvex 2012-11-12", about->child(0)->label());
    // child(1) is the about window's close button; clicking it hides the window without destroying
    // it.
    clickOn(about, about->child(1));
    EXPECT_FALSE(about->shown());
    sendKey(&gui, 'a', FL_CTRL);
    EXPECT_EQ(about, gui.getAboutWindow());
    EXPECT_TRUE(about->shown());

    gui.confirmExitWithoutSaving();
    Fl_Window *exit = gui.getExitWindow();
    EXPECT_STREQ("Discard all changes?", exit->child(0)->label());
    EXPECT_STREQ("Cancel", exit->child(2)->label());
    clickOn(exit, exit->child(2));
    EXPECT_FALSE(exit->shown());
    gui.confirmExitWithoutSaving();
    EXPECT_EQ(exit, gui.getExitWindow());
    EXPECT_TRUE(exit->shown());
}

TEST_F(Fltk13GUITest, aPathThatCannotBeOpenedChangesOnlyThePathInput)
{
    openFolder(photos.path());
    F13FileList *list = window().getFileList();
    // The missing path is shown in the input, but the list object and the application's folder
    // stay as they were.
    openFolder(photos / "missing");
    EXPECT_STREQ((photos / "missing").c_str(), window().getPathInput()->value());
    EXPECT_EQ(list, window().getFileList());
    EXPECT_EQ(photos.path(), application().getFolder()->getPath());
}

TEST_F(Fltk13GUITest, enterInThePathInputOpensTheTypedPathOnlyAfterAnEdit)
{
    openFolder(photos.path());
    F13FileList *list = window().getFileList();
    // Enter on the unchanged input must not reopen the folder; the list object being the same
    // pointer shows this.
    Fl::focus(window().getPathInput());
    sendKey(&window(), FL_Enter);
    EXPECT_EQ(list, window().getFileList());
    // Cleared and then typed, so the input counts as edited before Enter.
    window().getPathInput()->value("");
    typeText(&window(), (photos / "sub").c_str());
    {
        OutputCapture quiet;
        sendKey(&window(), FL_Enter);
    }
    settle();
    EXPECT_EQ(photos / "sub", application().getFolder()->getPath());
}

TEST_F(Fltk13GUITest, folderRowsNavigateIntoTheFolderAndBackUp)
{
    openFolder(photos.path());
    {
        OutputCapture quiet;
        // The row name is passed as the callback's data, const_cast because the callback takes a
        // non-const pointer. No widget is needed here.
        Fltk13GUI::folderRowCallback(nullptr, const_cast<char *>("sub"));
    }
    EXPECT_EQ(photos / "sub", application().getFolder()->getPath());
    {
        OutputCapture quiet;
        Fltk13GUI::folderRowCallback(nullptr, const_cast<char *>(".."));
    }
    EXPECT_EQ(photos.path(), application().getFolder()->getPath());
    // Going up also writes the parent's path into the path input.
    EXPECT_STREQ(photos.path().c_str(), window().getPathInput()->value());
}

TEST_F(Fltk13GUITest, upMovesOneRowAndDownFourRows)
{
    openFolder(photos.path());
    Fltk13GUI &gui = window();
    Fl::focus(&gui);
    sendKey(&gui, FL_Down);
    EXPECT_EQ("d.jpg", currentName());  // "..", a.jpg, b.jpg, c.jpg, d.jpg
    sendKey(&gui, FL_Up);
    EXPECT_EQ("c.jpg", currentName());
    // From c.jpg, row 3, the first Down lands on row 7, "sub".
    sendKey(&gui, FL_Down);
    sendKey(&gui, FL_Down);
    EXPECT_EQ("sub", currentName());  // fewer than four rows below: nothing moves
    // Only the current row is selected after the moves.
    EXPECT_EQ(1u, gui.getFileList()->getSelection().size());
}

TEST_F(Fltk13GUITest, theWheelZoomsTheMapOverItAndMovesTheRowElsewhere)
{
    openFolder(photos.path());
    Fltk13GUI &gui = window();
    Fltk13WorldMap *map = gui.getWorldMap();
    float radius = map->getRadius();
    // The pointer is placed inside the map, with one wheel step up, and the window's handle is
    // called directly.
    Fl::e_x = map->x() + 10;
    Fl::e_y = map->y() + 10;
    Fl::e_dy = -1;
    EXPECT_EQ(1, gui.handle(FL_MOUSEWHEEL));
    // One step up multiplies the map's radius by 1.1, and the current row stays "..".
    EXPECT_FLOAT_EQ(radius * 1.1f, map->getRadius());
    EXPECT_EQ("..", currentName());

    // At 100,300, inside the left pane, the wheel moves the current row two rows down and leaves
    // the map's zoom as it was.
    sendWheel(&gui, 100, 300, 2);
    EXPECT_EQ("b.jpg", currentName());
    EXPECT_FLOAT_EQ(radius * 1.1f, map->getRadius());
    sendWheel(&gui, 100, 300, 0, 1);
    EXPECT_EQ("b.jpg", currentName());
    EXPECT_EQ(1u, gui.getFileList()->getSelection().size());
}

TEST_F(Fltk13GUITest, withoutAFolderTheKeysAndTheWheelMoveNothing)
{
    Fltk13GUI &gui = window();
    Fl::focus(&gui);
    sendKey(&gui, FL_Down);
    sendWheel(&gui, 100, 300, 1);
    EXPECT_EQ(nullptr, gui.getFileList());
    // With no folder open, save reports success.
    EXPECT_TRUE(gui.save());
}

TEST_F(Fltk13GUITest, aSaveThatFailsIsReportedByTheSaveMenu)
{
    // Creating a folder under ".metadata.tvx" makes that name a directory, so the database file
    // cannot be written there.
    makeFolder(photos / ".metadata.tvx/in the way");
    openFolder(photos.path());
    OutputCapture quiet;
    // Action 1 is Save; its failure becomes exactly one alert naming the database path.
    Fltk13GUI::menuCallback(nullptr, reinterpret_cast<void *>(1));
    quiet.stop();
    ASSERT_EQ(1u, alerts.size());
    EXPECT_EQ("Could not save the changes to " + photos / ".metadata.tvx" + ".", alerts[0]);
}

TEST_F(Fltk13GUITest, opensAnotherFolderDespiteAFailedSaveOnlyWhenTheUserSaysOpen)
{
    makeFolder(photos / ".metadata.tvx/in the way");
    openFolder(photos.path());
    F13FileList *list = window().getFileList();
    // Answer 0 is the first button, "Cancel"; answer 1 below is "Open".
    answers = {0};
    openFolder(photos / "sub");
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("Could not save the changes to " + photos / ".metadata.tvx" + ".\nOpen the other folder anyway?",
              asked[0].message);
    EXPECT_EQ("Cancel", asked[0].b0);
    EXPECT_EQ("Open", asked[0].b1);
    EXPECT_EQ("", asked[0].b2);
    EXPECT_EQ(photos.path(), application().getFolder()->getPath());
    EXPECT_EQ(list, window().getFileList());
    // After Cancel, the path input shows the current folder again, not the requested one.
    EXPECT_STREQ(photos.path().c_str(), window().getPathInput()->value());
    answers = {1};
    openFolder(photos / "sub");
    // The second attempt fails to save again, so it asks a second question before opening.
    EXPECT_EQ(2u, asked.size());
    EXPECT_EQ(photos / "sub", application().getFolder()->getPath());
    EXPECT_EQ(application().getFolder(), window().getFileList()->getFolder());
}

// Runs in a child process: the close callback either exits, or comes back
// and the questions asked go to standard error.
void closeAndReport(Fltk13GUI &gui, const std::vector<AskedChoice> &asked)
{
    // If the close callback returns rather than exiting, each question is printed as message|b0|b1
    // and the child exits with 3. That code tells the parent the callback came back.
    Fltk13GUI::windowCallback(&gui, &gui);
    for (const AskedChoice &question : asked)
        std::fprintf(stderr, "%s|%s|%s\n", question.message.c_str(), question.b0.c_str(), question.b1.c_str());
    std::exit(3);
}

TEST_F(Fltk13GUITest, closingWithAFailedSaveAsksBeforeExiting)
{
    // Forked, so that the child works on this test's folder.
    testing::FLAGS_gtest_death_test_style = "fast";
    makeFolder(photos / ".metadata.tvx/in the way");
    openFolder(photos.path());
    answerWithoutShowing();
    answers = {0};
    // With Cancel, the callback returns, so the child exits with 3 and its standard error holds
    // the question.
    EXPECT_EXIT(closeAndReport(window(), asked), testing::ExitedWithCode(3),
                "Could not save the changes to .*/\\.metadata\\.tvx\\.\nExit anyway\\?\\|Cancel\\|Exit");
    answers = {1};
    // With "Exit", the callback ends the process itself with code 0.
    EXPECT_EXIT(closeAndReport(window(), asked), testing::ExitedWithCode(0), "");
}

TEST_F(Fltk13GUITest, closingSavesAndExits)
{
    // Forked, so that the child works on this test's folder.
    testing::FLAGS_gtest_death_test_style = "fast";
    openFolder(photos.path());
    application().getFolder()->findFile("a.jpg")->setProperty("rating", "3", false);
    EXPECT_EXIT(closeAndReport(window(), asked), testing::ExitedWithCode(0), "");
    // The child wrote the database before exiting, so the parent finds a.jpg's section with its
    // rating on disk.
    EXPECT_NE(std::string::npos, fileContent(photos / ".metadata.tvx").find("[a.jpg]\nrating=3\n"));
}
