/*
 * Drives the main window's property editor, which shows a file's key and value pairs as rows, and
 * checks its default rows, row layout, the empty row kept for new keys, and when typed values are
 * written to the selected files. Keys given an order in the configuration become dimmed default
 * rows, while other keys get rows only when a file holds them. Values go to every selected file.
 * In these tests a question is asked when a selected file already holds the key with another
 * value; answers supplies the reply and asked records each question.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include "F13FileList.h"
#include "F13KeyValueList.h"
#include "Fltk13GUI.h"
#include "GuiTest.h"
#include "MDApplication.h"

namespace {

// artist and userComment carry an order and become default rows; rating has only a description and
// gets a row only when a file holds it.
const char *const configuration = "[artist]\ndescription=Who took it\norder=0\n"
                                  "[rating]\ndescription=Stars\n"
                                  "[userComment]\ndescription=A note\norder=0\n";

class F13KeyValueListTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        configure(configuration);
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            writeTextFile(photos / name, "");
        openFolder(photos.path());
    }

    MDFile *file(const char *name) { return application().getFolder()->findFile(name); }
    F13KeyValueList &editor() { return *window().getKeyValueList(); }

    // Shows the file in the editor the window holds.
    void show(const char *name)
    {
        editor().setFile(file(name));
        settle();
    }

    std::vector<KeyValueGroup *> rows()
    {
        std::vector<KeyValueGroup *> found;
        // dynamic_cast filters the editor's children so that only KeyValueGroup rows are counted,
        // in child order.
        for (int i = 0; i < editor().children(); ++i)
            if (KeyValueGroup *r = dynamic_cast<KeyValueGroup *>(editor().child(i)))
                found.push_back(r);
        return found;
    }

    KeyValueGroup *row(size_t index) { return rows().at(index); }

    std::vector<std::string> rowTexts()
    {
        std::vector<std::string> texts;
        for (KeyValueGroup *r : rows())
            texts.push_back(r->getKey() + "=" + r->getValue());
        return texts;
    }

    void selectFiles(std::initializer_list<int> positions)
    {
        F13FileList *list = window().getFileList();
        for (int position : positions) {
            // FL_CTRL makes each select add to the selection rather than replace it, and the state
            // is cleared afterwards so later events carry no modifier.
            Fl::e_state = FL_CTRL;
            list->select(list->rowAt(position));
        }
        Fl::e_state = 0;
    }

    void focusKeyOf(int index)
    {
        clickOn(&window(), row(index)->keyInput);
    }

    // b.jpg has the artist Bob; a.jpg and b.jpg are selected, a.jpg is shown,
    // and text is typed into the value of its row at index.
    void typeForTwoFiles(size_t index, const std::string &text)
    {
        // Because b.jpg's artist comes from EXIF, the expected results show it with a source pair.
        file("b.jpg")->setProperty("artist", "Bob", "EXIF", false);
        // Positions 1 and 2 are a.jpg and b.jpg, because position 0 is the parent entry.
        selectFiles({1, 2});
        show("a.jpg");
        clickOn(&window(), row(index)->valueInput);
        typeText(&window(), text);
    }
};

std::vector<std::string> pairsOf(const MDFile *file)
{
    std::vector<std::string> pairs;
    // Pairs keep the order of the file's properties, so the expected vectors also check where each
    // source pair sits.
    for (const auto &property : file->properties)
        pairs.push_back(property->key + "=" + property->value);
    return pairs;
}

}

TEST_F(F13KeyValueListTest, aFileWithoutPropertiesShowsTheListedDefaultKeysAndAnEmptyRow)
{
    show("a.jpg");
    // With no properties only the two ordered keys appear, followed by one empty row for a new
    // key; rating is absent.
    EXPECT_EQ((std::vector<std::string>{"artist=", "userComment=", "="}), rowTexts());
    EXPECT_STREQ("Who took it", row(0)->keyInput->tooltip());
    // Default rows have an inactive key with the description as its tooltip, while the empty row's
    // key can be typed and has no tooltip.
    EXPECT_FALSE(row(0)->keyInput->active());
    EXPECT_EQ(0x00007700u, row(0)->keyInput->textcolor());
    EXPECT_TRUE(row(2)->keyInput->active());
    EXPECT_EQ(nullptr, row(2)->keyInput->tooltip());
    const int rowsTop = editor().y() + 1;
    for (int i = 0; i < 3; ++i) {
        // Rows sit 26 pixels apart, starting one pixel below the editor's top, and each is 20
        // pixels narrower than the editor.
        EXPECT_EQ(rowsTop + 26 * i, row(i)->y());
        EXPECT_EQ(editor().w() - 20, row(i)->w());
    }
}

TEST_F(F13KeyValueListTest, propertiesFillDefaultRowsOrAddRowsOfTheirOwn)
{
    MDFile *a = file("a.jpg");
    a->setProperty("userComment", "nice", "EXIF", false);
    a->setProperty("rating", "4", false);
    a->setProperty("userComment", "later", false);
    show("a.jpg");
    // userComment fills its default row and keeps the value nice, followed by its source pair;
    // rating is not a default key and gets an editable row of its own before the empty row.
    EXPECT_EQ((std::vector<std::string>{"artist=", "userComment=nice", "userComment~SRC=EXIF", "rating=4", "="}),
              rowTexts());
    EXPECT_TRUE(row(3)->keyInput->active());
    EXPECT_EQ(nullptr, row(3)->keyInput->tooltip());
}

TEST_F(F13KeyValueListTest, typingIntoTheBottomKeyAddsOneEmptyRow)
{
    show("a.jpg");
    focusKeyOf(2);
    // The first character typed into the empty key adds one empty row below it, going from 3 rows
    // to 4; further typing, or Enter in the new row, adds none.
    typeText(&window(), "k");
    EXPECT_EQ(4, editor().rowCount());
    typeText(&window(), "e");
    EXPECT_EQ(4, editor().rowCount());
    focusKeyOf(3);
    sendKey(&window(), FL_Enter);
    EXPECT_EQ(4, editor().rowCount());
}

TEST_F(F13KeyValueListTest, setValueAppendsBelowTheEmptyRowAndTheNextChangeAddsAnother)
{
    show("a.jpg");
    // setValue places its row under the empty row, so the empty row is no longer last, and typing
    // into it then adds one more row, giving 5.
    editor().setValue("rating", "3");
    EXPECT_EQ((std::vector<std::string>{"artist=", "userComment=", "=", "rating=3"}), rowTexts());
    focusKeyOf(2);
    typeText(&window(), "x");
    EXPECT_EQ(5, editor().rowCount());
}

// The value typed goes to the selection when the focus leaves its row; the
// default row pressed is neither edited nor written.
TEST_F(F13KeyValueListTest, aPressOnADimmedKeyKeepsTheRowBeingTyped)
{
    typeForTwoFiles(1, "typed");
    // The press on the dimmed artist key neither moves editing away from row 1 nor takes the
    // focus.
    clickOn(&window(), row(0)->keyInput);
    EXPECT_EQ(row(1), editor().getEditedRow());
    EXPECT_EQ(row(1)->valueInput, Fl::focus());
    OutputCapture quiet;
    clickOn(&window(), window().getPathInput());
    quiet.stop();
    // Leaving for the path input writes typed to both selected files without a question, since
    // neither held userComment; b.jpg keeps its artist.
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ((std::vector<std::string>{"userComment=typed", "userComment~SRC=manual"}), pairsOf(file("a.jpg")));
    EXPECT_EQ((std::vector<std::string>{"artist=Bob", "artist~SRC=EXIF", "userComment=typed", "userComment~SRC=manual"}),
              pairsOf(file("b.jpg")));
}

// The question asked on leaving the artist row gives the keyboard back to the
// row that Tab reached, which is edited from then on; the answered row, left
// again unchanged, is not asked about again.
TEST_F(F13KeyValueListTest, afterTheQuestionTheKeyboardGoesOnInTheRowReached)
{
    typeForTwoFiles(0, "Ann");
    // b.jpg's artist Bob differs from Ann, so leaving the row asks once; with no to all, b.jpg
    // keeps Bob while a.jpg gets Ann.
    answers = {answerNoToAll};
    OutputCapture quiet;
    sendKey(&window(), FL_Tab);
    EXPECT_EQ(1u, asked.size());
    EXPECT_EQ(row(1)->valueInput, Fl::focus());
    EXPECT_EQ(row(1), editor().getEditedRow());
    typeText(&window(), "note");
    // Shift+Tab writes the note to both files and goes back to the artist row, which then moves on
    // without a second question because its text did not change after it was applied.
    sendKey(&window(), FL_Tab, FL_SHIFT);
    EXPECT_EQ(row(0)->valueInput, Fl::focus());
    sendKey(&window(), FL_Tab);
    quiet.stop();
    EXPECT_EQ(1u, asked.size());
    EXPECT_EQ(row(1)->valueInput, Fl::focus());
    EXPECT_EQ((std::vector<std::string>{"artist=Ann", "artist~SRC=manual", "userComment=note", "userComment~SRC=manual"}),
              pairsOf(file("a.jpg")));
    EXPECT_EQ((std::vector<std::string>{"artist=Bob", "artist~SRC=EXIF", "userComment=note", "userComment~SRC=manual"}),
              pairsOf(file("b.jpg")));
}

// A commit writes what was typed since the row was last applied, by the rules
// of leaving the row; an applied row is not written again.
TEST_F(F13KeyValueListTest, aCommitAppliesARowTypedSinceItWasLastApplied)
{
    selectFiles({1});
    show("a.jpg");
    editor().beginEdit(row(1));
    OutputCapture quiet;
    // Committing a row where nothing was typed writes nothing.
    editor().commitEdit();
    EXPECT_TRUE(file("a.jpg")->properties.empty());
    row(1)->setValue("x");
    // A value typed and then erased back to its starting text counts as unchanged.
    row(1)->setValue("");
    editor().commitEdit();
    EXPECT_TRUE(file("a.jpg")->properties.empty());
    row(1)->setValue("a note");
    editor().commitEdit();
    EXPECT_EQ((std::vector<std::string>{"userComment=a note", "userComment~SRC=manual"}), pairsOf(file("a.jpg")));
    file("a.jpg")->properties.clear();
    // Once applied, the row is not written again, even though the file's properties were cleared.
    editor().commitEdit();
    EXPECT_TRUE(file("a.jpg")->properties.empty());
    row(1)->setValue("applied");
    // applyEditedProperty marks the typed value as applied, so the following commit writes
    // nothing.
    window().applyEditedProperty();
    file("a.jpg")->properties.clear();
    editor().commitEdit();
    EXPECT_TRUE(file("a.jpg")->properties.empty());
}

// Renamed and saved, while typing or after leaving the row: the new key is
// written once, the old one stays, and a file that has the new key is asked
// about.
TEST_F(F13KeyValueListTest, aRenamedKeyIsWrittenOnce)
{
    // Runs once saving while the key is still being edited, and once after the focus has left the
    // row.
    for (bool leftFirst : {false, true}) {
        SCOPED_TRACE(leftFirst);
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            file(name)->properties.clear();
        file("a.jpg")->setProperty("place", "Ann", false);
        file("c.jpg")->setProperty("location", "own", false);
        window().getFileList()->clearSelection();
        selectFiles({1, 2, 3});
        editor().clear();
        show("a.jpg");
        // Row 2 holds place, after the two default rows.
        KeyValueGroup *place = row(2);
        clickOn(&window(), place->keyInput);
        place->keyInput->value("location");
        answers = {answerNoToAll};
        asked.clear();
        OutputCapture quiet;
        if (leftFirst)
            clickOn(&window(), window().getPathInput());
        Fltk13GUI::menuCallback(nullptr, reinterpret_cast<void *>(1));
        quiet.stop();
        // Only c.jpg already holds location, so one question is asked; after no to all, a.jpg
        // keeps place and gains location, b.jpg gains location, and c.jpg keeps own.
        EXPECT_EQ(1u, asked.size());
        EXPECT_EQ((std::vector<std::string>{"place=Ann", "location=Ann", "location~SRC=manual"}),
                  pairsOf(file("a.jpg")));
        EXPECT_EQ((std::vector<std::string>{"location=Ann", "location~SRC=manual"}), pairsOf(file("b.jpg")));
        EXPECT_EQ((std::vector<std::string>{"location=own"}), pairsOf(file("c.jpg")));
    }
}

// A save with nothing selected writes nothing, as leaving the row does.
TEST_F(F13KeyValueListTest, withNothingSelectedTheCommitWritesNothing)
{
    show("b.jpg");
    clickOn(&window(), row(0)->valueInput);
    row(0)->setValue("Bob");
    // The save succeeds, yet with nothing selected the typed Bob reaches no file, not even the one
    // shown.
    ASSERT_TRUE(window().save());
    EXPECT_TRUE(file("b.jpg")->properties.empty());
}

TEST_F(F13KeyValueListTest, openingAFolderEmptiesTheEditor)
{
    show("a.jpg");
    editor().beginEdit(row(0));
    // Reopening the folder drops the rows, the edited row and the shown file.
    openFolder(photos.path());
    EXPECT_EQ(0, editor().rowCount());
    EXPECT_EQ(nullptr, editor().getEditedRow());
    EXPECT_EQ(nullptr, editor().getFile());
}
