/*
 * Checks the line grammar shared by the folder database and the configuration. classifyLine sorts
 * one line into Ignored, Section or Pair and keeps name and value exactly as written;
 * forEachLineOfFile passes each line of a file to a callback after dropping one carriage return
 * before its end. Both readers take the same text through this grammar but settle a repeated key
 * differently, and a CR LF file must read like an LF one.
 */
#include <gtest/gtest.h>

#include "LineGrammar.h"
#include "MDConfig.h"
#include "MDFolder.h"
#include "TestFiles.h"

namespace {

// One expected result per line; fields that the kind does not carry stay empty.
struct LineCase {
    const char *line;
    GrammarLine::Kind kind;
    const char *name;
    const char *value;
};

// Only the first character marks a comment, so a leading space makes a pair. A section needs at
// least two characters and a closing bracket last, and its name is everything between the outer
// brackets, so "[[nested]]" gives "[nested]". A pair splits at the first equals sign without
// trimming; an empty name is kept, but an empty value makes the line Ignored.
const LineCase lineCases[] = {
    {"", GrammarLine::Ignored, "", ""},
    {"; comment=1", GrammarLine::Ignored, "", ""},
    {"% comment=1", GrammarLine::Ignored, "", ""},
    {"# comment=1", GrammarLine::Ignored, "", ""},
    {" # not a comment=1", GrammarLine::Pair, " # not a comment", "1"},
    {"[photo.jpg]", GrammarLine::Section, "photo.jpg", ""},
    {"[]", GrammarLine::Section, "", ""},
    {"[ spaced ]", GrammarLine::Section, " spaced ", ""},
    {"[a=b]", GrammarLine::Section, "a=b", ""},
    {"[[nested]]", GrammarLine::Section, "[nested]", ""},
    {"[", GrammarLine::Ignored, "", ""},
    {"[open", GrammarLine::Ignored, "", ""},
    {"[open=1", GrammarLine::Pair, "[open", "1"},
    {"key=value", GrammarLine::Pair, "key", "value"},
    {"key=a=b", GrammarLine::Pair, "key", "a=b"},
    {" key = value ", GrammarLine::Pair, " key ", " value "},
    {"=value", GrammarLine::Pair, "", "value"},
    {"key=", GrammarLine::Ignored, "", ""},
    {"no separator", GrammarLine::Ignored, "", ""},
    {"Key=Value", GrammarLine::Pair, "Key", "Value"},
};

}

TEST(LineGrammar, classifiesEveryKindOfLine)
{
    for (const LineCase &c : lineCases) {
        SCOPED_TRACE(c.line);
        GrammarLine parsed = classifyLine(c.line);
        EXPECT_EQ(c.kind, parsed.kind);
        EXPECT_EQ(c.name, parsed.name);
        EXPECT_EQ(c.value, parsed.value);
    }
}

TEST(LineGrammar, dropsOneCarriageReturnBeforeEachLineEnd)
{
    // The long line has no length limit; its CR LF lies across the 64 KiB
    // pieces in which the file is read.
    const std::string start = "one\r\ntwo\r\r\nthree\n";
    // start is 17 bytes, so the file reaches 65535 bytes before the long line's CR: the CR is
    // offset 65535, the last byte of the first piece, and the LF is offset 65536.
    const std::string longLine(65535 - start.size(), 'x');
    TempFolder folder;
    writeTextFile(folder / "lines.txt", start + longLine + "\r\nlast without end\r");
    std::vector<std::string> lines;
    EXPECT_TRUE(forEachLineOfFile(folder / "lines.txt", [&lines](const std::string &line) { lines.push_back(line); }));
    // "two\r\r\n" loses only one CR, and the CR ending a file without a final line feed is dropped
    // as well.
    EXPECT_EQ((std::vector<std::string>{"one", "two\r", "three", longLine, "last without end"}), lines);
}

// The same text read by both readers: the database keeps the first pair of a
// key, the configuration the last line.
TEST(LineGrammar, databaseKeepsTheFirstPairWhileConfigurationKeepsTheLastLine)
{
    const std::string text = "description=before any section\n"
                             "[a.jpg]\n"
                             "description=first\n"
                             "description=second\n"
                             "order=\n";
    TempFolder folder;
    writeTextFile(folder / "a.jpg", "");
    writeTextFile(folder / ".metadata.tvx", text);
    writeTextFile(folder / "tolvex.ini", text);
    OutputCapture capture;
    MDFolder database(folder.path());
    MDConfig config(folder / "tolvex.ini");
    ASSERT_TRUE(config.load());
    capture.stop();

    MDFile *file = database.findFile("a.jpg");
    ASSERT_NE(nullptr, file);
    // The pair before the section and the empty "order=" are not stored, so only the first
    // description remains.
    ASSERT_EQ(1u, file->properties.size());
    EXPECT_EQ("first", file->getProperty("description")->value);

    ASSERT_EQ(1u, config.getDefaultKeys().size());
    EXPECT_EQ("a.jpg", config.getDefaultKeys()[0]->name);
    EXPECT_EQ("second", config.getDefaultKeys()[0]->description);
    // "order=" is an ignored line, so the key keeps its starting order of 1.
    EXPECT_EQ(1, config.getDefaultKeys()[0]->order);
}

TEST(LineGrammar, filesWithCarriageReturnsReadLikeFilesWithLineFeeds)
{
    const std::string text = "[a.jpg]\nartist=Ann\ndescription=Who took it\norder=0\n\n";
    std::string crlf;
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    TempFolder lf, windows;
    for (const TempFolder *folder : {&lf, &windows}) {
        writeTextFile(*folder / "a.jpg", "");
        writeTextFile(*folder / ".metadata.tvx", folder == &lf ? text : crlf);
        writeTextFile(*folder / "tolvex.ini", folder == &lf ? text : crlf);
    }
    OutputCapture capture;
    MDFolder fromLf(lf.path()), fromCrlf(windows.path());
    MDConfig configLf(lf / "tolvex.ini"), configCrlf(windows / "tolvex.ini");
    configLf.load();
    configCrlf.load();
    capture.stop();

    std::ostringstream writtenLf, writtenCrlf;
    fromLf.findFile("a.jpg")->write(writtenLf);
    fromCrlf.findFile("a.jpg")->write(writtenCrlf);
    EXPECT_EQ(writtenLf.str(), writtenCrlf.str());
    // The written form uses LF only and keeps the blank line closing the section.
    EXPECT_EQ("[a.jpg]\nartist=Ann\ndescription=Who took it\norder=0\n\n", writtenCrlf.str());
    EXPECT_EQ("Who took it", configCrlf.getDefaultKeys()[0]->description);
    EXPECT_EQ(0, configCrlf.getDefaultKeys()[0]->order);
}
