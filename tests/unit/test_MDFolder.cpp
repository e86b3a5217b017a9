#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sys/resource.h>

#include "MDFolder.h"
#include "NamedPipes.h"
#include "TestFiles.h"

namespace {

const std::string header = "# meta data for files in this folder (file written by Tolvex)\n\n";

std::vector<std::string> namesOf(const MDFolder &folder)
{
    std::vector<std::string> names;
    for (const auto &file : folder.getFiles())
        names.push_back(file->getName());
    return names;
}

// Runs in a child process: exit status 0 when the save reported its failure.
void saveWithFileSizeLimit(MDFolder &folder, rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::exit(folder.save() ? 1 : 0);
}

class MDFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : {"b.jpg", "A.jpg", "c.txt"})
            writeTextFile(folder / name, "");
        makeFolder(folder / "sub");
    }

    // Opens the folder while its console lines are collected in capture.
    std::unique_ptr<MDFolder> open(const std::string &path)
    {
        capture = std::make_unique<OutputCapture>();
        auto opened = std::make_unique<MDFolder>(path);
        capture->stop();
        return opened;
    }

    TempFolder folder;
    std::unique_ptr<OutputCapture> capture;
};

}

TEST_F(MDFolderTest, pathsLeadToTheirFolder)
{
    std::string here = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const struct {
        std::string given;
        std::string opened;
    } cases[] = {
        {folder.path(), folder.path()},
        {folder.path() + "/", folder.path()},
        {folder.path() + "\\", folder.path()},
        {folder / "b.jpg", folder.path()},
        {folder / "sub", folder / "sub"},
        {folder.path() + "//", folder.path() + "/"},
        {"b.jpg", ""},
        {"", ""},
        {folder / "missing", ""},
        {folder / "missing/", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.opened, open(c.given)->getPath()) << "'" << c.given << "'";
    std::filesystem::current_path(here);
}

TEST_F(MDFolderTest, theDatabaseLiesInTheFolderBehindOneSeparator)
{
    EXPECT_EQ(folder / ".metadata.tvx", open(folder.path() + "/")->getDatabasePath());
}

TEST_F(MDFolderTest, entriesFollowTheListingWithoutTheDotEntry)
{
    writeTextFile(folder / ".hidden", "");
    writeTextFile(folder / "a.jpg", "");
    auto opened = open(folder.path());
    EXPECT_EQ((std::vector<std::string>{"..", ".hidden", "A.jpg", "a.jpg", "b.jpg", "c.txt", "sub"}),
              namesOf(*opened));
    EXPECT_TRUE(opened->findFile("..")->isDirectory());
    EXPECT_TRUE(opened->findFile("sub")->isDirectory());
    EXPECT_FALSE(opened->findFile("a.jpg")->isDirectory());
    EXPECT_EQ(nullptr, opened->findFile("B.jpg"));
}

TEST_F(MDFolderTest, theExifPassPrintsTheNameOfEveryEntryButFolders)
{
    auto opened = open(folder.path());
    EXPECT_EQ(".metadata.tvx", opened->getDatabasePath().substr(folder.path().size() + 1));
    EXPECT_EQ("A.jpg\nb.jpg\nc.txt\n", capture->out());
}

TEST_F(MDFolderTest, aDatabaseThatIsMissingOrNoRegularFileOpensTheFolderWithAMessage)
{
    const std::string database = folder / ".metadata.tvx";
    const struct {
        const char *name;
        void (*make)(const std::string &);
        std::string entries;
    } cases[] = {
        {"missing", nullptr, "A.jpg\nb.jpg\nc.txt\n"},
        {"a folder", makeFolder, "A.jpg\nb.jpg\nc.txt\n"},
        {"a named pipe", makeNamedPipe, ".metadata.tvx\nA.jpg\nb.jpg\nc.txt\n"},
    };
    for (const auto &c : cases) {
        std::filesystem::remove(database);
        if (c.make)
            c.make(database);
        std::unique_ptr<MDFolder> opened;
        EXPECT_TRUE(endsWithoutWaitingForPipes({database}, [&] { opened = open(folder.path()); })) << c.name;
        EXPECT_EQ(folder.path(), opened->getPath()) << c.name;
        EXPECT_EQ("Error loading database file " + database + "\n", capture->err()) << c.name;
        EXPECT_EQ(c.entries, capture->out()) << c.name;
    }
}

TEST_F(MDFolderTest, theDatabaseFillsTheEntriesByItsRules)
{
    writeTextFile(folder / ".metadata.tvx", "before=skipped\n"
                                            "[b.jpg]\n"
                                            "rating=3\n"
                                            "rating=4\n"
                                            "empty=\n"
                                            "=no key\n"
                                            "key=with=equals\n"
                                            "[gone.jpg]\n"
                                            "lost=1\n"
                                            "[B.JPG]\n"
                                            "lost=2\n"
                                            "[b.jpg]\n"
                                            "rating=5\n"
                                            "artist=Ann\n");
    auto opened = open(folder.path());
    EXPECT_EQ("", capture->err());
    MDFile *b = opened->findFile("b.jpg");
    std::vector<std::string> pairs;
    for (const auto &property : b->properties)
        pairs.push_back(property->key + "=" + property->value);
    EXPECT_EQ((std::vector<std::string>{"rating=3", "=no key", "key=with=equals", "artist=Ann"}), pairs);
    EXPECT_TRUE(opened->findFile("A.jpg")->properties.empty());
}

TEST_F(MDFolderTest, aLoadAndASaveWriteTheSamePairsInTheSameOrder)
{
    const std::string stored = header + "[A.jpg]\nz=1\na=2\nm~SRC=manual\n\n"
                                        "[b.jpg]\nrating=4\nrating~SRC=manual\nLongitude=11.5\n\n"
                                        "[sub]\nnote=folders keep data too\n\n";
    writeTextFile(folder / ".metadata.tvx", stored);
    auto opened = open(folder.path());
    ASSERT_TRUE(opened->save());
    EXPECT_EQ(stored, fileContent(folder / ".metadata.tvx"));
}

TEST_F(MDFolderTest, savingWithoutPropertiesWritesTheHeaderOnly)
{
    ASSERT_TRUE(open(folder.path())->save());
    EXPECT_EQ(header, fileContent(folder / ".metadata.tvx"));
}

TEST_F(MDFolderTest, afterTheFirstSaveTheDatabaseIsAnEntryOfItsFolder)
{
    open(folder.path())->save();
    auto reopened = open(folder.path());
    MDFile *database = reopened->findFile(".metadata.tvx");
    ASSERT_NE(nullptr, database);
    EXPECT_FALSE(database->isDirectory());
    EXPECT_TRUE(database->properties.empty());
    EXPECT_EQ(".metadata.tvx\nA.jpg\nb.jpg\nc.txt\n", capture->out());
}

TEST_F(MDFolderTest, aDatabaseThatCannotBeReplacedStaysAsItWas)
{
    makeFolder(folder / ".metadata.tvx/in the way");
    auto opened = open(folder.path());
    opened->findFile("b.jpg")->setProperty("rating", "5", false);
    OutputCapture saving;
    EXPECT_FALSE(opened->save());
    saving.stop();
    EXPECT_EQ("Error saving database file " + folder / ".metadata.tvx" + "\n", saving.err());
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".metadata.tvx/in the way"));
    EXPECT_FALSE(fileExists(folder / ".metadata.tvx.tmp"));
}

// A disk that fills up in the middle of the file: the limit on the file size
// makes the write fail as ENOSPC would.
TEST_F(MDFolderTest, aSaveThatRunsOutOfSpaceKeepsTheOldDatabase)
{
    const std::string stored = header + "[b.jpg]\nrating=2\n\n";
    writeTextFile(folder / ".metadata.tvx", stored);
    auto opened = open(folder.path());
    opened->findFile("b.jpg")->setProperty("note", std::string(5000, 'x'), false);
    EXPECT_EXIT(saveWithFileSizeLimit(*opened, 1000), testing::ExitedWithCode(0),
                "Error saving database file .*metadata.tvx");
    EXPECT_EQ(stored, fileContent(folder / ".metadata.tvx"));
    EXPECT_FALSE(fileExists(folder / ".metadata.tvx.tmp"));
}
