/*
 * Checks the application object that loads its configuration at start and holds one open folder.
 * configFileName derives the configuration path from the program path. openFolder saves the folder
 * already open before taking another; when that save fails, it calls the given question and keeps
 * the old folder with its edits if the answer is no. A failed open leaves the open folder as it
 * was.
 */
#include <cstdio>

#include <gtest/gtest.h>

#include "MDApplication.h"
#include "TestFiles.h"

namespace {

class MDApplicationTest : public testing::Test {
protected:
    void SetUp() override
    {
        writeTextFile(config / "editor.ini", "[artist]\ndescription=Who took it\norder=0\n");
        for (const TempFolder *folder : {&first, &second})
            writeTextFile(*folder / "a.jpg", "");
        // Built from editor.bin, the application reads editor.ini beside it, so that file is
        // written first.
        application = std::make_unique<MDApplication>(config / "editor.bin");
    }

    // Opens a folder while OutputCapture catches the console output.
    bool openQuietly(const std::string &path)
    {
        OutputCapture capture;
        return application->openFolder(path);
    }

    TempFolder config, first, second;
    std::unique_ptr<MDApplication> application;
};

}

TEST(MDApplication, theConfigurationIsNamedAfterTheProgram)
{
    const struct {
        const char *program;
        const char *config;
    } cases[] = {{"C:\\tools\\editor.exe", "C:\\tools\\editor.ini"},
                 {"/opt/tolvex/bin/tolvex.bin", "/opt/tolvex/bin/tolvex.ini"},
                 {"editor", "ediini"},
                 {"ab", "abini"},
                 {"", "ini"}};
    // The last three characters give way to "ini": "editor" becomes "ediini", while a name shorter
    // than three, such as "ab", keeps all its characters and becomes "abini".
    for (const auto &c : cases)
        EXPECT_EQ(c.config, MDApplication::configFileName(c.program)) << c.program;
}

TEST_F(MDApplicationTest, theConfigurationIsLoadedAtStart)
{
    ASSERT_EQ(1u, application->getConfig()->getDefaultKeys().size());
    EXPECT_EQ("artist", application->getConfig()->getDefaultKeys()[0]->name);
    EXPECT_EQ(nullptr, application->getFolder());
}

TEST(MDApplication, aMissingConfigurationIsReportedAndLeavesNoDefaultKeys)
{
    TempFolder folder;
    OutputCapture capture;
    MDApplication application(folder / "editor.exe");
    capture.stop();
    // The message names the derived editor.ini, not the program path.
    EXPECT_EQ("Error loading config file " + folder / "editor.ini" + "\n", capture.err());
    EXPECT_TRUE(application.getConfig()->getDefaultKeys().empty());
}

TEST_F(MDApplicationTest, aFailedOpenLeavesTheOpenFolderOpenAndUnsaved)
{
    ASSERT_TRUE(openQuietly(first.path()));
    MDFolder *open = application->getFolder();
    open->findFile("a.jpg")->setProperty("rating", "4", false);
    // An empty path, a missing folder and a bare file name all fail.
    for (const std::string &path : {std::string(), first / "missing", std::string("a.jpg")})
        EXPECT_FALSE(openQuietly(path)) << path;
    EXPECT_EQ(open, application->getFolder());
    // No metadata file appears, so no failed open saved the edited folder.
    EXPECT_FALSE(fileExists(first / ".metadata.tvx"));
}

TEST_F(MDApplicationTest, openingAnotherFolderSavesThePreviousOne)
{
    ASSERT_TRUE(openQuietly(first.path()));
    application->getFolder()->findFile("a.jpg")->setProperty("rating", "4", false);
    ASSERT_TRUE(openQuietly(second.path()));
    EXPECT_EQ(second.path(), application->getFolder()->getPath());
    EXPECT_NE(std::string::npos, fileContent(first / ".metadata.tvx").find("[a.jpg]\nrating=4\n"));
}

TEST_F(MDApplicationTest, reopeningTheOpenFolderKeepsItsUnsavedChanges)
{
    ASSERT_TRUE(openQuietly(first.path()));
    // A trailing slash and a path to a file inside the folder both reopen it; each round adds a
    // property named after the path and must find it again.
    for (const std::string &path : {first.path() + "/", first / "a.jpg", first.path()}) {
        application->getFolder()->findFile("a.jpg")->setProperty("path " + path, "kept", false);
        ASSERT_TRUE(openQuietly(path)) << path;
        MDProperty *kept = application->getFolder()->findFile("a.jpg")->getProperty("path " + path);
        ASSERT_NE(nullptr, kept) << path;
        EXPECT_EQ("kept", kept->value);
    }
}

TEST_F(MDApplicationTest, aFailedSaveIsAskedAboutBeforeTheFolderIsDropped)
{
    // A folder where the metadata file belongs makes each save of first fail.
    makeFolder(first / ".metadata.tvx/in the way");
    // Reopening first itself asks too, so its save is tried even then.
    for (const std::string &target : {second.path(), first.path()}) {
        for (bool goOn : {false, true}) {
            ASSERT_TRUE(openQuietly(first.path()));
            MDFolder *open = application->getFolder();
            open->findFile("a.jpg")->setProperty("rating", "4", false);
            int asked = 0;
            OutputCapture capture;
            bool opened = application->openFolder(target, [&] {
                ++asked;
                EXPECT_EQ(open, application->getFolder());
                return goOn;
            });
            capture.stop();
            EXPECT_EQ(1, asked) << target;
            EXPECT_EQ(goOn, opened) << target;
            EXPECT_EQ(goOn ? target : first.path(), application->getFolder()->getPath());
            if (!goOn) {
                EXPECT_EQ(open, application->getFolder()) << target;
                EXPECT_EQ("4", open->findFile("a.jpg")->getProperty("rating")->value) << target;
            }
        }
    }
}

TEST_F(MDApplicationTest, onlyAFailedSaveIsAskedAbout)
{
    auto neverAsked = [] {
        ADD_FAILURE() << "asked although the save succeeded";
        return false;
    };
    ASSERT_TRUE(openQuietly(first.path()));
    OutputCapture capture;
    // Neither open asks, because no save fails, and the failed open of a missing folder does not
    // ask either.
    EXPECT_TRUE(application->openFolder(second.path(), neverAsked));
    EXPECT_TRUE(application->openFolder(second.path(), neverAsked));
    EXPECT_FALSE(application->openFolder(first / "missing", neverAsked));
    std::remove((second / ".metadata.tvx").c_str());
    makeFolder(second / ".metadata.tvx/in the way");
    // Without a question, the failed save of second does not stop the open.
    EXPECT_TRUE(application->openFolder(first.path()));
    EXPECT_EQ(first.path(), application->getFolder()->getPath());
}
