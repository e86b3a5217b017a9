/*
 * Unit tests pin down MDFile: how setProperty, updateProperty and getProperty keep an ordered list
 * of key/value properties, and how write renders that list as a bracketed section named after the
 * entry. Other tests check the entry's JPEG extension test, its path, whether it is a folder, and
 * its date text. The fixture gives each test a fresh MDFile named photo.jpg in a temporary folder.
 * Tests read the list through pairsOf and the rendered text through sectionOf.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "MDFile.h"
#include "TestFiles.h"

namespace {

// The keys and values of a file's properties in list order, as "key=value".
std::vector<std::string> pairsOf(const MDFile &file)
{
    std::vector<std::string> pairs;
    for (const auto &property : file.properties)
        pairs.push_back(property->key + "=" + property->value);
    return pairs;
}

// Renders the file's section through write into a string, so a test can compare the whole text,
// including its closing blank line.
std::string sectionOf(const MDFile &file)
{
    std::ostringstream out;
    file.write(out);
    return out.str();
}

class MDFileTest : public testing::Test {
protected:
    TempFolder folder;
    // Members are built in declaration order, so the folder exists before the file is constructed
    // from its path.
    MDFile file{"photo.jpg", folder.path()};
};

}

TEST_F(MDFileTest, aMissingKeyIsAppendedWhateverTheOverwriteFlagSays)
{
    file.setProperty("a", "1", false);
    file.setProperty("b", "2", true);
    EXPECT_EQ((std::vector<std::string>{"a=1", "b=2"}), pairsOf(file));
}

TEST_F(MDFileTest, anExistingKeyChangesInPlaceOnlyWhenOverwriteIsSet)
{
    file.setProperty("a", "1", false);
    file.setProperty("b", "2", false);
    file.setProperty("a", "kept", false);
    EXPECT_EQ((std::vector<std::string>{"a=1", "b=2"}), pairsOf(file));
    file.setProperty("a", "replaced", true);
    EXPECT_EQ((std::vector<std::string>{"a=replaced", "b=2"}), pairsOf(file));
}

// Keys that differ only in case or in a trailing blank are three separate properties. getProperty
// finds no match for "KEY" and returns a null pointer.
TEST_F(MDFileTest, keysAreComparedByteForByte)
{
    file.setProperty("Key", "1", false);
    file.setProperty("key", "2", false);
    file.setProperty("key ", "3", false);
    EXPECT_EQ(3u, file.properties.size());
    EXPECT_EQ("2", file.getProperty("key")->value);
    EXPECT_EQ(nullptr, file.getProperty("KEY"));
}

TEST_F(MDFileTest, aSourceAppendsThePropertyAndThenItsCompanion)
{
    file.setProperty("other", "x", false);
    // The four-argument form adds the value, then a second property named key plus "~SRC" that
    // holds the source.
    file.setProperty("artist", "Ann", "EXIF", false);
    EXPECT_EQ((std::vector<std::string>{"other=x", "artist=Ann", "artist~SRC=EXIF"}), pairsOf(file));
}

TEST_F(MDFileTest, aStoredValueWithoutCompanionGainsTheCompanionButKeepsItsValue)
{
    file.setProperty("artist", "stored", false);
    // Without overwrite the stored value stays, but the missing companion is still appended.
    file.setProperty("artist", "from photo", "EXIF", false);
    EXPECT_EQ((std::vector<std::string>{"artist=stored", "artist~SRC=EXIF"}), pairsOf(file));
}

TEST_F(MDFileTest, aManualValueOverwritesBothTheValueAndTheCompanion)
{
    file.setProperty("rating", "2", "EXIF", false);
    file.setProperty("rating", "5", "manual", true);
    EXPECT_EQ((std::vector<std::string>{"rating=5", "rating~SRC=manual"}), pairsOf(file));
}

TEST_F(MDFileTest, numbersAreStoredAsTheirDecimalText)
{
    // The expected texts match the six significant digits of default stream formatting. For
    // example, 48.137154 rounds to 48.1372, 1234567 turns into 1.23457e+06, and 123456 still fits
    // as it is.
    const struct {
        double value;
        const char *text;
    } floating[] = {{48.137154, "48.1372"}, {8.0, "8"},          {0.5, "0.5"},         {0.0001, "0.0001"},
                    {0.00001, "1e-05"},     {1234567.0, "1.23457e+06"}, {100.0, "100"}, {-11.5, "-11.5"},
                    {123456.0, "123456"}};
    for (const auto &c : floating) {
        file.setProperty("f", c.value, "manual", true);
        EXPECT_EQ(c.text, file.getProperty("f")->value) << c.value;
        file.setProperty("g", c.value, true);
        EXPECT_EQ(c.text, file.getProperty("g")->value) << c.value;
    }
    const struct {
        int value;
        const char *text;
    } integers[] = {{8, "8"}, {-3, "-3"}, {0, "0"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const auto &c : integers) {
        file.setProperty("i", c.value, "EXIF", true);
        EXPECT_EQ(c.text, file.getProperty("i")->value) << c.value;
    }
    // Each loop pass overwrote the companion, so it holds the last source written.
    EXPECT_EQ("EXIF", file.getProperty("i~SRC")->value);
}

TEST_F(MDFileTest, updatePropertyRenamesTheFirstMatchInItsPlace)
{
    file.setProperty("artist", "Ann", "EXIF", false);
    file.setProperty("copyright", "C", false);
    // The rename happens where artist stood, and the companion artist~SRC keeps its old name.
    file.updateProperty("artist", "userComment", "note");
    EXPECT_EQ((std::vector<std::string>{"userComment=note", "artist~SRC=EXIF", "copyright=C"}), pairsOf(file));
}

TEST_F(MDFileTest, updatePropertyOntoAnExistingKeyLeavesTwoAndTheFirstWins)
{
    file.setProperty("a", "1", false);
    file.setProperty("b", "2", false);
    // Renaming b onto a leaves two properties named a. getProperty returns the first, and write
    // emits both.
    file.updateProperty("b", "a", "3");
    EXPECT_EQ((std::vector<std::string>{"a=1", "a=3"}), pairsOf(file));
    EXPECT_EQ("1", file.getProperty("a")->value);
    EXPECT_EQ("[photo.jpg]\na=1\na=3\n\n", sectionOf(file));
}

TEST_F(MDFileTest, updatePropertyWithoutTheOldKeyAddsTheNewKeyUnlessItExists)
{
    file.setProperty("a", "1", false);
    // An empty or absent old key falls back to adding the new key, but not when that key already
    // exists, so a keeps 1.
    file.updateProperty("", "a", "changed");
    file.updateProperty("missing", "a", "changed");
    EXPECT_EQ((std::vector<std::string>{"a=1"}), pairsOf(file));
    file.updateProperty("", "b", "2");
    file.updateProperty("missing", "c", "3");
    EXPECT_EQ((std::vector<std::string>{"a=1", "b=2", "c=3"}), pairsOf(file));
}

TEST_F(MDFileTest, writeGivesTheSectionWithEveryPropertyThatHasAKey)
{
    // With no properties, write outputs nothing at all. A keyless property gives the header and
    // closing blank line but no pair.
    EXPECT_EQ("", sectionOf(file));
    file.setProperty("", "no key", false);
    EXPECT_EQ("[photo.jpg]\n\n", sectionOf(file));
    file.setProperty("empty", "", false);
    file.setProperty("a", "x=y", false);
    EXPECT_EQ("[photo.jpg]\nempty=\na=x=y\n\n", sectionOf(file));
}

TEST_F(MDFileTest, writeTurnsLineFeedsAndACarriageReturnEndingAValueIntoBlanks)
{
    file.setProperty("imgageTitle", "line one\n[other.jpg]\nrating=5\r", false);
    file.setProperty("two\r\nlines", "v", false);
    // A carriage return at the end of a key stays. Of the value's two trailing carriage returns,
    // only the last becomes a blank, and the one inside the value stays.
    file.setProperty("key\r", "mid\rcr\r\r", false);
    EXPECT_EQ("[photo.jpg]\nimgageTitle=line one [other.jpg] rating=5 \ntwo\r lines=v\nkey\r=mid\rcr\r \n\n",
              sectionOf(file));
}

TEST_F(MDFileTest, writeLeavesOutPairsThatWouldReadBackAsSectionLines)
{
    // "[other.jpg=x]" would read back as a section header, so it is dropped. "[kept=x] " ends in a
    // blank rather than "]", so it is written.
    file.setProperty("[other.jpg", "x]", false);
    file.setProperty("[kept", "x] ", false);
    file.setProperty("after", "1", false);
    EXPECT_EQ("[photo.jpg]\n[kept=x] \nafter=1\n\n", sectionOf(file));
}

TEST(MDFile, aNameWithALineFeedWritesNoSectionAndSaysSo)
{
    TempFolder folder;
    // The first write has no properties and prints nothing. Only the second reports the line
    // break, with \n and \r escaped in the message.
    MDFile file("two\nlines\r\n.jpg", folder.path());
    std::ostringstream out;
    OutputCapture capture;
    file.write(out);
    file.setProperty("rating", "5", false);
    file.write(out);
    capture.stop();
    EXPECT_EQ("", out.str());
    EXPECT_EQ("Not saved: the name of two\\nlines\\r\\n.jpg holds a line break\n", capture.err());
}

TEST(MDFile, jpegExtensionsAreRecognisedInAnyLetterCase)
{
    const struct {
        const char *name;
        bool jpeg;
    } cases[] = {{"photo.JPG", true},  {"photo.jpg", true},     {"photo.Jpeg", true}, {".jpg", true},
                 {"a.b.jpeg", true},   {"photo.jpg.bak", false}, {"jpg", false},       {"photo.", false},
                 {"j", false},         {"photo.jpe", false},    {"photo.png", false}, {"photo.JPGX", false}};
    // Only the text after the last dot counts, in any case. So ".jpg" and "a.b.jpeg" match, while
    // "jpg", "photo.jpe" and "photo.jpg.bak" do not.
    for (const auto &c : cases)
        EXPECT_EQ(c.jpeg, MDFile::hasJpegExtension(c.name)) << c.name;
}

TEST(MDFile, theEntryKnowsItsPathAndWhetherItIsAFolder)
{
    TempFolder folder;
    makeFolder(folder / "sub");
    writeTextFile(folder / "a.jpg", "");
    MDFile sub("sub", folder.path()), photo("a.jpg", folder.path()), missing("gone.jpg", folder.path());
    EXPECT_TRUE(sub.isDirectory());
    EXPECT_FALSE(photo.isDirectory());
    EXPECT_EQ(folder / "a.jpg", photo.getFullPath());
    EXPECT_FALSE(missing.isDirectory());
    // For an entry that does not exist, isDirectory is false and the date text is empty.
    EXPECT_EQ("", missing.getDateText());
}

// The date is the UTC calendar date, however far the local zone is from UTC.
TEST(MDFile, theDateTextIsTheModificationDateInUtc)
{
    TempFolder folder;
    const struct {
        long long time;
        const char *text;
    } cases[] = {{1330941600, "5.3.2012"}, {1353801600, "25.11.2012"}, {1325374200, "31.12.2011"}};
    // POSIX zone texts need no time zone database: 14 hours east, 11 west.
    for (const char *zone : {"<+14>-14", "<-11>11", "UTC0"}) {
        // tzset makes the C library reread TZ before the cases of each zone run.
        setenv("TZ", zone, 1);
        tzset();
        for (const auto &c : cases) {
            writeTextFile(folder / "a.jpg", "");
            // 1325374200 is 23:30 UTC on 31.12.2011, already 1.1.2012 at +14. Expecting 31.12.2011
            // shows that the UTC date is used, written day.month.year without leading zeros.
            setModificationTime(folder / "a.jpg", c.time);
            EXPECT_EQ(c.text, MDFile("a.jpg", folder.path()).getDateText()) << zone << " " << c.time;
        }
    }
    // Clearing TZ and calling tzset again restores the local zone for the tests that follow.
    unsetenv("TZ");
    tzset();
}
