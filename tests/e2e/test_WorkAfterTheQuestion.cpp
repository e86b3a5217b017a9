#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "BackgroundProgram.h"
#include "DesktopOpenerStub.h"
#include "ExifBuilder.h"
#include "JpegFiles.h"
#include "MainWindowPlaces.h"
#include "ProgramRun.h"
#include "TestFiles.h"
#include "WindowManager.h"

namespace {

const std::string header = "# meta data for files in this folder (file written by Tolvex)\n\n";

Bytes artistAndCopyrightJpeg(const std::string &artist, const std::string &copyright)
{
    ExifIfd ifd0;
    ifd0.text(0x13B, artist).text(0x8298, copyright);
    return exifJpeg(tiffBlock(ifd0));
}

std::string exifPairs(const std::string &artist, const std::string &copyright)
{
    return "artist=" + artist + "\nartist~SRC=EXIF\ncopyright=" + copyright + "\ncopyright~SRC=EXIF\n";
}

std::string manualPair(const std::string &key, const std::string &value)
{
    return key + "=" + value + "\n" + key + "~SRC=manual\n";
}

std::string section(const std::string &name, const std::string &pairs)
{
    return "[" + name + "]\n" + pairs + "\n";
}

// The ways of answering the overwrite question: Return gives "No to
// all", the button the toolkit puts the focus on, and Escape "Cancel"; a
// click on a button.
enum class Answer { returnKey, clickNoToAll, clickYesToAll, escapeKey, clickCancel };

std::string caseName(Answer answer)
{
    const char *const names[] = {"ByReturn", "ByClickOnNoToAll", "ByClickOnYesToAll", "ByEscape", "ByClickOnCancel"};
    return names[static_cast<int>(answer)];
}

// A case's name, in the test's name and in its messages.
template <typename Case>
auto operator<<(std::ostream &out, const Case &c) -> decltype(caseName(c), out)
{
    return out << caseName(c);
}

struct NameOfTheCase {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case> &info) const
    {
        return caseName(info.param);
    }
};

// What b.jpg holds once " Dana" typed after the artist of a.jpg and b.jpg
// is applied, and what the database then holds.
std::string bAfter(Answer answer)
{
    return answer == Answer::clickYesToAll ? manualPair("artist", "Beatrix Dana") + "copyright=B. Rights\ncopyright~SRC=EXIF\n"
                                           : exifPairs("Beatrix", "B. Rights");
}

std::string afterTheArtistOfTwo(Answer answer)
{
    return header + section("a.jpg", manualPair("artist", "Beatrix Dana")) + section("b.jpg", bAfter(answer)) +
           section("c.jpg", exifPairs("Calvin", "C. Rights"));
}

// Rows: "..", a.jpg, b.jpg (artist and copyright from EXIF), c.jpg (the
// same), d.jpg, sub. The fixed rows of the editor come first.
class ProgramWithAQuestion : public testing::Test {
protected:
    void SetUp() override { startIn(photos.path()); }

    // Writes the rows' entries into folder and opens it.
    void startIn(const std::string &folder)
    {
        writeBinaryFile(folder + "/a.jpg", encodeJpeg(64, 48));
        writeBinaryFile(folder + "/b.jpg", artistAndCopyrightJpeg("Beatrix", "B. Rights"));
        writeBinaryFile(folder + "/c.jpg", artistAndCopyrightJpeg("Calvin", "C. Rights"));
        writeBinaryFile(folder + "/d.jpg", encodeJpeg(64, 48));
        makeFolder(folder + "/sub");
        program = std::make_unique<RunningProgram>(std::vector<std::string>{folder});
        window = program->waitForWindow(mainWindowTitle);
        ASSERT_FALSE(window.empty()) << program->err();
        program->focus(window);
    }

public:
    static int rowOf(const std::string &key)
    {
        std::vector<std::string> keys = fixedRowKeys();
        return static_cast<int>(std::find(keys.begin(), keys.end(), key) - keys.begin());
    }

    void clickValueOf(const std::string &key) { program->click(window, valueX, propertyRowY(rowOf(key))); }

protected:
    // a.jpg and b.jpg are selected and b.jpg shown; " Dana" is typed after
    // its artist.
    void typeOnTheArtistOfTwo()
    {
        program->click(window, nameX, fileRowY(1));
        program->click(window, nameX, fileRowY(2), "ctrl");
        clickValueOf("artist");
        program->key(window, "End");
        program->type(window, " Dana");
    }

    // The rows first to last are selected and the last shown; "Zed"
    // replaces its artist, then the keys are pressed.
    void typeZedAsTheArtistOf(int first, int last, const std::string &keys)
    {
        program->click(window, nameX, fileRowY(first));
        program->click(window, nameX, fileRowY(last), "shift");
        clickValueOf("artist");
        program->key(window, "ctrl+a");
        program->type(window, "Zed");
        program->key(window, keys);
    }

    void answerQuestion(Answer answer)
    {
        std::string question = program->waitForUntitledWindow();
        ASSERT_FALSE(question.empty()) << "no question";
        if (answer == Answer::returnKey || answer == Answer::escapeKey)
            program->key(question, answer == Answer::returnKey ? "Return" : "Escape");
        else
            program->clickAnswer(question, answer == Answer::clickCancel ? 0 : answer == Answer::clickNoToAll ? 1 : 2);
        EXPECT_TRUE(eventually([&] { return program->waitForUntitledWindow(0).empty(); }));
    }

    // True once the database holds exactly content.
    bool databaseBecomes(const std::string &content, const std::string &folder)
    {
        return eventually([&] { return fileContent(folder + "/.metadata.tvx") == content; });
    }

    // The artist typed for a.jpg and b.jpg has been applied and sub opened:
    // Escape ends the program, which saves sub, without properties.
    void expectTheArtistOfTwoAndSubOpened(Answer answer)
    {
        EXPECT_TRUE(databaseBecomes(afterTheArtistOfTwo(answer), photos.path()))
            << fileContent(photos / ".metadata.tvx");
        program->key(window, "Escape");
        EXPECT_EQ(0, program->waitForExit());
        EXPECT_EQ(header, fileContent(photos / "sub/.metadata.tvx"));
    }

    // A folder in the place of the database: saves fail until it goes.
    void blockDatabase() { makeFolder(photos / ".metadata.tvx/in the way"); }
    void unblockDatabase() { std::filesystem::remove_all(photos / ".metadata.tvx"); }

    TempFolder photos;
    std::unique_ptr<RunningProgram> program;
    std::string window;
};

// Where the focus is once the question is answered: the userComment row of
// the editor, the path bar, or the window, after a click on a file row.
enum class Reached { userComment, pathBar, window };

// A way out of the row being typed, and what the user does next where the
// focus went.
struct LeaveRoad {
    const char *name;
    const char *typedKey;
    void (*leave)(ProgramWithAQuestion &, RunningProgram &, const std::string &window);
    void (*goOn)(RunningProgram &, const std::string &window, const std::string &folder);
    Reached reached;
};

void typeZed(RunningProgram &program, const std::string &window, const std::string &)
{
    program.type(window, "Zed");
}

struct LeaveCase {
    LeaveRoad road;
    Answer answer;
};

std::string caseName(const LeaveCase &c)
{
    return c.road.name + caseName(c.answer);
}

using Window = const std::string &;
using Fixture = ProgramWithAQuestion;

const LeaveRoad leaveRoads[] = {
    {"Tab", "artist", [](Fixture &, RunningProgram &p, Window w) { p.key(w, "Tab"); }, typeZed, Reached::userComment},
    {"ShiftTab", "copyright", [](Fixture &, RunningProgram &p, Window w) { p.key(w, "shift+Tab"); }, typeZed,
     Reached::userComment},
    {"Return", "artist", [](Fixture &, RunningProgram &p, Window w) { p.key(w, "Return"); }, typeZed,
     Reached::userComment},
    {"ClickOnAnotherRow", "artist", [](Fixture &f, RunningProgram &, Window) { f.clickValueOf("userComment"); },
     typeZed, Reached::userComment},
    // The save leaves the focus in the row; Tab then leaves the row answered.
    {"SaveMenu", "artist",
     [](Fixture &, RunningProgram &p, Window w) {
         p.click(w, fileMenuX, fileMenuY);
         p.click(w, menuItemX, saveItemY);
     },
     [](RunningProgram &p, Window w, const std::string &folder) {
         p.key(w, "Tab");
         typeZed(p, w, folder);
     },
     Reached::userComment},
    {"ClickOnThePathBar", "artist", [](Fixture &, RunningProgram &p, Window w) { p.click(w, pathInputX, pathInputY); },
     [](RunningProgram &p, Window w, const std::string &folder) {
         p.key(w, "ctrl+a");
         p.type(w, folder + "/sub");
         p.key(w, "Return");
     },
     Reached::pathBar},
    // d.jpg becomes the current row; the rating key rates it.
    {"ClickOnTheFileList", "artist", [](Fixture &, RunningProgram &p, Window w) { p.click(w, nameX, fileRowY(4)); },
     [](RunningProgram &p, Window w, const std::string &) { p.key(w, "3"); }, Reached::window},
};

std::vector<LeaveCase> everyLeaveRoadAndAnswer()
{
    std::vector<LeaveCase> cases;
    for (const LeaveRoad &road : leaveRoads)
        for (Answer answer : {Answer::returnKey, Answer::clickNoToAll})
            cases.push_back({road, answer});
    return cases;
}

class LeavingTheRowBeingTyped : public ProgramWithAQuestion, public testing::WithParamInterface<LeaveCase> {
protected:
    void leaveAnswerAndGoOn();
};

// The fixture with openbox managing the screen before the program starts.
template <class Fixture>
class WithAWindowManager : public Fixture {
protected:
    void SetUp() override
    {
        windowManager = std::make_unique<WindowManager>();
        ASSERT_TRUE(windowManager->managing());
        Fixture::SetUp();
    }

    std::unique_ptr<WindowManager> windowManager;
};

// The manager, not only the test, gives the focus back to the main window
// once the question has closed.
class LeavingTheRowUnderAWindowManager : public WithAWindowManager<LeavingTheRowBeingTyped> {};

}

// The three photographs are selected and a.jpg shown. The answer holds
// through a save and the exit, and the keyboard works in the row reached.
void LeavingTheRowBeingTyped::leaveAnswerAndGoOn()
{
    const LeaveCase &c = GetParam();
    program->click(window, nameX, fileRowY(3));
    program->click(window, nameX, fileRowY(1), "shift");
    clickValueOf(c.road.typedKey);
    program->type(window, "Dana");
    c.road.leave(*this, *program, window);
    answerQuestion(c.answer);

    program->key(window, "ctrl+s");
    std::string kept = header + section("a.jpg", manualPair(c.road.typedKey, "Dana")) +
                       section("b.jpg", exifPairs("Beatrix", "B. Rights")) +
                       section("c.jpg", exifPairs("Calvin", "C. Rights"));
    EXPECT_TRUE(databaseBecomes(kept, photos.path())) << fileContent(photos / ".metadata.tvx");

    c.road.goOn(*program, window, photos.path());
    program->key(window, "Escape");
    EXPECT_EQ(0, program->waitForExit()) << "a second question";
    std::string zed = manualPair("userComment", "Zed");
    switch (c.road.reached) {
    case Reached::userComment:
        EXPECT_EQ(header + section("a.jpg", manualPair(c.road.typedKey, "Dana") + zed) +
                      section("b.jpg", exifPairs("Beatrix", "B. Rights") + zed) +
                      section("c.jpg", exifPairs("Calvin", "C. Rights") + zed),
                  fileContent(photos / ".metadata.tvx"));
        break;
    case Reached::pathBar:
        EXPECT_EQ(kept, fileContent(photos / ".metadata.tvx"));
        EXPECT_EQ(header, fileContent(photos / "sub/.metadata.tvx"));
        break;
    case Reached::window:
        EXPECT_EQ(kept + section("d.jpg", manualPair("rating", "3")), fileContent(photos / ".metadata.tvx"));
        break;
    }
}

TEST_P(LeavingTheRowBeingTyped, keepsTheAnswerAndTheKeyboardGoesOnInTheRowReached)
{
    leaveAnswerAndGoOn();
}

TEST_P(LeavingTheRowUnderAWindowManager, keepsTheAnswerAndTheKeyboardGoesOnInTheRowReached)
{
    leaveAnswerAndGoOn();
}

INSTANTIATE_TEST_SUITE_P(Roads, LeavingTheRowBeingTyped, testing::ValuesIn(everyLeaveRoadAndAnswer()), NameOfTheCase());
INSTANTIATE_TEST_SUITE_P(Roads, LeavingTheRowUnderAWindowManager, testing::ValuesIn(everyLeaveRoadAndAnswer()),
                         NameOfTheCase());

namespace {

// A press on the file list that leaves the row being typed.
enum class Press { ctrlClick, shiftClick, folderArrow };

struct PressCase {
    Press press;
    Answer answer;
};

std::string pressName(Press press)
{
    const char *const names[] = {"CtrlClick", "ShiftClick", "FolderArrow"};
    return names[static_cast<int>(press)];
}

std::string caseName(const PressCase &c)
{
    return pressName(c.press) + caseName(c.answer);
}

class PressThatRaisedTheQuestion : public ProgramWithAQuestion, public testing::WithParamInterface<PressCase> {};

std::vector<PressCase> everyPressAndAnswer()
{
    std::vector<PressCase> cases;
    for (Press press : {Press::ctrlClick, Press::shiftClick, Press::folderArrow})
        for (Answer answer : {Answer::returnKey, Answer::clickYesToAll})
            cases.push_back({press, answer});
    return cases;
}

}

// a.jpg and b.jpg are selected and b.jpg shown; its artist is typed on. The
// press on d.jpg, or on the arrow of sub, then does what it does without a
// question: the next edit reaches the rows that the press selected.
TEST_P(PressThatRaisedTheQuestion, completesWithItsOwnKeysAndWidget)
{
    const PressCase &c = GetParam();
    typeOnTheArtistOfTwo();
    if (c.press == Press::folderArrow)
        program->click(window, rowButtonX, fileRowY(5));
    else
        program->click(window, nameX, fileRowY(4), c.press == Press::ctrlClick ? "ctrl" : "shift");
    answerQuestion(c.answer);

    std::string a = manualPair("artist", "Beatrix Dana");
    std::string b = bAfter(c.answer);
    std::string cc = exifPairs("Calvin", "C. Rights");
    if (c.press == Press::folderArrow) {
        expectTheArtistOfTwoAndSubOpened(c.answer);
        return;
    }
    clickValueOf("userComment");
    program->type(window, "K");
    program->key(window, "ctrl+s");
    std::string k = manualPair("userComment", "K");
    bool ctrl = c.press == Press::ctrlClick;
    std::string expected = header + section("a.jpg", a + (ctrl ? k : "")) + section("b.jpg", b + k) +
                           section("c.jpg", cc + (ctrl ? "" : k)) + section("d.jpg", k);
    EXPECT_TRUE(databaseBecomes(expected, photos.path())) << fileContent(photos / ".metadata.tvx");
}

INSTANTIATE_TEST_SUITE_P(Presses, PressThatRaisedTheQuestion, testing::ValuesIn(everyPressAndAnswer()),
                         NameOfTheCase());

namespace {

class PathButtonThatRaisedTheQuestion : public ProgramWithAQuestion, public testing::WithParamInterface<Answer> {};

}

// a.jpg and b.jpg are selected and b.jpg shown; its artist is typed on. The
// press on "Path" opens the folder chooser once the question is answered,
// and the button is not left drawn pressed.
TEST_P(PathButtonThatRaisedTheQuestion, opensTheFolderChooserOnceAnswered)
{
    Answer answer = GetParam();
    typeOnTheArtistOfTwo();
    // The window has been drawn by now.
    std::string unpressed = windowPixel(window, pathButtonFaceX, pathButtonFaceY);
    program->click(window, pathButtonX, pathButtonY);
    answerQuestion(answer);
    std::string chooser = program->waitForWindow("Open");
    ASSERT_FALSE(chooser.empty()) << "no folder chooser";
    program->key(chooser, "Escape");
    ASSERT_TRUE(program->waitUntilChooserReturns(chooser, window));
    EXPECT_TRUE(eventually([&] { return windowPixel(window, pathButtonFaceX, pathButtonFaceY) == unpressed; }))
        << "drawn pressed";

    program->key(window, "ctrl+s");
    EXPECT_TRUE(databaseBecomes(afterTheArtistOfTwo(answer), photos.path())) << fileContent(photos / ".metadata.tvx");
    program->key(window, "Escape");
    EXPECT_EQ(0, program->waitForExit());
}

INSTANTIATE_TEST_SUITE_P(Answers, PathButtonThatRaisedTheQuestion,
                         testing::Values(Answer::returnKey, Answer::clickYesToAll),
                         NameOfTheCase());

namespace {

// An input that has the keyboard focus when a save fails, and what the user
// types there once the alert or the question is answered: the edit of a.jpg
// typed on, or the path that the bar then opens (sub, saved empty).
struct FailedSaveRoad {
    const char *name;
    void (*toTheFailure)(ProgramWithAQuestion &, RunningProgram &, const std::string &window, const std::string &folder);
    const char *typedAfter, *saveKey;
    const char *editKey, *editValue;
    bool opensSub;
};

const FailedSaveRoad failedSaveRoads[] = {
    // The alert "Could not save the changes to ...".
    {"CtrlSInTheEditor",
     [](Fixture &f, RunningProgram &p, Window w, const std::string &) {
         f.clickValueOf("userComment");
         p.type(w, "Dana");
         p.key(w, "ctrl+s");
     },
     " Zed", "ctrl+s", "userComment", "Dana Zed", false},
    // The question "Open the other folder anyway?", whose Return answers
    // "Cancel"; the bar shows the open folder again.
    {"ReturnInThePathBar",
     [](Fixture &, RunningProgram &p, Window w, const std::string &folder) {
         p.key(w, "3");
         p.click(w, pathInputX, pathInputY);
         p.key(w, "ctrl+a");
         p.type(w, folder + "/sub");
         p.key(w, "Return");
     },
     "/sub", "Return", "rating", "3", true},
};

struct FailedSaveCase {
    FailedSaveRoad road;
    bool byReturn;
};

std::string caseName(const FailedSaveCase &c)
{
    return std::string(c.road.name) + (c.byReturn ? "AnsweredByReturn" : "AnsweredByAClick");
}

class KeyboardAfterAFailedSave : public ProgramWithAQuestion, public testing::WithParamInterface<FailedSaveCase> {};

std::vector<FailedSaveCase> everyFailedSaveRoadAndAnswer()
{
    std::vector<FailedSaveCase> cases;
    for (const FailedSaveRoad &road : failedSaveRoads)
        for (bool byReturn : {true, false})
            cases.push_back({road, byReturn});
    return cases;
}

}

// a.jpg is selected and shown; the database cannot be written. The answer's
// only button, or "Cancel", is the rightmost.
TEST_P(KeyboardAfterAFailedSave, goesOnInTheInputThatHadTheFocus)
{
    const FailedSaveCase &c = GetParam();
    program->click(window, nameX, fileRowY(1));
    blockDatabase();
    c.road.toTheFailure(*this, *program, window, photos.path());
    std::string question = program->waitForUntitledWindow();
    ASSERT_FALSE(question.empty()) << "no alert or question";
    if (c.byReturn)
        program->key(question, "Return");
    else
        program->clickAnswer(question, 0);
    ASSERT_TRUE(eventually([&] { return program->waitForUntitledWindow(0).empty(); }));

    program->type(window, c.road.typedAfter);
    unblockDatabase();
    program->key(window, c.road.saveKey);
    std::string edit = manualPair(c.road.editKey, c.road.editValue);
    EXPECT_TRUE(databaseBecomes(header + section("a.jpg", edit) + section("b.jpg", exifPairs("Beatrix", "B. Rights")) +
                                    section("c.jpg", exifPairs("Calvin", "C. Rights")),
                                photos.path()))
        << fileContent(photos / ".metadata.tvx");
    program->key(window, "Escape");
    EXPECT_EQ(0, program->waitForExit());
    if (c.road.opensSub) {
        EXPECT_EQ(header, fileContent(photos / "sub/.metadata.tvx"));
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, KeyboardAfterAFailedSave, testing::ValuesIn(everyFailedSaveRoadAndAnswer()),
                         NameOfTheCase());

namespace {

// What follows "Cancel" on the question that leaving the artist row asked:
// the row is left again, or the program is left at once.
enum class AfterCancel { tabAgain, escapeAtOnce };

struct CancelCase {
    AfterCancel after;
    Answer cancel, then;
};

std::string caseName(const CancelCase &c)
{
    return std::string(c.after == AfterCancel::tabAgain ? "TabAgain" : "EscapeAtOnce") + "Cancelled" +
           caseName(c.cancel) + "Answered" + caseName(c.then);
}

class RowAnsweredCancel : public ProgramWithAQuestion, public testing::WithParamInterface<CancelCase> {};

}

// The three photographs are selected and c.jpg shown; "Zed" replaces its
// artist and Tab leaves the row. "Cancel" writes a.jpg, which lacks an
// artist, and decides nothing more: the row is asked about again when it is
// left again, or at the exit.
TEST_P(RowAnsweredCancel, isAskedAboutAgain)
{
    const CancelCase &c = GetParam();
    typeZedAsTheArtistOf(1, 3, "Tab");
    answerQuestion(c.cancel);
    if (c.after == AfterCancel::tabAgain) {
        clickValueOf("artist");
        program->key(window, "Tab");
        answerQuestion(c.then);
        program->key(window, "ctrl+s");
    } else {
        program->key(window, "Escape");
        answerQuestion(c.then);
        EXPECT_EQ(0, program->waitForExit());
    }

    // The userComment row, reached by Tab and left, is applied as it is.
    std::string zed = manualPair("artist", "Zed"), comment = manualPair("userComment", "");
    bool overwritten = c.then == Answer::clickYesToAll;
    std::string b = overwritten ? zed + "copyright=B. Rights\ncopyright~SRC=EXIF\n" : exifPairs("Beatrix", "B. Rights");
    std::string cc = overwritten ? zed + "copyright=C. Rights\ncopyright~SRC=EXIF\n" : exifPairs("Calvin", "C. Rights");
    EXPECT_TRUE(databaseBecomes(header + section("a.jpg", zed + comment) + section("b.jpg", b + comment) +
                                    section("c.jpg", cc + comment),
                                photos.path()))
        << fileContent(photos / ".metadata.tvx");
}

INSTANTIATE_TEST_SUITE_P(Roads, RowAnsweredCancel,
                         testing::Values(CancelCase{AfterCancel::tabAgain, Answer::escapeKey, Answer::returnKey},
                                         CancelCase{AfterCancel::tabAgain, Answer::clickCancel, Answer::clickYesToAll},
                                         CancelCase{AfterCancel::escapeAtOnce, Answer::escapeKey, Answer::returnKey},
                                         CancelCase{AfterCancel::escapeAtOnce, Answer::clickCancel,
                                                    Answer::clickYesToAll}),
                         NameOfTheCase());

namespace {

// View > "&remove all < 4 stars", by the mouse or by Alt+V then r.
struct RemovalCase {
    bool byMouse;
    Answer answer;
};

std::string caseName(const RemovalCase &c)
{
    return std::string(c.byMouse ? "ByTheMouse" : "ByAltV") + "Answered" + caseName(c.answer);
}

void chooseTheRemoval(RunningProgram &program, const std::string &window, bool byMouse)
{
    if (byMouse) {
        program.click(window, viewMenuX, fileMenuY);
        program.click(window, viewItemX, removeItemY);
    } else {
        program.key(window, "alt+v r");
    }
}

class RemovalWhileTyping : public ProgramWithAQuestion, public testing::WithParamInterface<RemovalCase> {};

class RemovalAnsweredCancel : public ProgramWithAQuestion, public testing::WithParamInterface<RemovalCase> {};

}

// The removal clears the selection that the row being typed belongs to: it
// applies the row first, as leaving the editor does.
TEST_P(RemovalWhileTyping, appliesTheRowFirst)
{
    const RemovalCase &c = GetParam();
    typeOnTheArtistOfTwo();
    chooseTheRemoval(*program, window, c.byMouse);
    answerQuestion(c.answer);
    program->key(window, "ctrl+s");
    EXPECT_TRUE(databaseBecomes(afterTheArtistOfTwo(c.answer), photos.path())) << fileContent(photos / ".metadata.tvx");
}

INSTANTIATE_TEST_SUITE_P(Menu, RemovalWhileTyping,
                         testing::Values(RemovalCase{true, Answer::returnKey}, RemovalCase{true, Answer::clickYesToAll},
                                         RemovalCase{false, Answer::returnKey},
                                         RemovalCase{false, Answer::clickYesToAll}),
                         NameOfTheCase());

// d.jpg is rated 2, then " Dana" is typed after the artist of a.jpg and
// b.jpg. "Cancel" stops the removal: d.jpg keeps its row, which a click then
// rates 5, and the selection stays, to which the click, leaving the row,
// writes the artist once asked again.
TEST_P(RemovalAnsweredCancel, removesNothingAndKeepsTheSelection)
{
    const RemovalCase &c = GetParam();
    program->click(window, nameX, fileRowY(4));
    program->key(window, "2");
    typeOnTheArtistOfTwo();
    chooseTheRemoval(*program, window, c.byMouse);
    answerQuestion(c.answer);
    program->click(window, nameX, fileRowY(4));
    answerQuestion(Answer::clickYesToAll);
    program->key(window, "5");
    program->key(window, "Escape");
    EXPECT_EQ(0, program->waitForExit()) << "a second question";
    EXPECT_EQ(afterTheArtistOfTwo(Answer::clickYesToAll) + section("d.jpg", manualPair("rating", "5")),
              fileContent(photos / ".metadata.tvx"));
}

INSTANTIATE_TEST_SUITE_P(Menu, RemovalAnsweredCancel,
                         testing::Values(RemovalCase{true, Answer::clickCancel}, RemovalCase{false, Answer::escapeKey}),
                         NameOfTheCase());

namespace {

// Where the main window stands on the screen, and how high it is. The
// toolkit's own question opened under the pointer, with a button there, at
// the second and third. The fourth is 300 pixels high: the press lands on
// the value of b.jpg's bottom row, near the middle of the window, where the
// question centred over the window would put "Yes to all".
struct WindowPlace {
    int x, y, height;
    Answer answer;
};

const int fullHeight = 800, bottomRowValueX = 450, bottomRowValueY = 175;

std::string caseName(const WindowPlace &place)
{
    std::string height = place.height != fullHeight ? "Height" + std::to_string(place.height) : "";
    return "At" + std::to_string(place.x) + "x" + std::to_string(place.y) + height + caseName(place.answer);
}

class DoubleClickThatRaisedTheQuestion : public ProgramWithAQuestion,
                                        public testing::WithParamInterface<WindowPlace> {};

class KeysTypedAhead : public ProgramWithAQuestion, public testing::WithParamInterface<Answer> {};

}

// A double-click on d.jpg, or on a value, while the artist is typed for
// a.jpg and b.jpg: the first click raises the question, the second comes
// once it is shown, at the same place; only the user's answer answers it.
TEST_P(DoubleClickThatRaisedTheQuestion, isNotAnsweredByItsSecondClick)
{
    const WindowPlace &place = GetParam();
    commandOutput("xdotool windowmove --sync " + window + " " + std::to_string(place.x) + " " +
                  std::to_string(place.y) + " windowsize --sync " + window + " 1000 " + std::to_string(place.height));
    bool onAValue = place.height != fullHeight;
    int x = onAValue ? bottomRowValueX : nameX, y = onAValue ? bottomRowValueY : fileRowY(4);
    typeOnTheArtistOfTwo();
    program->click(window, x, y);
    ASSERT_FALSE(program->waitForUntitledWindow().empty()) << "no question";
    program->click(window, x, y);
    answerQuestion(place.answer);
    program->key(window, "ctrl+s");
    EXPECT_TRUE(databaseBecomes(afterTheArtistOfTwo(place.answer), photos.path()))
        << fileContent(photos / ".metadata.tvx");
}

INSTANTIATE_TEST_SUITE_P(Places, DoubleClickThatRaisedTheQuestion,
                         testing::Values(WindowPlace{0, 0, fullHeight, Answer::returnKey},
                                         WindowPlace{300, 100, fullHeight, Answer::clickYesToAll},
                                         WindowPlace{280, 224, fullHeight, Answer::returnKey},
                                         WindowPlace{0, 0, 300, Answer::returnKey}),
                         NameOfTheCase());

// Tab leaves the artist typed for a.jpg and b.jpg, and a space is typed on
// before the program, held back, has shown the question: the space would
// press "No to all", which has the focus.
TEST_P(KeysTypedAhead, doNotAnswerTheQuestion)
{
    Answer answer = GetParam();
    typeOnTheArtistOfTwo();
    program->pause();
    program->key(window, "Tab space");
    program->resume();
    answerQuestion(answer);
    program->key(window, "ctrl+s");
    EXPECT_TRUE(databaseBecomes(afterTheArtistOfTwo(answer), photos.path())) << fileContent(photos / ".metadata.tvx");
}

INSTANTIATE_TEST_SUITE_P(Answers, KeysTypedAhead, testing::Values(Answer::returnKey, Answer::clickYesToAll),
                         NameOfTheCase());

namespace {

// A press on an input that leaves the artist typed for a.jpg and b.jpg: on
// b.jpg's copyright or on the path bar, past the end of its text, or on the
// copyright dragged back to the start of its text.
struct InputPress {
    bool pathBar, drag;
    Answer answer;
};

std::string caseName(const InputPress &c)
{
    return std::string(c.pathBar ? "PathBar" : c.drag ? "CopyrightDragged" : "Copyright") + caseName(c.answer);
}

class PressOnAnInputThatRaisedTheQuestion : public ProgramWithAQuestion,
                                           public testing::WithParamInterface<InputPress> {};

// Past the end of the copyright's value and of the path, and the first
// pixel of a value.
const int valueEndX = 470, pathEndX = 205, valueStartX = 345;

// True once the value at y is drawn with a selection, in the toolkit's
// selection colour.
bool showsASelection(const std::string &window, int y)
{
    std::string crop = std::to_string(valueEndX - valueStartX) + "x10+" + std::to_string(valueStartX) + "+" +
                       std::to_string(y - 5);
    return commandOutput("import -window " + window + " -crop " + crop + " -depth 8 txt:- 2>/dev/null")
               .find("#000080") != std::string::npos;
}

}

// The press puts the text cursor, and a drag its selection, where they were
// made, as they do without a question.
TEST_P(PressOnAnInputThatRaisedTheQuestion, completesAtItsOwnPlace)
{
    const InputPress &c = GetParam();
    typeOnTheArtistOfTwo();
    int y = c.pathBar ? pathInputY : propertyRowY(rowOf("copyright"));
    std::string at = " " + std::to_string(c.pathBar ? pathEndX : valueEndX) + " " + std::to_string(y);
    if (c.drag) {
        // Return answers while the button is still held.
        commandOutput("xdotool windowfocus --sync " + window + " mousemove --window " + window + at + " mousedown 1");
        answerQuestion(c.answer);
        // The toolkit drops a move that comes with the release.
        commandOutput("xdotool mousemove --window " + window + " " + std::to_string(valueStartX) + " " +
                      std::to_string(y));
        EXPECT_TRUE(eventually([&] { return showsASelection(window, y); })) << "no selection";
        commandOutput("xdotool mouseup 1");
    } else {
        program->click(window, c.pathBar ? pathEndX : valueEndX, y);
        // The pointer crosses the question, which then holds the toolkit's
        // last event.
        std::string question = program->waitForUntitledWindow();
        ASSERT_FALSE(question.empty()) << "no question";
        commandOutput("xdotool mousemove --window " + question + " 20 20");
        answerQuestion(c.answer);
    }

    if (c.pathBar) {
        program->type(window, "/sub");
        program->key(window, "Return");
        expectTheArtistOfTwoAndSubOpened(c.answer);
        return;
    }
    std::string copyright = c.drag ? "Ann" : "B. Rights Inc";
    program->type(window, c.drag ? "Ann" : " Inc");
    program->key(window, "ctrl+s");
    // b.jpg has a copyright of its own.
    answerQuestion(Answer::clickYesToAll);
    std::string bArtist = c.answer == Answer::clickYesToAll ? manualPair("artist", "Beatrix Dana")
                                                            : "artist=Beatrix\nartist~SRC=EXIF\n";
    EXPECT_TRUE(databaseBecomes(header +
                                    section("a.jpg", manualPair("artist", "Beatrix Dana") +
                                                         manualPair("copyright", copyright)) +
                                    section("b.jpg", bArtist + manualPair("copyright", copyright)) +
                                    section("c.jpg", exifPairs("Calvin", "C. Rights")),
                                photos.path()))
        << fileContent(photos / ".metadata.tvx");
}

INSTANTIATE_TEST_SUITE_P(Inputs, PressOnAnInputThatRaisedTheQuestion,
                         testing::Values(InputPress{false, false, Answer::returnKey},
                                         InputPress{false, false, Answer::clickYesToAll},
                                         InputPress{true, false, Answer::returnKey},
                                         InputPress{true, false, Answer::clickYesToAll},
                                         InputPress{false, true, Answer::returnKey}),
                         NameOfTheCase());

namespace {

// What is typed in a row before another window is activated, and how the
// question that leaving the window then asks, if any, is answered.
struct ActivationCase {
    bool question;
    Answer answer;
};

std::string caseName(const ActivationCase &c)
{
    return c.question ? "QuestionAnswered" + caseName(c.answer) : std::string("WithoutAQuestion");
}

class TypingAfterAnotherWindow : public WithAWindowManager<ProgramWithAQuestion>,
                                 public testing::WithParamInterface<ActivationCase> {
protected:
    // As the manager does when the user clicks a window or picks it from a
    // list: the keys go on where the focus lands.
    static void activate(const std::string &window) { commandOutput("xdotool windowactivate --sync " + window); }
    static void typeOn(const std::string &text) { commandOutput("xdotool type " + text); }
};

}

// The manager gives the keyboard to another window and back; the keyboard
// goes on in the input that had it. Leaving the window applies the row, with
// its question when one is due.
TEST_P(TypingAfterAnotherWindow, goesOnInTheInputThatHadTheFocus)
{
    const ActivationCase &c = GetParam();
    if (c.question) {
        typeOnTheArtistOfTwo();
    } else {
        program->click(window, nameX, fileRowY(1));
        clickValueOf("userComment");
        program->type(window, "one");
    }
    BackgroundProgram other({"xlogo"});
    std::string logo = program->waitForWindow("xlogo");
    ASSERT_FALSE(logo.empty()) << "no xlogo";
    activate(logo);
    if (c.question)
        answerQuestion(c.answer);
    activate(window);
    typeOn(c.question ? "X" : "two");

    if (!c.question) {
        commandOutput("xdotool key Escape");
        EXPECT_EQ(0, program->waitForExit());
        EXPECT_EQ(header + section("a.jpg", manualPair("userComment", "onetwo")) +
                      section("b.jpg", exifPairs("Beatrix", "B. Rights")) +
                      section("c.jpg", exifPairs("Calvin", "C. Rights")),
                  fileContent(photos / ".metadata.tvx"));
        return;
    }
    // The row changed since it was applied: the save asks again.
    commandOutput("xdotool key ctrl+s");
    answerQuestion(Answer::clickYesToAll);
    std::string x = manualPair("artist", "Beatrix DanaX");
    EXPECT_TRUE(databaseBecomes(header + section("a.jpg", x) +
                                    section("b.jpg", x + "copyright=B. Rights\ncopyright~SRC=EXIF\n") +
                                    section("c.jpg", exifPairs("Calvin", "C. Rights")),
                                photos.path()))
        << fileContent(photos / ".metadata.tvx");
}

INSTANTIATE_TEST_SUITE_P(UnderAWindowManager, TypingAfterAnotherWindow,
                         testing::Values(ActivationCase{false, Answer::returnKey},
                                         ActivationCase{true, Answer::returnKey},
                                         ActivationCase{true, Answer::clickYesToAll}),
                         NameOfTheCase());

namespace {

// The middle of the world map, where a press of the right button opens its
// menu; Down twice then Return there chooses "Apply Position to Selection".
const int mapX = 750, mapY = 567;

void applyTheMapsPosition(RunningProgram &program, const std::string &window)
{
    commandOutput("xdotool windowfocus --sync " + window + " mousemove --window " + window + " " +
                  std::to_string(mapX) + " " + std::to_string(mapY) + " click 3");
    program.key(window, "Down Down Return");
}

// A dialog made while the artist typed for a.jpg and b.jpg, answered
// "Cancel" as Ctrl+S applied it, still has the keyboard focus: the alert of
// that save, which fails, or the position question of the map's menu, once
// a.jpg and b.jpg have a position.
struct DialogOverARowAnsweredCancel {
    const char *name;
    bool positionQuestion;
};

std::string caseName(const DialogOverARowAnsweredCancel &c)
{
    return c.name;
}

class DialogWhileARowAnsweredCancelHasTheFocus
    : public ProgramWithAQuestion,
      public testing::WithParamInterface<DialogOverARowAnsweredCancel> {};

// The position that the map's menu gives at the start.
const std::string startPosition = manualPair("Longitude", "0") + manualPair("Latitude", "0") +
                                  manualPair("PositionUncertaintyRadius", "2.22189e+06");

}

// The dialog shows alone, drawn, and waits without using the processor; the
// exit then asks about the row again.
TEST_P(DialogWhileARowAnsweredCancelHasTheFocus, showsAloneAndWaitsIdleAndTheExitAsksAboutTheRow)
{
    const DialogOverARowAnsweredCancel &c = GetParam();
    typeOnTheArtistOfTwo();
    if (c.positionQuestion)
        applyTheMapsPosition(*program, window);
    else
        blockDatabase();
    program->key(window, "ctrl+s");
    std::string question = program->waitForUntitledWindow();
    ASSERT_FALSE(question.empty()) << "no question";
    program->clickAnswer(question, 0);
    if (c.positionQuestion) {
        ASSERT_TRUE(eventually([&] { return program->waitForUntitledWindow(0).empty(); }));
        applyTheMapsPosition(*program, window);
    }
    std::string dialog;
    ASSERT_TRUE(eventually([&] {
        dialog = program->waitForUntitledWindow(0);
        return !dialog.empty() && dialog != question;
    })) << "no dialog after the question";
    ASSERT_TRUE(program->idles()) << "the program stays busy while the dialog waits";
    // The icon's box is white.
    EXPECT_TRUE(eventually([&] { return windowPixel(dialog, 15, 15) == "#FFFFFF"; }))
        << "the dialog is not drawn: " << windowPixel(dialog, 15, 15);
    program->clickAnswer(dialog, 0);
    ASSERT_TRUE(eventually([&] { return program->waitForUntitledWindow(0).empty(); })) << "another dialog";

    unblockDatabase();
    program->key(window, "Escape");
    answerQuestion(Answer::clickYesToAll);
    EXPECT_EQ(0, program->waitForExit());
    // a.jpg got its position before its artist.
    std::string position = c.positionQuestion ? startPosition : "";
    EXPECT_EQ(header + section("a.jpg", position + manualPair("artist", "Beatrix Dana")) +
                  section("b.jpg", bAfter(Answer::clickYesToAll) + position) +
                  section("c.jpg", exifPairs("Calvin", "C. Rights")),
              fileContent(photos / ".metadata.tvx"));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DialogWhileARowAnsweredCancelHasTheFocus,
                         testing::Values(DialogOverARowAnsweredCancel{"AlertOfTheFailedSave", false},
                                         DialogOverARowAnsweredCancel{"PositionQuestion", true}),
                         NameOfTheCase());

namespace {

// How the artist typed for b.jpg and c.jpg is answered "Cancel": Shift+Tab
// leaves it, the focus going on to the button of sub, the last row; Ctrl+S
// applies it, the focus staying in it; or the removal by Alt+V then r leaves
// it, the focus going to the window.
enum class CancelledBy { shiftTab, save, removal };

const char *keysThatAsk(CancelledBy cancelledBy)
{
    const char *const keys[] = {"shift+Tab", "ctrl+s", "alt+v r"};
    return keys[static_cast<int>(cancelledBy)];
}

// What a road does once its question is answered, besides writing the row.
enum class Then { nothingMore, opensSub, opensTheParent, opensD, ratesC };

// A road that takes the editor of the row answered "Cancel" away, or its
// selection.
struct CancelledRowRoad {
    const char *name;
    CancelledBy cancelledBy;
    void (*take)(RunningProgram &, const std::string &window, const std::string &album);
    Then then;
};

std::string caseName(const CancelledRowRoad &road)
{
    return road.name;
}

const CancelledRowRoad cancelledRowRoads[] = {
    {"FileRowByAClick", CancelledBy::shiftTab,
     [](RunningProgram &p, Window w, const std::string &) { p.click(w, nameX, fileRowY(4)); }, Then::nothingMore},
    // Shift+Tab moves on to the button of d.jpg.
    {"FileRowBySpace", CancelledBy::shiftTab,
     [](RunningProgram &p, Window w, const std::string &) { p.key(w, "shift+Tab space"); }, Then::opensD},
    {"FolderRowByAClick", CancelledBy::shiftTab,
     [](RunningProgram &p, Window w, const std::string &) { p.click(w, rowButtonX, fileRowY(5)); }, Then::opensSub},
    {"FolderRowBySpace", CancelledBy::shiftTab,
     [](RunningProgram &p, Window w, const std::string &) { p.key(w, "space"); }, Then::opensSub},
    {"DotDotRow", CancelledBy::shiftTab,
     [](RunningProgram &p, Window w, const std::string &) { p.click(w, rowButtonX, fileRowY(0)); },
     Then::opensTheParent},
    {"PathBar", CancelledBy::shiftTab,
     [](RunningProgram &p, Window w, const std::string &album) {
         p.click(w, pathInputX, pathInputY);
         p.key(w, "ctrl+a");
         p.type(w, album + "/sub");
         p.key(w, "Return");
     },
     Then::opensSub},
    {"RemovalByTheMouse", CancelledBy::shiftTab,
     [](RunningProgram &p, Window w, const std::string &) { chooseTheRemoval(p, w, true); }, Then::nothingMore},
    {"RemovalByAltV", CancelledBy::save,
     [](RunningProgram &p, Window w, const std::string &) { chooseTheRemoval(p, w, false); }, Then::nothingMore},
    // The current row, c.jpg, is rated.
    {"RatingKey", CancelledBy::shiftTab, [](RunningProgram &p, Window w, const std::string &) { p.key(w, "3"); },
     Then::ratesC},
    {"UpArrow", CancelledBy::removal, [](RunningProgram &p, Window w, const std::string &) { p.key(w, "Up"); },
     Then::nothingMore},
    {"DownArrow", CancelledBy::removal, [](RunningProgram &p, Window w, const std::string &) { p.key(w, "Down"); },
     Then::nothingMore},
    {"ExitFromTheFolderButton", CancelledBy::shiftTab,
     [](RunningProgram &p, Window w, const std::string &) { p.key(w, "Escape"); }, Then::nothingMore},
    {"ExitFromTheRow", CancelledBy::save,
     [](RunningProgram &p, Window w, const std::string &) { p.key(w, "Escape"); }, Then::nothingMore},
};

// The rows' entries stand in an album of their own, which ".." leaves; a
// file row's button opens its file with a stand-in for the desktop.
class RowAnsweredCancelThenARoad : public ProgramWithAQuestion,
                                   public testing::WithParamInterface<CancelledRowRoad> {
protected:
    void SetUp() override
    {
        makeFolder(album);
        startIn(album);
    }

    DesktopOpenerStub desktop;
    const std::string album = photos / "album";
};

}

// b.jpg and c.jpg are selected and c.jpg shown; "Zed" replaces its artist
// and "Cancel" keeps both artists. The road asks about the row again, and
// "Yes to all" gives both files "Zed" before the road goes on.
TEST_P(RowAnsweredCancelThenARoad, asksAboutTheRowAgainFirst)
{
    const CancelledRowRoad &road = GetParam();
    typeZedAsTheArtistOf(2, 3, keysThatAsk(road.cancelledBy));
    answerQuestion(Answer::clickCancel);

    road.take(*program, window, album);
    answerQuestion(Answer::clickYesToAll);
    if (road.then == Then::opensD) {
        EXPECT_TRUE(desktop.waitForMoreThan(0)) << "d.jpg was not opened";
    }
    if (program->running())
        program->key(window, "Escape");
    EXPECT_EQ(0, program->waitForExit()) << "a second question";

    std::string zed = manualPair("artist", "Zed");
    EXPECT_EQ(header + section("b.jpg", zed + "copyright=B. Rights\ncopyright~SRC=EXIF\n") +
                  section("c.jpg", zed + "copyright=C. Rights\ncopyright~SRC=EXIF\n" +
                                       (road.then == Then::ratesC ? manualPair("rating", "3") : "")),
              fileContent(album + "/.metadata.tvx"));
    EXPECT_EQ(road.then == Then::opensD ? "1:" + album + "/d.jpg\n" : "", desktop.calls()) << "the files opened";
    if (road.then == Then::opensSub || road.then == Then::opensTheParent) {
        std::string opened = road.then == Then::opensSub ? album + "/sub" : photos.path();
        EXPECT_EQ(header, fileContent(opened + "/.metadata.tvx"));
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, RowAnsweredCancelThenARoad, testing::ValuesIn(cancelledRowRoads), NameOfTheCase());
