/*
 * Tests how the main window applies the row being typed in the key-value editor to every selected
 * file. They cover which files are written, and when the question about overwriting existing
 * values is asked and how each answer acts. They check which events apply the row: leaving the
 * row, a click on another list row, the save roads, and navigation. A click that raised the
 * question still completes afterwards. Other tests cover setting a position on the selection and
 * removing rows rated below four stars. The fixture opens a folder of four empty .jpg files;
 * answers scripts the replies to questions and asked records them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include <FL/Fl.H>

#include "DesktopOpenerStub.h"
#include "F13FileList.h"
#include "F13KeyValueList.h"
#include "Fltk13GUI.h"
#include "GuiTest.h"
#include "MDApplication.h"
#include "ModalDialogs.h"

namespace {

// Rows: "..", a.jpg, b.jpg, c.jpg, d.jpg
class Fltk13GUISelectionTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            writeTextFile(photos / name, "");
        // Opened in SetUp, so every test starts with the list shown.
        openFolder(photos.path());
    }

    // Looks a file up by name in the application's folder; applied() counts a null result as a
    // line that is no file name.
    MDFile *file(const char *name) { return application().getFolder()->findFile(name); }
    F13FileList &list() { return *window().getFileList(); }
    F13KeyValueList &editor() { return *window().getKeyValueList(); }

    void selectRows(std::initializer_list<int> positions) { ::selectRows(list(), positions); }

    // The name must be listed, because the loop has no end bound.
    int positionOf(const std::string &name)
    {
        int position = 0;
        while (list().rowAt(position)->getName() != name)
            ++position;
        return position;
    }

    // A new bottom row in the editor of the file shown, key and value typed
    // by the user, the row still being edited.
    KeyValueGroup *typeRow(const std::string &key, const std::string &value)
    {
        // The editor always shows a.jpg here, whatever is selected, so the row's key is typed into
        // a.jpg's editor.
        editor().setFile(file("a.jpg"));
        settle();
        KeyValueGroup *row = nullptr;
        // Keeps the last KeyValueGroup child, which is the new empty row at the bottom.
        for (int i = 0; i < editor().children(); ++i)
            if (KeyValueGroup *r = dynamic_cast<KeyValueGroup *>(editor().child(i)))
                row = r;
        // Clicking each input gives it the focus, so the typed text goes there. Moving from key to
        // value stays inside the row.
        clickOn(&window(), row->keyInput);
        typeText(&window(), key);
        clickOn(&window(), row->valueInput);
        typeText(&window(), value);
        return row;
    }

    // The names of the rows printed while the edited row is applied. The
    // question lets the map draw for the first time, which prints lines of
    // its own.
    std::string applied()
    {
        OutputCapture capture;
        window().applyEditedProperty();
        // Capture is stopped before reading, so the output is complete.
        capture.stop();
        std::istringstream lines(capture.out());
        std::string names;
        // Names are kept in the order printed, each with a newline; for example, two files applied
        // give "a.jpg\nb.jpg\n".
        for (std::string line; std::getline(lines, line);)
            if (file(line.c_str()) != nullptr)
                names += line + "\n";
        return names;
    }

    std::string value(const char *name, const char *key)
    {
        MDProperty *property = file(name)->getProperty(key);
        // "(none)" for a missing key, so a missing key and an empty value can be told apart.
        return property ? property->value : "(none)";
    }
};

}

// Cancel is the answer that Escape and closing the question give.
TEST_F(Fltk13GUISelectionTest, theQuestionComesAtTheFirstFileThatHasTheKey)
{
    // a.jpg has no note, so it is written whatever the answer. b.jpg is the first file that
    // already has the key, so the question comes there. "Yes to all" and "No to all" both go on
    // through c.jpg, and "Cancel" stops after b.jpg.
    const struct {
        int answer;
        const char *typed, *b, *c, *names;
    } cases[] = {{answerYesToAll, "yes", "yes", "yes", "a.jpg\nb.jpg\nc.jpg\n"},
                 {answerNoToAll, "no", "old b", "old c", "a.jpg\nb.jpg\nc.jpg\n"},
                 {answerCancel, "cancel", "old b", "old c", "a.jpg\nb.jpg\n"}};
    // One row serves all cases; each case types a different value, so the row counts as changed
    // and is applied again.
    KeyValueGroup *row = typeRow("note", "");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            file(name)->properties.clear();
        file("b.jpg")->setProperty("note", "old b", false);
        file("c.jpg")->setProperty("note", "old c", false);
        selectRows({1, 2, 3});
        row->setValue(c.typed);
        answers = {c.answer};
        asked.clear();
        EXPECT_EQ(c.names, applied());
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ("Overwrite all existing data?", asked[0].message);
        EXPECT_EQ("Cancel", asked[0].b0);
        EXPECT_EQ("No to all", asked[0].b1);
        EXPECT_EQ("Yes to all", asked[0].b2);
        EXPECT_EQ(c.typed, value("a.jpg", "note"));
        EXPECT_EQ("manual", value("a.jpg", "note~SRC"));
        EXPECT_EQ(c.b, value("b.jpg", "note"));
        EXPECT_EQ(c.c, value("c.jpg", "note"));
    }
}

TEST_F(Fltk13GUISelectionTest, oneSelectedFileIsOverwrittenWithoutAQuestion)
{
    // a.jpg already holds a value, yet with a single file selected it is overwritten without a
    // question.
    file("a.jpg")->setProperty("note", "old", false);
    typeRow("note", "new");
    selectRows({1});
    EXPECT_EQ("a.jpg\n", applied());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ("new", value("a.jpg", "note"));
}

// Once answered, a row must not be asked about, nor written, again by a
// later leaving or save while it stays as it was applied.
TEST_F(Fltk13GUISelectionTest, aRowIsAppliedAgainOnlyOnceItChangesAndAnEmptySelectionDoesNothing)
{
    KeyValueGroup *row = typeRow("note", "new");
    selectRows({1, 2});
    EXPECT_EQ("a.jpg\nb.jpg\n", applied());
    // Applying again with the row unchanged writes nothing and prints no name.
    EXPECT_EQ("", applied());
    EXPECT_EQ(0u, asked.size());
    // Changing the value makes the row due again, and b.jpg now holds the key, so one question is
    // asked. "No to all" keeps b.jpg at "new".
    row->setValue("newer");
    answers = {answerNoToAll};
    applied();
    EXPECT_EQ("", applied());
    EXPECT_EQ(1u, asked.size());
    EXPECT_EQ("new", value("b.jpg", "note"));
    row->setValue("newest");
    // With nothing selected, the changed row is written nowhere and asks nothing.
    list().clearSelection();
    EXPECT_EQ("", applied());
    EXPECT_EQ(1u, asked.size());
}

TEST_F(Fltk13GUISelectionTest, anEmptyKeyIsWrittenWithItsCompanion)
{
    typeRow("", "value");
    selectRows({1});
    applied();
    EXPECT_EQ("value", value("a.jpg", ""));
    // The companion key is "~SRC", the empty key followed by the suffix.
    EXPECT_EQ("manual", value("a.jpg", "~SRC"));
}

// Moving between the key and the value of a row is no leaving of the row:
// the files must not get the key with the value still empty.
TEST_F(Fltk13GUISelectionTest, aRowIsAppliedWhenTheFocusLeavesItNotWhenItMovesInside)
{
    // The selection is made before typing, so the leaving below applies the row to a.jpg, b.jpg
    // and c.jpg.
    selectRows({1, 2, 3});
    OutputCapture quiet;
    KeyValueGroup *row = typeRow("place", "Lisbon");
    // After typing into both inputs, nothing has been applied yet.
    EXPECT_EQ("(none)", value("b.jpg", "place"));
    // The click on the path input is what leaves the row. None of the files had "place", so no
    // question is asked.
    clickOn(&window(), window().getPathInput());
    quiet.stop();
    EXPECT_TRUE(asked.empty());
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        EXPECT_EQ("Lisbon", value(name, "place")) << name;
    EXPECT_EQ("(none)", value("d.jpg", "place"));
    // Leaving does not drop the row; the editor still holds it as the edited row.
    EXPECT_EQ(row, editor().getEditedRow());
}

TEST_F(Fltk13GUISelectionTest, aClickOnAnotherRowAppliesTheEditToTheFilesSelectedBefore)
{
    selectRows({1, 2});
    OutputCapture quiet;
    typeRow("place", "Porto");
    // The click on d.jpg, row 4, applies the row to a.jpg and b.jpg, which were selected before
    // it.
    clickOn(&window(), list().rowAt(4)->nameBox);
    quiet.stop();
    EXPECT_EQ("Porto", value("a.jpg", "place"));
    EXPECT_EQ("Porto", value("b.jpg", "place"));
    EXPECT_EQ("(none)", value("d.jpg", "place"));
    // The keyboard focus ends on the window itself.
    EXPECT_EQ(&window(), Fl::focus());
}

// The question replaces the toolkit's event by the answer's own: the click
// completes with the keys that it was made with.
TEST_F(Fltk13GUISelectionTest, theClickThatRaisedTheQuestionCompletesWithItsOwnKeys)
{
    // a.jpg holds "Faro", so each click on row 4 raises the question. After the answer the click
    // completes with its own modifier keys: a plain click selects only row 4, Ctrl adds it to rows
    // 1 and 2, and Shift selects rows 2 to 4.
    const struct {
        int answer, state;
        std::vector<int> selected;
    } cases[] = {{answerNoToAll, 0, {4}},
                 {answerCancel, 0, {4}},
                 {answerYesToAll, FL_CTRL, {1, 2, 4}},
                 {answerNoToAll, FL_SHIFT, {2, 3, 4}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.answer << " state " << c.state);
        file("a.jpg")->setProperty("place", "Faro", false);
        selectRows({1, 2});
        OutputCapture quiet;
        typeRow("place", "Porto");
        asked.clear();
        answers = {c.answer};
        clickOn(&window(), list().rowAt(4)->nameBox, c.state);
        quiet.stop();
        EXPECT_EQ(1u, asked.size());
        // Whatever the answer, even "Cancel", the clicked row becomes current and the editor shows
        // d.jpg.
        EXPECT_EQ(list().rowAt(4), list().neighbour(0));
        std::vector<int> selected;
        for (FileGroup *row : list().getSelection())
            selected.push_back(row->index);
        EXPECT_EQ(c.selected, selected);
        EXPECT_EQ(file("d.jpg"), editor().getFile());
    }
}

// The album holds "..", a.jpg, b.jpg and sub; a.jpg and b.jpg are selected.
TEST_F(Fltk13GUISelectionTest, theButtonPressThatRaisedTheQuestionDoesTheButtonsWorkAfterIt)
{
    const std::string album = photos / "album";
    makeFolder(album + "/sub");
    writeTextFile(album + "/a.jpg", "");
    writeTextFile(album + "/b.jpg", "");
    const struct {
        const char *button;
        std::string opened, desktopOpened;
    } cases[] = {{"sub", album + "/sub", ""}, {"..", photos.path(), ""}, {"b.jpg", album, "1:" + album + "/b.jpg\n"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // The album is reopened in each case, because the previous case may have left it.
        openFolder(album);
        DesktopOpenerStub opener;
        file("a.jpg")->setProperty("place", "Faro", false);
        // Positions are looked up by name, since "sub" and ".." also take rows in the album.
        selectRows({positionOf("a.jpg"), positionOf("b.jpg")});
        OutputCapture quiet;
        typeRow("place", "Porto");
        answers = {answerNoToAll};
        asked.clear();
        clickOn(&window(), list().rowAt(positionOf(c.button))->button);
        quiet.stop();
        EXPECT_EQ(1u, asked.size());
        EXPECT_EQ(c.opened, application().getFolder()->getPath());
        if (!c.desktopOpened.empty()) {
            // The stub is waited on until it records a call, before its calls are compared.
            EXPECT_TRUE(opener.waitForMoreThan(0));
        }
        EXPECT_EQ(c.desktopOpened, opener.calls());
    }
}

TEST_F(Fltk13GUISelectionTest, positionsAskOnlyForFilesThatHaveALongitude)
{
    // a.jpg has a latitude but no longitude, so the first call asks nothing.
    file("a.jpg")->setProperty("Latitude", "1", false);
    selectRows({1});
    OutputCapture quiet;
    window().setPositionOfSelection(11.5758, 48.137154, 1500.5f);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ("11.5758", value("a.jpg", "Longitude"));
    // 48.137154 is written as "48.1372", six significant digits.
    EXPECT_EQ("48.1372", value("a.jpg", "Latitude"));
    EXPECT_EQ("1500.5", value("a.jpg", "PositionUncertaintyRadius"));
    EXPECT_EQ("manual", value("a.jpg", "PositionUncertaintyRadius~SRC"));

    // Now a.jpg has a longitude, so the question is asked, with its own text for position data.
    answers = {answerYesToAll};
    window().setPositionOfSelection(1, 2, 3);
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ("Overwrite all existing position data?", asked[0].message);
    EXPECT_EQ("1", value("a.jpg", "Longitude"));

    file("b.jpg")->setProperty("Longitude", "5", false);
    selectRows({1, 2});
    answers = {answerYesToAll};
    window().setPositionOfSelection(7, 8, 9);
    // With b.jpg also holding a longitude, the two-file selection still adds only one question.
    EXPECT_EQ(2u, asked.size());
    EXPECT_EQ("7", value("b.jpg", "Longitude"));
    EXPECT_EQ("9", value("b.jpg", "PositionUncertaintyRadius"));
}

TEST_F(Fltk13GUISelectionTest, rowsRatedBelowFourStarsLeaveTheListAndTheRestCloseUp)
{
    const struct {
        const char *name;
        const char *rating;
    } ratings[] = {{"a.jpg", "3"}, {"b.jpg", "4.9"}, {"c.jpg", " 2"}, {"d.jpg", "10"}};
    for (const auto &r : ratings)
        file(r.name)->setProperty("rating", r.rating, false);
    selectRows({1, 2});
    Fltk13GUI::menuCallback(nullptr, reinterpret_cast<void *>(5));
    // Of "..", a.jpg, b.jpg, c.jpg and d.jpg, the rows of a.jpg and c.jpg go, leaving three.
    ASSERT_EQ(3, list().rowCount());
    EXPECT_EQ("..", list().rowAt(0)->getName());
    EXPECT_EQ("b.jpg", list().rowAt(1)->getName());
    EXPECT_EQ("d.jpg", list().rowAt(2)->getName());
    for (int position = 0; position < 3; ++position) {
        EXPECT_EQ(position, list().rowAt(position)->index);
        // The remaining rows are renumbered and stacked 51 pixels apart from 1 pixel below the
        // list's top, so row 2 sits at y + 103.
        EXPECT_EQ(list().y() + 1 + 51 * position, list().rowAt(position)->y());
    }
    // The selection is cleared, and row 1 has gone back to the unselected flat box.
    EXPECT_TRUE(list().getSelection().empty());
    EXPECT_EQ(FL_FLAT_BOX, list().rowAt(1)->box());
    // Only the row leaves; a.jpg stays in the folder's data.
    EXPECT_NE(nullptr, file("a.jpg"));
}

TEST_F(Fltk13GUISelectionTest, ratingsAreReadAsAtoiReadsThem)
{
    const struct {
        const char *rating;
        bool stays;
    } cases[] = {{"3", false}, {"-1", false}, {" 2", false}, {"", false}, {"x", false},
                 {"4", true},  {"4.9", true}, {"10", true},  {nullptr, true}};
    for (const auto &c : cases) {
        file("a.jpg")->properties.clear();
        // Reopened in each case, so a.jpg's row is back before the next removal.
        openFolder(photos.path());
        if (c.rating)
            file("a.jpg")->setProperty("rating", c.rating, false);
        window().removeBelowFourStars();
        bool listed = false;
        for (int position = 0; position < list().rowCount(); ++position)
            listed = listed || list().rowAt(position)->getName() == "a.jpg";
        EXPECT_EQ(c.stays, listed) << (c.rating ? c.rating : "no rating");
    }
}

namespace {

// Tells when the row it was added to is destroyed.
class Sentinel : public Fl_Widget {
public:
    // One pixel wide with an empty draw, so it adds nothing visible to the row it sits in.
    explicit Sentinel(bool *destroyed) : Fl_Widget(0, 0, 1, 1), destroyed(destroyed) {}
    ~Sentinel() override { *destroyed = true; }
    void draw() override {}

private:
    bool *destroyed;
};

}

TEST_F(Fltk13GUISelectionTest, removedRowsAreDestroyedWithTheList)
{
    file("a.jpg")->setProperty("rating", "1", false);
    bool destroyed = false;
    // Row 1 is a.jpg, rated 1, which the removal below takes out of the list.
    list().rowAt(1)->add(new Sentinel(&destroyed));
    window().removeBelowFourStars();
    // Removal takes the row out of the list without deleting it.
    EXPECT_FALSE(destroyed);
    openFolder(photos.path());
    settle();
    // Reopening the folder replaces the list, and the removed row is deleted then.
    EXPECT_TRUE(destroyed);
}

// Each answer holds through the saves that the window makes in this
// process, whether the row was left first or is still being typed.
TEST_F(Fltk13GUISelectionTest, aSaveKeepsTheAnswerGivenToTheQuestion)
{
    // Three ways the window saves: the Save menu action, Ctrl+S, and entering the folder's own
    // path in the path bar, which reopens it.
    enum Road { saveMenu, ctrlS, pathBar };
    const std::string database = photos / ".metadata.tvx";
    for (Road road : {saveMenu, ctrlS, pathBar})
        for (int answer : {answerYesToAll, answerNoToAll, answerCancel})
            for (bool leftFirst : {false, true}) {
                SCOPED_TRACE(testing::Message() << "road " << road << " answer " << answer << " left " << leftFirst);
                openFolder(photos.path());
                OutputCapture quiet;
                Fl::focus(&window());
                for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
                    file(name)->properties.clear();
                // "EXIF" is the source; the database shows it as note~SRC=EXIF.
                file("b.jpg")->setProperty("note", "old b", "EXIF", false);
                file("c.jpg")->setProperty("note", "old c", "EXIF", false);
                // Once saved and opened again, the database is an entry too.
                selectRows({positionOf("a.jpg"), positionOf("b.jpg"), positionOf("c.jpg")});
                answers = {answer};
                asked.clear();
                typeRow("note", "new");
                // When leftFirst is set, the question comes at the leaving; otherwise the save
                // itself applies the row still being typed.
                if (leftFirst)
                    clickOn(&window(), window().getPathInput());
                if (road == saveMenu)
                    Fltk13GUI::menuCallback(nullptr, reinterpret_cast<void *>(1));
                if (road == ctrlS)
                    sendKey(&window(), 's', FL_CTRL);
                if (road == pathBar) {
                    clickOn(&window(), window().getPathInput());
                    window().getPathInput()->value("");
                    typeText(&window(), photos.path());
                    sendKey(&window(), FL_Enter);
                    settle();
                }
                quiet.stop();
                // A row answered "Cancel" is asked about again before the
                // folder is left.
                EXPECT_EQ(road == pathBar && answer == answerCancel ? 2u : 1u, asked.size());
                std::string written = "note=new\nnote~SRC=manual\n\n";
                // a.jpg has no earlier note, so it always gets the new one. b.jpg and c.jpg get it
                // only on "Yes to all". d.jpg has no properties and gets no section.
                bool overwritten = answer == answerYesToAll;
                EXPECT_EQ("# meta data for files in this folder (file written by Tolvex)\n\n"
                          "[a.jpg]\n" + written +
                          "[b.jpg]\n" + (overwritten ? written : "note=old b\nnote~SRC=EXIF\n\n") +
                          "[c.jpg]\n" + (overwritten ? written : "note=old c\nnote~SRC=EXIF\n\n"),
                          fileContent(database));
            }
}

// "Cancel" decides nothing: every road that takes the editor away, its
// rows with it, asks about the row again first, and writes it by the answer
// given then. The press on the path bar that left the row was the first
// road, answered "Cancel".
TEST_F(Fltk13GUISelectionTest, aRowAnsweredCancelIsAskedAboutAgainBeforeItsEditorGoes)
{
    // Each road takes the editor away: moving the current row, a rating key, a click on another
    // row, the removal action, or reopening through the path bar.
    const struct {
        const char *name;
        std::function<void()> take;
    } roads[] = {
        {"Down", [this] { sendKey(&window(), FL_Down); }},
        {"rating key", [this] { sendKey(&window(), '3'); }},
        {"file row", [this] { clickOn(&window(), list().rowAt(4)->nameBox); }},
        {"remove all < 4 stars", [] { Fltk13GUI::menuCallback(nullptr, reinterpret_cast<void *>(5)); }},
        {"path bar",
         [this] {
             clickOn(&window(), window().getPathInput());
             window().getPathInput()->value("");
             typeText(&window(), photos.path());
             sendKey(&window(), FL_Enter);
         }},
    };
    for (const auto &road : roads) {
        SCOPED_TRACE(road.name);
        openFolder(photos.path());
        for (const char *name : {"a.jpg", "b.jpg"})
            file(name)->properties.clear();
        file("b.jpg")->setProperty("note", "old b", false);
        selectRows({positionOf("a.jpg"), positionOf("b.jpg")});
        // "Cancel" answers the leaving in the block below; "Yes to all" answers the road's
        // question.
        answers = {answerCancel, answerYesToAll};
        asked.clear();
        {
            OutputCapture quiet;
            typeRow("note", "new");
            clickOn(&window(), window().getPathInput());
        }
        // After "Cancel", b.jpg still holds its old note.
        EXPECT_EQ("old b", value("b.jpg", "note"));
        {
            OutputCapture quiet;
            Fl::focus(&window());
            road.take();
            settle();
        }
        // Exactly one more question was asked, and its answer is what wrote the note.
        EXPECT_EQ(2u, asked.size());
        EXPECT_EQ("new", value("b.jpg", "note"));
    }
}

// A row answered "Cancel" and then typed back to what it was last applied
// with has nothing left to ask: the removal goes on.
TEST_F(Fltk13GUISelectionTest, aRowAnsweredCancelThatHoldsWhatItWasAppliedWithKeepsNoRemovalBack)
{
    file("a.jpg")->setProperty("rating", "2", false);
    file("b.jpg")->setProperty("note", "old b", false);
    selectRows({1, 2});
    // "Yes to all" answers the first leaving, which writes "new". "Cancel" answers the leaving
    // after "newer" was typed.
    answers = {answerYesToAll, answerCancel};
    OutputCapture quiet;
    KeyValueGroup *row = typeRow("note", "new");
    clickOn(&window(), window().getPathInput());
    clickOn(&window(), row->valueInput);
    typeText(&window(), "er");
    clickOn(&window(), window().getPathInput());
    clickOn(&window(), row->valueInput);
    // Two backspaces take "newer" back to "new", the value the row was last applied with.
    sendKey(&window(), FL_BackSpace);
    sendKey(&window(), FL_BackSpace);
    Fltk13GUI::menuCallback(nullptr, reinterpret_cast<void *>(5));
    quiet.stop();
    EXPECT_EQ(2u, asked.size());
    EXPECT_EQ("new", value("b.jpg", "note"));
    // The removal asked nothing more and went on: five rows minus a.jpg leaves four.
    EXPECT_EQ(4, list().rowCount()) << "a.jpg, rated 2, was not removed";
}

namespace {

int questionsAsked = 0;

// Answers as the toolkit's question does, which takes the keyboard focus.
int askTakingTheFocus(const char *, const char *, const char *, const char *)
{
    // Takes the focus the way the toolkit's question does. That leaves the edited row and calls
    // for another apply while the first is still running.
    ++questionsAsked;
    Fl::focus(theGUI);
    return answerYesToAll;
}

}

TEST_F(Fltk13GUISelectionTest, anApplyAskedForWhileOneRunsReturnsAtOnce)
{
    file("a.jpg")->setProperty("note", "old a", false);
    file("b.jpg")->setProperty("note", "old b", false);
    selectRows({1, 2});
    {
        OutputCapture quiet;
        typeRow("note", "new");
    }
    questionsAsked = 0;
    askChoice = askTakingTheFocus;
    EXPECT_EQ("a.jpg\nb.jpg\n", applied());
    // A single question shows that the apply requested from inside the first returned without
    // asking.
    EXPECT_EQ(1, questionsAsked);
    EXPECT_EQ("new", value("b.jpg", "note"));
}
