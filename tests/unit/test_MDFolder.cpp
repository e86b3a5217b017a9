#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FileSystemFaults.h"
#include "MDFolder.h"
#include "NamedPipes.h"
#include "platform/FileSizeLimit.h"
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

struct stat statusOf(const std::string &path)
{
    struct stat status = {};
    lstat(path.c_str(), &status);
    return status;
}

// In a child process: a disk that fills up after bytes, as the limit on the
// file size makes every write beyond it fail as ENOSPC would, once the
// program has set at start what a refused write does.
void limitFileSize(rlim_t bytes)
{
    failWritesPastTheFileSizeLimit();
    struct rlimit limit;
    limit.rlim_cur = limit.rlim_max = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// In a child process of a test run as root: goes on as the user nobody.
void becomeNobody()
{
    const struct passwd *nobody = getpwnam("nobody");
    if (nobody == nullptr || setgroups(0, nullptr) != 0 ||
        setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
        std::_Exit(2);
}

// In a child process: every fallocate fails with error; 0 leaves it as it is.
void answerFallocateWith(int error)
{
    if (error != 0 && !makeFallocateFail(error))
        std::_Exit(3);
}

// Ends a child process: exit status 0 when the save succeeded, 1 when it
// reported its failure. It ends at once, without exit handlers, which could
// make file calls that a fault set in the child no longer answers.
void exitWithSaveResult(MDFolder &folder)
{
    std::_Exit(folder.save() ? 0 : 1);
}

// In a child process: the nth call of those kinds on the file at path (or
// every one, for 0) fails with error, and every later call of the kinds in
// thenCalls.
void failFileCalls(const std::string &path, unsigned calls, int nth, int error, unsigned thenCalls = 0)
{
    if (!makeFileCallFail(path, calls, nth, error, thenCalls))
        std::_Exit(3);
}

// Each read, write, sync and truncate is a step.
const unsigned fileSteps = fileRead | fileWrite | fileSync | fileTruncate;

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
    const std::string stored = header + "[A.jpg]\nz=1\na=mid\rcr\nk\rey=2\nm~SRC=manual\n\n"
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

TEST_F(MDFolderTest, aSaveTellsOfEachEntryWhoseNameCannotBeWritten)
{
    writeTextFile(folder / "two\nlines.jpg", "");
    writeTextFile(folder / "more\nthan\ntwo.jpg", "");
    auto opened = open(folder.path());
    for (const char *name : {"two\nlines.jpg", "more\nthan\ntwo.jpg", "b.jpg"})
        opened->findFile(name)->setProperty("rating", "5", false);
    OutputCapture saving;
    EXPECT_TRUE(opened->save());
    saving.stop();
    EXPECT_EQ("Not saved: the name of more\\nthan\\ntwo.jpg holds a line break\n"
              "Not saved: the name of two\\nlines.jpg holds a line break\n",
              saving.err());
    EXPECT_EQ(header + "[b.jpg]\nrating=5\n\n", fileContent(folder / ".metadata.tvx"));
}

TEST_F(MDFolderTest, aDatabaseThatCannotBeReplacedStaysAsItWas)
{
    makeFolder(folder / ".metadata.tvx/in the way");
    auto opened = open(folder.path());
    opened->findFile("b.jpg")->setProperty("rating", "5", false);
    std::set<std::string> before = entriesIn(folder.path());
    OutputCapture saving;
    EXPECT_FALSE(opened->save());
    saving.stop();
    EXPECT_EQ("Error saving database file " + folder / ".metadata.tvx" + "\n", saving.err());
    EXPECT_TRUE(std::filesystem::is_directory(folder / ".metadata.tvx/in the way"));
    EXPECT_EQ(before, entriesIn(folder.path()));
}

// A database that exists but cannot be read is never replaced, whether the
// folder was changed or not: the save fails, so that the user is told, and
// the database keeps all it holds. Once it has gone, and in a folder
// without one, the save writes one.
TEST_F(MDFolderTest, aDatabaseThatCannotBeReadIsNeverReplaced)
{
    const std::string database = folder / ".metadata.tvx";
    const std::string stored = header + "[b.jpg]\nrating=2\n\n";
    const struct passwd *nobody = getpwnam("nobody");
    const struct {
        const char *name;
        bool asNobody; // the database only nobody may write, and read no more
        int readError; // every read of the database fails with it
    } cases[] = {
        {"a database of mode 0200, opened by its owner", true, 0},
        {"a read that fails with EIO", false, EIO},
    };
    for (const auto &c : cases) {
        if (c.asNobody && (geteuid() != 0 || nobody == nullptr))
            continue;
        for (bool changed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (changed ? ", changed" : ", unchanged"));
            writeTextFile(database, stored);
            if (c.asNobody) {
                chmod(folder.path().c_str(), 0777);
                ASSERT_EQ(0, chown(database.c_str(), nobody->pw_uid, nobody->pw_gid));
                chmod(database.c_str(), 0200);
            }
            auto openAndSave = [&] {
                if (c.readError != 0)
                    failFileCalls(database, fileRead, 0, c.readError);
                if (c.asNobody)
                    becomeNobody();
                MDFolder opened(folder.path());
                if (changed)
                    opened.findFile("b.jpg")->setProperty("rating", "5", true);
                exitWithSaveResult(opened);
            };
            EXPECT_EXIT(openAndSave(), testing::ExitedWithCode(1),
                        "Error loading database file .*metadata.tvx\n(.|\n)*Error saving database file .*metadata.tvx");
            chmod(database.c_str(), 0644);
            EXPECT_EQ(stored, fileContent(database));
            EXPECT_EQ((std::set<std::string>{".metadata.tvx", "A.jpg", "b.jpg", "c.txt", "sub"}),
                      entriesIn(folder.path()));
        }
    }
    // A folder in the database's place, then taken away.
    std::filesystem::remove(database);
    makeFolder(database);
    auto opened = open(folder.path());
    EXPECT_FALSE(opened->save());
    std::filesystem::remove(database);
    EXPECT_TRUE(opened->save());
    EXPECT_EQ(header, fileContent(database));
    std::filesystem::remove(database);
    EXPECT_TRUE(open(folder.path())->save());
    EXPECT_EQ(header, fileContent(database));
}

// The pipe is made once the folder is open, as the database reader does not
// open it; the alarm ends a save that would wait on it.
TEST_F(MDFolderTest, aNamedPipeInThePlaceOfTheDatabaseIsNeitherWaitedOnNorReplaced)
{
    auto opened = open(folder.path());
    ASSERT_EQ(0, mkfifo((folder / ".metadata.tvx").c_str(), 0666));
    EXPECT_EXIT((alarm(10), exitWithSaveResult(*opened)), testing::ExitedWithCode(1),
                "Error saving database file .*metadata.tvx");
    EXPECT_TRUE(S_ISFIFO(statusOf(folder / ".metadata.tvx").st_mode));
}

TEST_F(MDFolderTest, aSaveThatRunsOutOfSpaceKeepsTheOldDatabase)
{
    const std::string stored = header + "[b.jpg]\nrating=2\n\n";
    writeTextFile(folder / ".metadata.tvx", stored);
    auto opened = open(folder.path());
    opened->findFile("b.jpg")->setProperty("note", std::string(5000, 'x'), false);
    std::set<std::string> before = entriesIn(folder.path());
    EXPECT_EXIT((limitFileSize(1000), exitWithSaveResult(*opened)), testing::ExitedWithCode(1),
                "Error saving database file .*metadata.tvx");
    EXPECT_EQ(stored, fileContent(folder / ".metadata.tvx"));
    EXPECT_EQ(before, entriesIn(folder.path()));
}

// What the database holds stays until this folder has changes of its own,
// whether the folder read it at load or wrote it last: a second writer's
// change is not written over by a save of an unchanged folder. When both
// changed it, the last save wins.
TEST_F(MDFolderTest, aSaveOfAnUnchangedFolderKeepsASecondWritersDatabase)
{
    const std::string database = folder / ".metadata.tvx";
    const std::string theirs = header + "[b.jpg]\nrating=4\n\n[c.txt]\nnote=theirs\n\n";
    writeTextFile(database, header + "[b.jpg]\nrating=2\n\n");
    auto opened = open(folder.path());
    writeTextFile(database, theirs);
    EXPECT_TRUE(opened->save());
    EXPECT_EQ(theirs, fileContent(database));

    opened->findFile("b.jpg")->setProperty("artist", "Ann", false);
    EXPECT_TRUE(opened->save());
    const std::string ours = header + "[b.jpg]\nrating=2\nartist=Ann\n\n";
    EXPECT_EQ(ours, fileContent(database));
    writeTextFile(database, theirs);
    EXPECT_TRUE(opened->save());
    EXPECT_EQ(theirs, fileContent(database));

    // Gone, it is written again, as in a folder that has none yet.
    std::filesystem::remove(database);
    EXPECT_TRUE(opened->save());
    EXPECT_EQ(ours, fileContent(database));
}

TEST_F(MDFolderTest, theUsersOwnFileNamedLikeATemporaryFileIsLeftAlone)
{
    writeTextFile(folder / ".metadata.tvx.tmp", "mine");
    writeTextFile(folder / ".metadata.tvx.XXXXXX", "mine too");
    auto opened = open(folder.path());
    opened->findFile("b.jpg")->setProperty("rating", "5", false);
    ASSERT_TRUE(opened->save());
    EXPECT_EQ("mine", fileContent(folder / ".metadata.tvx.tmp"));
    EXPECT_EQ("mine too", fileContent(folder / ".metadata.tvx.XXXXXX"));
    EXPECT_EQ(header + "[b.jpg]\nrating=5\n\n", fileContent(folder / ".metadata.tvx"));
}

TEST_F(MDFolderTest, aDatabaseBehindASymbolicLinkIsReplacedThroughTheLink)
{
    makeFolder(folder / "store");
    writeTextFile(folder / "store/photos.tvx", header);
    std::filesystem::create_symlink("store/photos.tvx", folder / ".metadata.tvx");
    std::filesystem::create_symlink("store/made.tvx", folder / "dangling");
    auto opened = open(folder.path());
    opened->findFile("b.jpg")->setProperty("rating", "5", false);
    ASSERT_TRUE(opened->save());
    const std::string saved = header + "[b.jpg]\nrating=5\n\n";
    EXPECT_TRUE(std::filesystem::is_symlink(folder / ".metadata.tvx"));
    EXPECT_EQ(saved, fileContent(folder / "store/photos.tvx"));
    EXPECT_EQ((std::set<std::string>{"photos.tvx"}), entriesIn(folder / "store"));

    std::filesystem::remove(folder / ".metadata.tvx");
    std::filesystem::rename(folder / "dangling", folder / ".metadata.tvx");
    ASSERT_TRUE(opened->save());
    EXPECT_TRUE(std::filesystem::is_symlink(folder / ".metadata.tvx"));
    EXPECT_EQ(saved, fileContent(folder / "store/made.tvx"));

    std::filesystem::remove(folder / ".metadata.tvx");
    std::filesystem::create_symlink("nowhere/made.tvx", folder / ".metadata.tvx");
    OutputCapture saving;
    EXPECT_FALSE(opened->save());
    saving.stop();
    EXPECT_TRUE(std::filesystem::is_symlink(folder / ".metadata.tvx"));
}

// A save that fails leaves the file behind the link as it was: a database
// kept whole, and no file where the link led nowhere.
TEST_F(MDFolderTest, aSaveThroughASymbolicLinkThatRunsOutOfSpaceLeavesTheTargetAsItWas)
{
    makeFolder(folder / "store");
    writeTextFile(folder / "store/photos.tvx", header);
    auto opened = open(folder.path());
    opened->findFile("b.jpg")->setProperty("note", std::string(5000, 'x'), false);
    for (const char *target : {"store/photos.tvx", "store/made.tvx"}) {
        SCOPED_TRACE(target);
        std::filesystem::remove(folder / ".metadata.tvx");
        std::filesystem::create_symlink(target, folder / ".metadata.tvx");
        EXPECT_EXIT((limitFileSize(1000), exitWithSaveResult(*opened)), testing::ExitedWithCode(1),
                    "Error saving database file .*metadata.tvx");
        EXPECT_TRUE(std::filesystem::is_symlink(folder / ".metadata.tvx"));
        EXPECT_EQ((std::set<std::string>{"photos.tvx"}), entriesIn(folder / "store"));
        EXPECT_EQ(header, fileContent(folder / "store/photos.tvx"));
    }
}

TEST_F(MDFolderTest, aDatabaseWithFurtherHardLinksIsRewrittenForAllItsNames)
{
    writeTextFile(folder / ".metadata.tvx", header);
    std::filesystem::create_hard_link(folder / ".metadata.tvx", folder / "copy.tvx");
    ino_t inode = statusOf(folder / ".metadata.tvx").st_ino;
    auto opened = open(folder.path());
    opened->findFile("b.jpg")->setProperty("rating", "5", false);
    ASSERT_TRUE(opened->save());
    EXPECT_EQ(inode, statusOf(folder / ".metadata.tvx").st_ino);
    EXPECT_EQ(2u, statusOf(folder / "copy.tvx").st_nlink);
    EXPECT_EQ(header + "[b.jpg]\nrating=5\n\n", fileContent(folder / "copy.tvx"));
}

TEST_F(MDFolderTest, aNewDatabaseTakesTheModeOfANewFile)
{
    mode_t mask = umask(027);
    ASSERT_TRUE(open(folder.path())->save());
    umask(mask);
    EXPECT_EQ(0640u, statusOf(folder / ".metadata.tvx").st_mode & 07777);
}

// The permission cases need another user than root, which only root can become.
class MDFolderSaveAsUserTest : public MDFolderTest {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "saving as the user nobody needs the tests to run as root";
        MDFolderTest::SetUp();
    }
};

TEST_F(MDFolderSaveAsUserTest, aReplacedDatabaseKeepsItsModeOwnerAndGroup)
{
    const struct passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nullptr, nobody);
    writeTextFile(folder / ".metadata.tvx", header);
    ASSERT_EQ(0, chown((folder / ".metadata.tvx").c_str(), nobody->pw_uid, nobody->pw_gid));
    ASSERT_EQ(0, chmod((folder / ".metadata.tvx").c_str(), 0604));
    auto opened = open(folder.path());
    opened->findFile("b.jpg")->setProperty("rating", "5", false);
    ASSERT_TRUE(opened->save());
    struct stat saved = statusOf(folder / ".metadata.tvx");
    EXPECT_EQ(0604u, saved.st_mode & 07777);
    EXPECT_EQ(nobody->pw_uid, saved.st_uid);
    EXPECT_EQ(nobody->pw_gid, saved.st_gid);
    EXPECT_EQ(header + "[b.jpg]\nrating=5\n\n", fileContent(folder / ".metadata.tvx"));
}

// Root's database, saved by the user nobody: written in place where nobody
// may write it but cannot replace it by a file of root's; never replaced
// where nobody may not write it.
TEST_F(MDFolderSaveAsUserTest, aSaveWritesOnlyWhatTheUserMayWriteAndKeepsTheFile)
{
    const struct {
        const char *what;
        mode_t folderMode;
        mode_t databaseMode; // 0: no database yet
        bool saved;
    } cases[] = {
        {"a folder nobody may not write", 0555, 0666, true},
        {"a sticky folder", 01777, 0666, true},
        {"a writable folder, root's database", 0777, 0666, true},
        {"a database nobody may not write", 0777, 0444, false},
        {"neither folder nor database writable", 0555, 0444, false},
        {"no database in a folder nobody may not write", 0555, 0, false},
    };
    const std::string stored = header + "[b.jpg]\nrating=2\n\n";
    const std::string database = folder / ".metadata.tvx";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(database);
        if (c.databaseMode != 0) {
            writeTextFile(database, stored);
            chmod(database.c_str(), c.databaseMode);
        }
        chmod(folder.path().c_str(), c.folderMode);
        auto opened = open(folder.path());
        opened->findFile("b.jpg")->setProperty("rating", "5", true);
        struct stat before = statusOf(database);
        std::set<std::string> entries = entriesIn(folder.path());
        if (c.saved)
            EXPECT_EXIT((becomeNobody(), exitWithSaveResult(*opened)), testing::ExitedWithCode(0), "");
        else
            EXPECT_EXIT((becomeNobody(), exitWithSaveResult(*opened)), testing::ExitedWithCode(1),
                        "Error saving database file .*metadata.tvx");
        EXPECT_EQ(entries, entriesIn(folder.path()));
        if (c.databaseMode == 0)
            continue;
        struct stat after = statusOf(database);
        EXPECT_EQ(before.st_ino, after.st_ino);
        EXPECT_EQ(0u, after.st_uid);
        EXPECT_EQ(c.databaseMode, after.st_mode & 07777);
        EXPECT_EQ(c.saved ? header + "[b.jpg]\nrating=5\n\n" : stored, fileContent(database));
    }
}

namespace {

// The roads on which a save rewrites the database in place, because a new
// file could not keep its identity: a second hard link, saved by root, and a
// folder that the user nobody, who saves, may not write.
struct InPlaceRoad {
    const char *name;
    void (*prepare)(const std::string &folder, const std::string &database);
    void (*becomeSaver)();
};

void addHardLink(const std::string &folder, const std::string &database)
{
    std::filesystem::create_hard_link(database, folder + "/copy.tvx");
}

void lockFolder(const std::string &folder, const std::string &database)
{
    chmod(database.c_str(), 0666);
    chmod(folder.c_str(), 0555);
}

void stayRoot() {}

const InPlaceRoad inPlaceRoads[] = {
    {"a database with a second hard link", addHardLink, stayRoot},
    {"a folder the saver may not write", lockFolder, becomeNobody},
};

// Fifty pairs of a section of the database.
std::string pairsFor(const std::string &name)
{
    std::string pairs;
    for (int i = 0; i < 50; ++i)
        pairs += "key" + std::to_string(i) + "=value of " + name + "\n";
    return pairs;
}

// A database of several sections whose save adds a long note to the
// section of b.jpg, so that a cut anywhere past the start loses sections.
struct GrowingDatabase {
    explicit GrowingDatabase(std::size_t noteLength)
        : before(header + "[A.jpg]\n" + pairsFor("A.jpg") + "\n[b.jpg]\n" + pairsFor("b.jpg")),
          after("\n[c.txt]\n" + pairsFor("c.txt") + "\n[sub]\n" + pairsFor("sub") + "\n"), note(noteLength, 'x')
    {
    }

    std::string stored() const { return before + after; }
    std::string saved() const { return before + "note=" + note + "\n" + after; }

    // Writes the stored database into folder, puts the folder on the road and
    // opens it with the note set.
    std::unique_ptr<MDFolder> open(const std::string &folder, const InPlaceRoad &road) const
    {
        auto opened = openUnchanged(folder, road);
        opened->findFile("b.jpg")->setProperty("note", note, false);
        return opened;
    }

    std::unique_ptr<MDFolder> openUnchanged(const std::string &folder, const InPlaceRoad &road) const
    {
        const std::string database = folder + "/.metadata.tvx";
        chmod(folder.c_str(), 0755);
        std::filesystem::remove(folder + "/copy.tvx");
        writeTextFile(database, stored());
        for (const char *name : {"A.jpg", "b.jpg", "c.txt"})
            writeTextFile(folder + "/" + name, "");
        makeFolder(folder + "/sub");
        road.prepare(folder, database);
        OutputCapture quiet;
        auto opened = std::make_unique<MDFolder>(folder);
        quiet.stop();
        return opened;
    }

    std::string before, after, note;
};

}

// A disk that fills while the save writes, whatever fallocate says about it:
// the real answer (a file-size limit fails it) and the answer of a file system
// that cannot reserve space.
TEST_F(MDFolderSaveAsUserTest, aFullDiskLeavesADatabaseRewrittenInPlaceWhole)
{
    const bool canFail = fallocateFailuresCanBeMade();
    const GrowingDatabase database(5000);
    const std::string stored = database.stored();
    for (const InPlaceRoad &road : inPlaceRoads) {
        for (int answer : {0, EOPNOTSUPP}) {
            if (answer != 0 && !canFail)
                continue;
            SCOPED_TRACE(std::string(road.name) + (answer ? ", no fallocate" : ", fallocate as it is"));
            auto opened = database.open(folder.path(), road);
            std::set<std::string> entries = entriesIn(folder.path());
            EXPECT_EXIT((answerFallocateWith(answer), limitFileSize(stored.size() + 1000),
                         road.becomeSaver(), exitWithSaveResult(*opened)),
                        testing::ExitedWithCode(1), "Error saving database file .*metadata.tvx");
            EXPECT_EQ(stored, fileContent(folder / ".metadata.tvx"));
            EXPECT_EQ(entries, entriesIn(folder.path()));
        }
    }
    if (!canFail)
        GTEST_SKIP() << "no seccomp filter can be installed here, so fallocate could not be made to fail";
}

TEST_F(MDFolderSaveAsUserTest, aSaveInPlaceWithRoomSucceedsWhateverFallocateAnswers)
{
    if (!fallocateFailuresCanBeMade())
        GTEST_SKIP() << "no seccomp filter can be installed here, so fallocate cannot be made to fail";
    const GrowingDatabase database(5000);
    const struct {
        const char *name;
        int answer;
    } answers[] = {
        {"ENOSYS", ENOSYS}, {"EINVAL", EINVAL}, {"EINTR", EINTR}, {"EPERM", EPERM}, {"EOPNOTSUPP", EOPNOTSUPP},
    };
    for (const InPlaceRoad &road : inPlaceRoads) {
        for (const auto &a : answers) {
            SCOPED_TRACE(std::string(road.name) + ", fallocate fails with " + a.name);
            auto opened = database.open(folder.path(), road);
            ino_t inode = statusOf(folder / ".metadata.tvx").st_ino;
            EXPECT_EXIT((answerFallocateWith(a.answer), road.becomeSaver(), exitWithSaveResult(*opened)),
                        testing::ExitedWithCode(0), "");
            EXPECT_EQ(database.saved(), fileContent(folder / ".metadata.tvx"));
            EXPECT_EQ(inode, statusOf(folder / ".metadata.tvx").st_ino);
        }
    }
}

// The section of an entry that is gone leaves the file, which gets shorter.
TEST_F(MDFolderSaveAsUserTest, aDatabaseRewrittenInPlaceShrinksToTheNewContent)
{
    const std::string kept = header + "[b.jpg]\nrating=2\n\n";
    const std::string database = folder / ".metadata.tvx";
    for (const InPlaceRoad &road : inPlaceRoads) {
        SCOPED_TRACE(road.name);
        chmod(folder.path().c_str(), 0755);
        std::filesystem::remove(folder / "copy.tvx");
        writeTextFile(database, kept + "[gone.jpg]\n" + pairsFor("gone.jpg"));
        road.prepare(folder.path(), database);
        auto opened = open(folder.path());
        EXPECT_EXIT((road.becomeSaver(), exitWithSaveResult(*opened)), testing::ExitedWithCode(0), "");
        EXPECT_EQ(kept, fileContent(database));
    }
}

// The disk of a user whose file system has no fallocate at all: a small
// ext2 with room for part of what the save adds, then with room for all.
TEST_F(MDFolderSaveAsUserTest, onADiskWithoutFallocateAFailedSaveKeepsTheDatabaseWhole)
{
    const std::string disk = folder / "disk";
    makeFolder(disk);
    chmod(folder.path().c_str(), 0755);
    LoopExt2 ext2(folder / "disk.img", disk, 512);
    if (!ext2.failure().empty())
        GTEST_SKIP() << ext2.failure();
    const GrowingDatabase database(20000);
    for (const InPlaceRoad &road : inPlaceRoads) {
        SCOPED_TRACE(road.name);
        auto opened = database.open(disk, road);
        std::set<std::string> entries = entriesIn(disk);
        writeTextFile(folder / "disk/spare", std::string(4096, 's'));
        ASSERT_GT(fillFileSystem(folder / "disk/filler"), 0);
        std::filesystem::remove(folder / "disk/spare");
        EXPECT_EXIT((road.becomeSaver(), exitWithSaveResult(*opened)), testing::ExitedWithCode(1),
                    "Error saving database file .*metadata.tvx");
        EXPECT_EQ(database.stored(), fileContent(disk + "/.metadata.tvx"));
        entries.insert("filler");
        EXPECT_EQ(entries, entriesIn(disk));

        std::filesystem::remove(folder / "disk/filler");
        EXPECT_EXIT((road.becomeSaver(), exitWithSaveResult(*opened)), testing::ExitedWithCode(0), "");
        EXPECT_EQ(database.saved(), fileContent(disk + "/.metadata.tvx"));
    }
}

namespace {

// New values of key0 of b.jpg ("value of b.jpg" when stored) that make the
// database longer, as long and shorter, and the steps of a rewrite in place
// of each (reading the old content and its end, growing, syncing,
// overwriting the start, truncating, syncing).
const struct NewContent {
    const char *name;
    std::string value;
    int steps;
} newContents[] = {
    {"longer", "value of b.jpg, changed", 7},
    {"as long", "VALUE OF B.JPG", 5},
    {"shorter", "v", 5},
};

// The stored database with key0 of b.jpg holding value.
std::string withKey0(const std::string &stored, const std::string &value)
{
    const std::string line = "key0=", oldValue = "value of b.jpg";
    std::string saved = stored;
    saved.replace(saved.find(line + oldValue + "\n") + line.size(), oldValue.size(), value);
    return saved;
}

// Saves on road, in a child whose file calls fail as makeFaults sets, a
// database whose key0 of b.jpg was set to value: 0 when the save succeeded,
// 1 when it reported its failure. A rewrite in place, whatever its outcome,
// keeps the database's identity and the folder's entries.
int saveInPlaceWithFaults(const std::string &folder, const InPlaceRoad &road, const std::string &value,
                          const std::function<void(const std::string &database)> &makeFaults)
{
    const std::string db = folder + "/.metadata.tvx";
    auto opened = GrowingDatabase(0).openUnchanged(folder, road);
    opened->findFile("b.jpg")->setProperty("key0", value, true);
    std::set<std::string> entries = entriesIn(folder);
    ino_t inode = statusOf(db).st_ino;
    int result = -1;
    auto exited = [&result](int status) {
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result == 0 || result == 1;
    };
    EXPECT_EXIT((makeFaults(db), road.becomeSaver(), exitWithSaveResult(*opened)), exited, "");
    EXPECT_EQ(inode, statusOf(db).st_ino);
    EXPECT_EQ(entries, entriesIn(folder));
    return result;
}

}

namespace {

// Rewrites in place whose file calls are made to fail.
class MDFolderFailingRewriteTest : public MDFolderTest {
protected:
    void SetUp() override
    {
        MDFolderTest::SetUp();
        if (!fileCallFailuresCanBeMade())
            GTEST_SKIP() << "no seccomp filter that notifies can be installed here, so file calls cannot be made to fail";
    }

    // Calls check with every road that the tests can take here and every new content.
    template <typename Check>
    void onEveryRoadWithEveryContent(Check check)
    {
        for (const InPlaceRoad &road : inPlaceRoads)
            if (road.becomeSaver == stayRoot || geteuid() == 0)
                for (const NewContent &c : newContents)
                    check(road, c);
    }

    const std::string stored = GrowingDatabase(0).stored();
};

}

// A failure at each step of a rewrite in place in turn: the database holds
// its old content whole every time, whether the new content is longer, as
// long or shorter. Once every step has gone by, the save succeeds.
TEST_F(MDFolderFailingRewriteTest, aFailureAtAnyStepLeavesTheOldDatabaseWhole)
{
    onEveryRoadWithEveryContent([this](const InPlaceRoad &road, const NewContent &c) {
        for (int error : {EIO, ENOSPC}) {
            int failedSteps = 0;
            for (int step = 1, result = 1; result == 1 && step < 20; ++step) {
                SCOPED_TRACE(std::string(road.name) + ", " + c.name + " content, " + std::strerror(error) +
                             " at step " + std::to_string(step));
                result = saveInPlaceWithFaults(folder.path(), road, c.value, [&](const std::string &db) {
                    failFileCalls(db, fileSteps, step, error);
                });
                EXPECT_EQ(result == 0 ? withKey0(stored, c.value) : stored, fileContent(folder / ".metadata.tvx"));
                failedSteps += result == 1;
            }
            EXPECT_EQ(c.steps, failedSteps) << road.name << ", " << c.name;
        }
    });
}

// Each sync of a rewrite in place fails in turn, and from then on so does
// every write, so that the old start cannot be written back: the database
// is never cut, it holds its old content whole or the new one whole.
TEST_F(MDFolderFailingRewriteTest, anOldStartThatCannotBeWrittenBackLeavesOneContentWhole)
{
    onEveryRoadWithEveryContent([this](const InPlaceRoad &road, const NewContent &c) {
        const std::string saved = withKey0(stored, c.value);
        for (int sync = 1, result = 1; result == 1 && sync < 5; ++sync) {
            SCOPED_TRACE(std::string(road.name) + ", " + c.name + " content, sync " + std::to_string(sync) +
                         " failed, then every write");
            result = saveInPlaceWithFaults(folder.path(), road, c.value, [&](const std::string &db) {
                failFileCalls(db, fileSync, sync, EIO, fileWrite);
            });
            std::string content = fileContent(folder / ".metadata.tvx");
            if (result == 0)
                EXPECT_EQ(saved, content);
            else
                EXPECT_TRUE(content == stored || content == saved)
                    << content.size() << " bytes, neither the old " << stored.size() << " nor the new "
                    << saved.size() << "; they end in:\n"
                    << content.substr(content.size() > 80 ? content.size() - 80 : 0);
        }
    });
}
