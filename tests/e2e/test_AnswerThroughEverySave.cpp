#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "ExifBuilder.h"
#include "JpegFiles.h"
#include "MainWindowPlaces.h"
#include "ProgramRun.h"
#include "TestFiles.h"

namespace {

const unsigned artistTag = 0x13B;

// The overwrite question answered with the keyboard: the focus starts on
// "No to all", the Return button, and Tab moves it to the right and round.
enum Answer { yesToAll, noToAll, cancel };
const char *const answerKeys[] = {"Tab Tab space", "Return", "Escape"};
const char *const answerNames[] = {"YesToAll", "NoToAll", "Cancel"};

// The ways a user saves the folder; the first five are the saves of the
// open folder itself, the last three open another folder (&Open is left by
// cancelling its chooser and then closing).
enum Road { saveMenu, ctrlS, escape, exitMenu, closeButton, openMenu, folderRow, pathBar };
const char *const roadNames[] = {"SaveMenu", "CtrlS", "Escape", "ExitMenu", "CloseButton",
                                 "OpenMenu", "FolderRow", "PathBar"};

struct Case {
    Road road;
    bool stillTyping;  // the save comes while the row has the focus, never applied
    Answer answer;
};

std::string nameOf(const Case &c)
{
    return std::string(roadNames[c.road]) + (c.stillTyping ? "WhileTyping" : "AfterLeaving") + answerNames[c.answer];
}

void PrintTo(const Case &c, std::ostream *out)
{
    *out << nameOf(c);
}

Bytes artistJpeg(const std::string &artist)
{
    ExifIfd ifd0;
    ifd0.text(artistTag, artist);
    return exifJpeg(tiffBlock(ifd0));
}

// Rows: "..", a.jpg, b.jpg (artist "Beatrix" from EXIF), c.jpg (artist
// "Calvin"), sub; the program is started on them.
class EditedSelectionProgram : public testing::Test {
protected:
    void SetUp() override
    {
        writeBinaryFile(photos / "a.jpg", encodeJpeg(64, 48));
        writeBinaryFile(photos / "b.jpg", artistJpeg("Beatrix"));
        writeBinaryFile(photos / "c.jpg", artistJpeg("Calvin"));
        makeFolder(photos / "sub");
        start();
    }

    void start()
    {
        program = std::make_unique<RunningProgram>(std::vector<std::string>{photos.path()});
        window = program->waitForWindow(mainWindowTitle);
        ASSERT_FALSE(window.empty()) << program->err();
        program->focus(window);
    }

    // Types into the artist row of the file shown, after what it holds.
    void typeArtist(const std::string &text)
    {
        program->click(window, valueX, propertyRowY(artistRow()));
        program->key(window, "End");
        program->type(window, text);
    }

    static int artistRow()
    {
        std::vector<std::string> keys = fixedRowKeys();
        return static_cast<int>(std::find(keys.begin(), keys.end(), "artist") - keys.begin());
    }

    void answerQuestion(Answer answer)
    {
        std::string question = program->waitForUntitledWindow();
        ASSERT_FALSE(question.empty()) << "no question";
        program->key(question, answerKeys[answer]);
        program->focus(window);
    }

    void openFromMenu(int itemY)
    {
        program->click(window, fileMenuX, fileMenuY);
        program->click(window, menuItemX, itemY);
    }

    // The press that raised the question does its work once it is answered.
    void clickAnswering(int x, int y, bool asks, Answer answer)
    {
        program->click(window, x, y);
        if (asks)
            answerQuestion(answer);
    }

    // Takes the road; the database is written when it returns.
    void take(Road road, bool asks, Answer answer)
    {
        switch (road) {
        case saveMenu: openFromMenu(saveItemY); break;
        case ctrlS: program->key(window, "ctrl+s"); break;
        case escape: program->key(window, "Escape"); break;
        case exitMenu: openFromMenu(exitItemY); break;
        case closeButton: program->close(window); break;
        case openMenu: openFromMenu(openItemY); break;
        case folderRow: clickAnswering(rowButtonX, fileRowY(4), asks, answer); break;
        case pathBar: clickAnswering(pathInputX, pathInputY, asks, answer); break;
        }
        if (asks && road < folderRow)
            answerQuestion(answer);
        if (road == openMenu) {
            std::string chooser = program->waitForWindow("Open");
            ASSERT_FALSE(chooser.empty());
            program->key(chooser, "Escape");
            ASSERT_TRUE(program->waitUntilChooserReturns(chooser, window));
            program->focus(window);
            program->key(window, "Escape");
        }
        if (road == pathBar) {
            program->key(window, "ctrl+a");
            program->type(window, photos / "sub");
            program->key(window, "Return");
        }
        // Both leave the folder in a second step, which asks again about a
        // row answered "Cancel" in the first.
        if ((road == openMenu || road == pathBar) && asks && answer == cancel)
            answerQuestion(answer);
        if (road == saveMenu || road == ctrlS || road >= folderRow)
            waitForDatabase();
        else
            EXPECT_EQ(0, program->waitForExit()) << program->err();
    }

    void waitForDatabase()
    {
        eventually([&] { return fileExists(photos / ".metadata.tvx"); });
    }

    TempFolder photos;
    std::unique_ptr<RunningProgram> program;
    std::string window;
};

// The three photographs are selected, a.jpg is shown, and "Dana" is typed
// as its artist.
class AnswerThroughEverySave : public EditedSelectionProgram, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        EditedSelectionProgram::SetUp();
        program->click(window, nameX, fileRowY(3));
        program->click(window, nameX, fileRowY(1), "shift");
        typeArtist("Dana");
    }
};

int occurrences(const std::string &text, const std::string &part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

}

TEST_P(AnswerThroughEverySave, theFilesKeptKeepTheirValues)
{
    Case c = GetParam();
    if (!c.stillTyping) {
        program->click(window, pathInputX, pathInputY);
        answerQuestion(c.answer);
    }
    take(c.road, c.stillTyping, c.answer);

    std::string written = "artist=Dana\nartist~SRC=manual\n\n";
    std::string b = c.answer == yesToAll ? written : "artist=Beatrix\nartist~SRC=EXIF\n\n";
    std::string cc = c.answer == yesToAll ? written : "artist=Calvin\nartist~SRC=EXIF\n\n";
    EXPECT_EQ("# meta data for files in this folder (file written by Tolvex)\n\n"
              "[a.jpg]\n" + written + "[b.jpg]\n" + b + "[c.jpg]\n" + cc,
              fileContent(photos / ".metadata.tvx"));
}

std::vector<Case> everyRoadAndAnswer()
{
    std::vector<Case> cases;
    for (Road road : {saveMenu, ctrlS, escape, exitMenu, closeButton, openMenu, folderRow, pathBar})
        for (Answer answer : {yesToAll, noToAll, cancel}) {
            cases.push_back({road, true, answer});
            if (answer == noToAll)
                cases.push_back({road, false, answer});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Roads, AnswerThroughEverySave, testing::ValuesIn(everyRoadAndAnswer()),
                         [](const testing::TestParamInfo<Case> &info) { return nameOf(info.param); });

// The question takes the focus from the row being applied; the row must not
// be applied again inside the first apply, which would print the names and
// ask again. c.jpg and b.jpg are selected in that order, b.jpg is shown.
TEST_F(EditedSelectionProgram, aSaveWhileTypingAppliesTheRowOnceAndAsksOnce)
{
    for (const char *save : {"ctrl+s", "Escape"}) {
        SCOPED_TRACE(save);
        std::remove((photos / ".metadata.tvx").c_str());
        start();
        program->click(window, nameX, fileRowY(3));
        program->click(window, nameX, fileRowY(2), "ctrl");
        typeArtist(" Dana");
        program->key(window, save);
        std::string question = program->waitForUntitledWindow();
        ASSERT_FALSE(question.empty());
        program->key(question, answerKeys[yesToAll]);
        if (save == std::string("Escape")) {
            EXPECT_EQ(0, program->waitForExit());
        }
        waitForDatabase();
        EXPECT_EQ(1, occurrences(program->out(), "c.jpg\nb.jpg\n")) << program->out();
        EXPECT_NE(std::string::npos, fileContent(photos / ".metadata.tvx")
                                         .find("[c.jpg]\nartist=Beatrix Dana\nartist~SRC=manual\n"));
    }
}
