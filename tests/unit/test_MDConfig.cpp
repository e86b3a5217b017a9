/*
 * Checks how the configuration file becomes a list of default keys. Each section line starts a new
 * key, and the lines after it set its description, type and order. load fails with a message when
 * the path is no regular file. parseLine tells for a single line whether it was taken.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "MDConfig.h"
#include "NamedPipes.h"
#include "TestFiles.h"

namespace {

class MDConfigTest : public testing::Test {
protected:
    // Writes the text, loads a fresh MDConfig from it and expects the load to succeed.
    MDConfig &read(const std::string &text)
    {
        writeTextFile(folder / "tolvex.ini", text);
        config = std::make_unique<MDConfig>(folder / "tolvex.ini");
        EXPECT_TRUE(config->load());
        return *config;
    }

    // at() throws std::out_of_range for an index past the last key.
    const DefaultKey &key(size_t index) const { return *config->getDefaultKeys().at(index); }

    TempFolder folder;
    std::unique_ptr<MDConfig> config;
};

}

TEST_F(MDConfigTest, everySectionLineIsANewKeyInFileOrder)
{
    read("[artist]\ndescription=first\n[]\n[ spaced ]\n[a=b]\n[artist]\ndescription=second\n");
    ASSERT_EQ(5u, config->getDefaultKeys().size());
    EXPECT_EQ("", key(1).name);
    EXPECT_EQ(" spaced ", key(2).name);
    EXPECT_EQ("a=b", key(3).name);
    // A repeated name makes a second key; findKey returns the first one and matches case exactly.
    EXPECT_EQ(&key(0), config->findKey("artist"));
    EXPECT_EQ("first", key(0).description);
    EXPECT_EQ("second", key(4).description);
    EXPECT_EQ(nullptr, config->findKey("Artist"));
}

TEST_F(MDConfigTest, pairsBeforeTheFirstSectionAreDropped)
{
    read("description=nothing\norder=0\n");
    EXPECT_TRUE(config->getDefaultKeys().empty());
}

TEST_F(MDConfigTest, theDescriptionKeepsEveryCharacterAfterTheFirstEquals)
{
    read("[k]\ndescription= a = b \ndescription =ignored\nDescription=ignored\n");
    EXPECT_EQ(" a = b ", key(0).description);
}

TEST_F(MDConfigTest, onlyTheExactTypeWordsChangeTheType)
{
    const struct {
        const char *lines;
        int type;
    } cases[] = {{"", 0},
                 {"type=INTEGER\n", 1},
                 {"type=FLOAT\n", 2},
                 {"type=FLOAT\ntype=STRING\n", 0},
                 {"type=INTEGER\ntype=float\n", 1},
                 {"type=INTEGER\ntype=FLOAT \n", 1}};
    // The last exact word wins: STRING sets 0 again, while "float" and "FLOAT " leave INTEGER.
    for (const auto &c : cases) {
        read(std::string("[k]\n") + c.lines);
        EXPECT_EQ(c.type, key(0).type) << c.lines;
    }
}

TEST_F(MDConfigTest, anyNonEmptyOrderLineListsTheKey)
{
    const struct {
        const char *lines;
        int order;
    } cases[] = {{"", 1}, {"order=\n", 1}, {"order=0\n", 0}, {"order=7\n", 0}, {"order=never\n", 0}};
    // A key starts with order 1; "order=" is ignored, and any other value, numeric or not, sets 0.
    for (const auto &c : cases) {
        read(std::string("[k]\n") + c.lines);
        EXPECT_EQ(c.order, key(0).order) << c.lines;
    }
}

TEST_F(MDConfigTest, aFileThatIsMissingOrNoRegularFileLoadsNoKeysWithAMessage)
{
    const std::string path = folder / "tolvex.ini";
    const struct {
        const char *name;
        void (*make)(const std::string &);
    } cases[] = {{"missing", nullptr}, {"a folder", makeFolder}, {"a named pipe", makeNamedPipe}};
    for (const auto &c : cases) {
        std::filesystem::remove(path);
        if (c.make)
            c.make(path);
        MDConfig missing(path);
        bool loaded = true;
        OutputCapture capture;
        // The pipe must be refused without being opened, or load would wait for a writer.
        EXPECT_TRUE(endsWithoutWaitingForPipes({path}, [&] { loaded = missing.load(); })) << c.name;
        capture.stop();
        EXPECT_FALSE(loaded) << c.name;
        EXPECT_TRUE(missing.getDefaultKeys().empty()) << c.name;
        EXPECT_EQ("Error loading config file " + path + "\n", capture.err()) << c.name;
    }
}

TEST(MDConfig, parseLineTellsWhichLinesItTook)
{
    MDConfig config("unused");
    // True means the line was used: a section, or any pair inside one even with an unknown name or
    // type word.
    EXPECT_FALSE(config.parseLine("description=before any section"));
    EXPECT_TRUE(config.parseLine("[k]"));
    EXPECT_TRUE(config.parseLine("unknown=1"));
    EXPECT_TRUE(config.parseLine("type=WORD"));
    EXPECT_FALSE(config.parseLine("order="));
    EXPECT_FALSE(config.parseLine("no equals"));
    EXPECT_FALSE(config.parseLine("; comment=1"));
    EXPECT_FALSE(config.parseLine(""));
}
