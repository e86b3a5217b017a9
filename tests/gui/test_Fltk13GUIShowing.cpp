/*
 * Drives the main window over a folder of five small photographs and one folder, and checks what
 * showing a row sets up: the preview's three cached images and how each is turned, a fresh
 * property editor, the world map's flags, the star rating, and the keys that rate a row and step
 * on. The fixture's helpers select, click or show a row while capturing console output, and
 * loadedPaths reads that output back as the paths the preview decoded. duringTheCheck queues an
 * action for the preview's Fl::check, so later tests can click, press keys or reopen the folder
 * while a showing is still running.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include <FL/Fl.H>

#include "F13FileList.h"
#include "F13KeyValueList.h"
#include "Fltk13GUI.h"
#include "Fltk13Preview.h"
#include "Fltk13Widgets.h"
#include "Fltk13WorldMap.h"
#include "GuiTest.h"
#include "JpegFiles.h"
#include "MDApplication.h"
#include "WarningCapture.h"

namespace {

// Runs during the next Fl::check, which is the preview's between showing
// the photograph and decoding its neighbours.
void duringTheCheck(std::function<void()> action)
{
    // Static so that the captureless lambda below, which Fl::add_timeout needs as a plain function
    // pointer, can reach the action; a second call before the timeout fires replaces the first
    // action, but both timeouts run the newer one.
    static std::function<void()> pending;
    pending = std::move(action);
    // A timeout of 0.0 is due at once, so the next Fl::check, or any other event-loop pass, runs
    // it.
    Fl::add_timeout(0.0, [](void *) { pending(); });
}

// The paths of the " loading " lines.
std::multiset<std::string> loadedPaths(const std::string &out)
{
    std::multiset<std::string> paths;
    const std::string start = " loading ", end = "  w x h ";
    // Each search starts one past the last hit so the same line is not found again; the path is
    // the text between " loading " and "  w x h ", so " loading /t/a.jpg  w x h 64 48" gives
    // "/t/a.jpg".
    for (size_t at = out.find(start); at != std::string::npos; at = out.find(start, at + 1)) {
        size_t from = at + start.size();
        // Without the end marker find gives npos, and substr then takes the rest of the output.
        paths.insert(out.substr(from, out.find(end, from) - from));
    }
    // A multiset, so a photograph decoded twice counts twice.
    return paths;
}

// Rows: "..", a.jpg, b.jpg, c.jpg, d.jpg, e.jpg, old.jpg (a folder)
class Fltk13GUIShowingTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
            writeBinaryFile(photos / name, encodeJpeg(64, 48));
        // A folder whose name ends in .jpg, so it passes a name check and only its being a folder
        // keeps it out.
        makeFolder(photos / "old.jpg");
        openFolder(photos.path());
    }

    MDFile *file(const char *name) { return application().getFolder()->findFile(name); }
    F13FileList &list() { return *window().getFileList(); }
    Fltk13Preview &preview() { return *window().getPreview(); }
    StarRating &stars() { return *window().getWidgets()->starRating; }
    // Neighbour 0 is the current row.
    std::string currentName() { return list().neighbour(0)->getName(); }
    // An empty name stays empty, matching the empty file of an unused cache slot.
    std::string path(const std::string &name) { return name.empty() ? name : photos / name; }

    void selectRows(std::initializer_list<int> positions) { ::selectRows(list(), positions); }

    // Selects and shows directly, without the click handling; returns what was printed meanwhile.
    std::string showRow(int position)
    {
        OutputCapture capture;
        list().select(list().rowAt(position));
        window().showCurrentFile();
        capture.stop();
        return capture.out();
    }

    // Clicks the row's name box the way a user would, with modifier state if given.
    std::string clickRow(int position, int state = 0)
    {
        OutputCapture capture;
        clickOn(&window(), list().rowAt(position)->nameBox, state);
        capture.stop();
        return capture.out();
    }

    // Callers dereference the result, so the name must be listed.
    FileGroup *rowNamed(const std::string &name)
    {
        for (int position = 0; position < list().rowCount(); ++position)
            if (list().rowAt(position)->getName() == name)
                return list().rowAt(position);
        return nullptr;
    }

    std::string rating(const char *name)
    {
        MDProperty *property = file(name)->getProperty("rating");
        // "(none)" tells a missing rating apart from any stored value, including "0".
        return property ? property->value : "(none)";
    }

    std::string editorValue(const std::string &key)
    {
        F13KeyValueList &editor = *window().getKeyValueList();
        // Children that are not KeyValueGroup rows are skipped.
        for (int i = 0; i < editor.children(); ++i)
            if (KeyValueGroup *row = dynamic_cast<KeyValueGroup *>(editor.child(i)))
                if (row->getKey() == key)
                    return row->getValue();
        return "(no row)";
    }
};

}

TEST_F(Fltk13GUIShowingTest, thePreviewGetsTheCurrentRowAndItsPhotographNeighbours)
{
    const struct {
        int position;
        const char *previous, *current, *next;
    } cases[] = {{0, "", "..", "a.jpg"},
                 {3, "b.jpg", "c.jpg", "d.jpg"},
                 {5, "d.jpg", "e.jpg", ""},  // the next row is a folder
                 {6, "e.jpg", "old.jpg", ""}};
    // Row 0 is "..", so it has no previous photograph; e.jpg's next row and old.jpg itself are
    // folders, so those neighbours stay empty.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.current);
        std::string out = showRow(c.position);
        EXPECT_EQ(path(c.previous), preview().getCacheEntry(0).file);
        EXPECT_EQ(path(c.current), preview().getCacheEntry(1).file);
        EXPECT_EQ(path(c.next), preview().getCacheEntry(2).file);
        // The editor is built for the file of the row that is shown.
        EXPECT_EQ(file(c.current), window().getKeyValueList()->getFile());
        // A folder goes to the preview only as the row to show (where the
        // decoder fails on it), never as a neighbour.
        EXPECT_EQ(c.current == std::string("old.jpg"), loadedPaths(out).count(path("old.jpg")) == 1);
    }
}

TEST_F(Fltk13GUIShowingTest, eachPhotographIsTurnedByItsOwnOrientation)
{
    // Orientations 6 and 8 turn by a quarter; "x" on d.jpg is no known orientation and leaves it
    // unturned.
    file("b.jpg")->setProperty("storageOrientation", "6", false);
    file("d.jpg")->setProperty("storageOrientation", "x", false);
    file("c.jpg")->setProperty("storageOrientation", "8", false);
    showRow(3);
    const struct {
        int entry;
        int w, h;
    } expected[] = {{0, 290, 387}, {1, 290, 387}, {2, 500, 375}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.entry);
        const Fl_RGB_Image *image = preview().getCacheEntry(e.entry).image;
        ASSERT_NE(nullptr, image);
        EXPECT_EQ(e.w, image->w());
        EXPECT_EQ(e.h, image->h());
    }
}

TEST_F(Fltk13GUIShowingTest, eachShowingBuildsANewPropertyEditorInTheOldOnesPlace)
{
    showRow(1);
    F13KeyValueList *first = window().getKeyValueList();
    Fl_Widget_Tracker firstAlive(first);
    showRow(1);
    F13KeyValueList *second = window().getKeyValueList();
    // A new editor object, not the old one refilled.
    EXPECT_NE(first, second);
    EXPECT_EQ(second, window().getTile()->child(1));
    // Still five children, so the old editor has left the tile and the new one sits at index 1 in
    // its place.
    EXPECT_EQ(5, window().getTile()->children());
    EXPECT_EQ(FL_DOWN_BOX, second->box());
    EXPECT_EQ((std::vector<int>{250, 25, 250, 775}), (std::vector<int>{second->x(), second->y(), second->w(), second->h()}));
    // No group is left open, so later widgets are not added to the editor by accident.
    EXPECT_EQ(nullptr, Fl_Group::current());
    EXPECT_EQ(nullptr, second->getEditedRow());
    settle();
    // The old editor is gone only after settle runs the event loop, so it is not deleted while the
    // showing still runs.
    EXPECT_TRUE(firstAlive.deleted());
}

TEST_F(Fltk13GUIShowingTest, theMapMarksTheSelectedFilesThatHaveBothCoordinates)
{
    file("a.jpg")->setProperty("Longitude", "11.5", false);
    file("a.jpg")->setProperty("Latitude", "48.25", false);
    file("a.jpg")->setProperty("PositionUncertaintyRadius", "1500.5", false);
    file("b.jpg")->setProperty("Longitude", "7", false);
    file("c.jpg")->setProperty("Longitude", "-3", false);
    file("c.jpg")->setProperty("Latitude", "x", false);
    Fltk13WorldMap &map = *window().getWorldMap();
    selectRows({1, 2});
    ASSERT_EQ(1u, map.getFlags().size());
    EXPECT_DOUBLE_EQ(11.5, map.getFlags()[0].longitude);
    EXPECT_DOUBLE_EQ(48.25, map.getFlags()[0].latitude);
    // The uncertainty radius is carried over as given.
    EXPECT_FLOAT_EQ(1500.5f, map.getFlags()[0].uncertainty);

    selectRows({3, 1});
    // Flags follow the order of selection, so c.jpg comes first; without a radius its uncertainty
    // is 0.
    ASSERT_EQ(2u, map.getFlags().size());
    EXPECT_DOUBLE_EQ(-3, map.getFlags()[0].longitude);
    EXPECT_DOUBLE_EQ(0, map.getFlags()[0].latitude);
    EXPECT_FLOAT_EQ(0, map.getFlags()[0].uncertainty);

    selectRows({3, 3});  // toggled off again: nothing selected
    EXPECT_TRUE(map.getFlags().empty());
}

TEST_F(Fltk13GUIShowingTest, theStarsAreOfferedOnlyForASingleSelectedRow)
{
    file("a.jpg")->setProperty("rating", "7", false);
    selectRows({1});
    EXPECT_TRUE(stars().active());
    EXPECT_EQ(7, stars().getValue());
    selectRows({1, 2});
    EXPECT_FALSE(stars().active());
    // With several rows the stars are inactive but keep the last single row's value.
    EXPECT_EQ(7, stars().getValue());
    selectRows({2});
    EXPECT_TRUE(stars().active());
    // A row without a rating shows 0 stars.
    EXPECT_EQ(0, stars().getValue());
}

TEST_F(Fltk13GUIShowingTest, aRatingOutsideZeroToFiveChangesNothing)
{
    clickRow(1);
    for (int stars : {6, -1}) {
        OutputCapture quiet;
        window().setRating(stars);
        quiet.stop();
        EXPECT_EQ("(none)", rating("a.jpg")) << stars;
        // A rejected rating also does not step to the next row.
        EXPECT_EQ("a.jpg", currentName());
    }
}

TEST_F(Fltk13GUIShowingTest, theRatingKeysOfBothKeyboardsRateAndStepToTheNextRow)
{
    clickRow(1);
    Fl::focus(&window());
    const struct {
        int key;
        const char *rated, *value, *next;
    } cases[] = {{'3', "a.jpg", "3", "b.jpg"}, {FL_KP + '5', "b.jpg", "5", "c.jpg"}, {'0', "c.jpg", "0", "d.jpg"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        Fl::e_keysym = c.key;
        OutputCapture quiet;
        EXPECT_EQ(1, window().handle(FL_KEYDOWN));
        quiet.stop();
        EXPECT_EQ(c.value, rating(c.rated));
        // Each rating done by key is marked as set by hand.
        EXPECT_EQ("manual", file(c.rated)->getProperty("rating~SRC")->value);
        EXPECT_EQ(c.next, currentName());
    }
    Fl::e_keysym = '6';
    // '6' is outside the ratings, so the key is not handled and the row stays.
    EXPECT_EQ(0, window().handle(FL_KEYDOWN));
    EXPECT_EQ("d.jpg", currentName());
}

TEST_F(Fltk13GUIShowingTest, ratingTheLastRowKeepsItCurrentAndShowsItsNewRating)
{
    // Row 6 is the last row, so there is nothing to step to.
    clickRow(6);
    OutputCapture quiet;
    window().setRating(4);
    quiet.stop();
    EXPECT_EQ("4", rating("old.jpg"));
    EXPECT_EQ("old.jpg", currentName());
    // The editor is rebuilt or refreshed to show the new value.
    EXPECT_EQ("4", editorValue("rating"));
    EXPECT_EQ(file("old.jpg"), window().getKeyValueList()->getFile());
}

TEST_F(Fltk13GUIShowingTest, withSeveralRowsSelectedOnlyTheCurrentRowIsRated)
{
    // The row selected last, c.jpg, is the current one.
    selectRows({1, 2, 3});
    OutputCapture quiet;
    window().setRating(2);
    quiet.stop();
    EXPECT_EQ("(none)", rating("a.jpg"));
    EXPECT_EQ("(none)", rating("b.jpg"));
    EXPECT_EQ("2", rating("c.jpg"));
    EXPECT_EQ("d.jpg", currentName());
    // After stepping to d.jpg only one row remains selected.
    EXPECT_EQ(1u, list().getSelection().size());
}

// The preview handles pending events before it decodes the neighbours; a
// key or wheel turn handled then must not move the row a second time.
TEST_F(Fltk13GUIShowingTest, aKeyOrWheelTurnDuringThePreviewsCheckDoesNotNavigateAgain)
{
    Fltk13GUI &gui = window();
    const struct {
        const char *what;
        std::function<void()> nested;
    } cases[] = {{"Down key", [&] { sendKey(&gui, FL_Down); }}, {"wheel", [&] { sendWheel(&gui, 100, 300, 1); }}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        clickRow(0);
        Fl::focus(&gui);
        bool handled = false;
        // Queued after clickRow(0) so that it fires in the check of the Down key's showing.
        duringTheCheck([&] {
            c.nested();
            handled = true;
        });
        OutputCapture quiet;
        sendKey(&gui, FL_Down);
        quiet.stop();
        // Guards against the nested event never running, which would make the checks below pass
        // for the wrong reason.
        EXPECT_TRUE(handled);
        EXPECT_EQ("d.jpg", currentName());
        EXPECT_EQ(path("d.jpg"), preview().getCacheEntry(1).file);
    }
}

// Clicking a row while the preview still decodes the previous one: once
// both calls have ended, the row clicked last is shown.
TEST_F(Fltk13GUIShowingTest, aRowClickedDuringThePreviewsCheckIsShownWhenTheCallsEnd)
{
    clickRow(1);
    // Fires in the check of clickRow(2)'s showing, so the click on d.jpg interrupts the showing of
    // b.jpg.
    duringTheCheck([&] { clickOn(&window(), list().rowAt(4)->nameBox); });
    std::string out = clickRow(2);
    EXPECT_EQ("d.jpg", currentName());
    EXPECT_EQ(path("c.jpg"), preview().getCacheEntry(0).file);
    EXPECT_EQ(path("d.jpg"), preview().getCacheEntry(1).file);
    EXPECT_EQ(path("e.jpg"), preview().getCacheEntry(2).file);
    // The box shows the current cache entry, not an image left from b.jpg.
    EXPECT_EQ(preview().getCacheEntry(1).image, preview().image());
    EXPECT_EQ(file("d.jpg"), window().getKeyValueList()->getFile());
    // b.jpg and a.jpg came from the cache, and the neighbours of b.jpg were
    // no longer wanted: only the photographs around d.jpg are decoded.
    EXPECT_EQ((std::multiset<std::string>{path("c.jpg"), path("d.jpg"), path("e.jpg")}), loadedPaths(out));
    settle();
    // Running the remaining events does not turn the cache back to b.jpg.
    EXPECT_EQ(path("d.jpg"), preview().getCacheEntry(1).file);
}

// A folder opened during the check replaces the list whose row is still
// handling its click; the row must not be touched once the list is gone.
TEST_F(Fltk13GUIShowingTest, aFolderOpenedDuringThePreviewsCheckLeavesTheClickedRowAlone)
{
    // Kept so the test can tell whether this list was deleted once the folder is reopened.
    F13FileList *old = &list();
    Fl_Widget_Tracker oldAlive(old);
    duringTheCheck([&] {
        window().open(photos.path());
        // The row is looked up by name in the new list, since the old one is being replaced.
        clickOn(&window(), rowNamed("c.jpg")->nameBox);
    });
    // Clicks b.jpg in the old list; its showing triggers the reopening above.
    clickRow(2);
    EXPECT_TRUE(oldAlive.deleted());
    EXPECT_NE(old, &list());
    EXPECT_EQ("c.jpg", currentName());
    EXPECT_EQ(path("c.jpg"), preview().getCacheEntry(1).file);
}

TEST_F(Fltk13GUIShowingTest, aPhotographThatCannotBeDecodedShowsNothingWithItsOneWarning)
{
    writeBinaryFile(photos / "cmyk.jpg", encodeCmykJpeg(64, 48));
    writeBinaryFile(photos / "huge.jpg", craftedHugeProgressive());
    // Reopened so the list holds the two new files; their positions shift, so rows are found by
    // name.
    openFolder(photos.path());
    for (const char *name : {"cmyk.jpg", "huge.jpg"}) {
        SCOPED_TRACE(name);
        WarningCapture capture;
        clickRow(rowNamed(name)->index);
        EXPECT_EQ(path(name), preview().getCacheEntry(1).file);
        // The entry keeps the path but holds no image, and the box shows nothing.
        EXPECT_EQ(nullptr, preview().getCacheEntry(1).image);
        EXPECT_EQ(nullptr, preview().image());
        // Exactly one warning per file, naming it.
        EXPECT_EQ(std::vector<std::string>{"JPEG file \"" + path(name) + "\" is too large or contains errors!"},
                  capture.warnings());
    }
}
