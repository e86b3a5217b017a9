/*
 * Checks how ExifReader turns the EXIF block of a JPEG into properties of an MDFile, each value
 * followed by a companion key ending in ~SRC whose value is EXIF. Most tests build photographs in
 * memory with ExifIfd and tiffBlock, write them to a temporary folder and read them through the
 * fixture's read, which also keeps the console lines and saves each input as a fuzz seed. The
 * cases cover where the block may sit among the JPEG segments, the limits that end a walk with an
 * error line, values held in the entry or at an offset, rationals, GPS positions, and truncated or
 * looping files. They also cover opening a whole folder, and a last test compares the reader with
 * exiftool on sixteen photographs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>

#include "ExifBuilder.h"
#include "ExifReader.h"
#include "FuzzSeeds.h"
#include "MDFile.h"
#include "MDFolder.h"
#include "NamedPipes.h"
#include "TestFiles.h"

namespace {

// These tags point to the EXIF and GPS sub-directories. pointer lays out a real directory for
// them, while number with exifLong puts any offset there, which the bad-offset cases use.
const unsigned exifPointerTag = 0x8769, gpsPointerTag = 0x8825;
const unsigned makeTag = 0x10F, modelTag = 0x110;
// Tests that loop over this array run every case once in a little-endian block and once in a
// big-endian one.
const ByteOrder byteOrders[] = {ByteOrder::little, ByteOrder::big};

std::string orderName(ByteOrder order)
{
    return order == ByteOrder::little ? "little-endian" : "big-endian";
}

Bytes textBytes(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

Bytes joined(const Bytes &first, const Bytes &second)
{
    Bytes bytes = first;
    bytes.insert(bytes.end(), second.begin(), second.end());
    return bytes;
}

// A JPEG of nothing but SOI and the EXIF segment: the TIFF block ends the file.
Bytes exifOnly(const Bytes &tiff)
{
    // 0xFFD8 is the start-of-image marker and 0xE1 the APP1 marker, so with nothing after the
    // segment, cutting bytes off the end cuts into the data that the TIFF block lays out last.
    return joined({0xFF, 0xD8}, jpegSegment(0xE1, exifContent(tiff)));
}

// A segment that the reader passes over.
Bytes comment()
{
    // 0xFE is the JPEG comment marker; the reader steps over it, so these segments only raise the
    // count of segments seen before the EXIF one.
    return jpegSegment(0xFE, textBytes("filler"));
}

std::vector<Bytes> comments(int count)
{
    return std::vector<Bytes>(static_cast<std::size_t>(count), comment());
}

Bytes exifSegmentWithModel(const std::string &model)
{
    // The same small block as a bare APP1 segment, for insertSegments to place anywhere in a JPEG.
    return jpegSegment(0xE1, exifContent(tiffBlock(ExifIfd().text(modelTag, model))));
}

// "key=value" in list order, companions included.
std::vector<std::string> pairsOf(const MDFile &file)
{
    // Unlike the fixture's values, this keeps the ~SRC companions as plain entries and checks
    // nothing about them, so it also fits files whose companions come from stored metadata.
    std::vector<std::string> all;
    for (const auto &property : file.properties)
        all.push_back(property->key + "=" + property->value);
    return all;
}

class ExifReaderTest : public testing::Test {
protected:
    // Reads the bytes as the photograph "photo.jpg" into a fresh file, with
    // the console lines kept in out; the bytes become a fuzz seed too.
    bool read(const Bytes &photo)
    {
        // Every input, malformed ones included, is saved as a seed, so the fuzzer starts from the
        // edge cases that these tests build.
        keepFuzzSeed("ExifReader", photo);
        writeBinaryFile(folder / "photo.jpg", photo);
        // A fresh MDFile for each read, so properties left by the previous case never mix into the
        // next one.
        file = std::make_unique<MDFile>("photo.jpg", folder.path());
        OutputCapture capture;
        bool result = ExifReader(file->getFullPath(), file.get()).read();
        // The capture is stopped before its text is taken, so out holds exactly the lines printed
        // during this read, and an empty string when nothing went wrong.
        capture.stop();
        out = capture.out();
        return result;
    }

    // Wraps one IFD0 into a TIFF block and then into a full JPEG, for tests that only care about
    // the directories.
    bool read(const ExifIfd &ifd0) { return read(exifJpeg(tiffBlock(ifd0))); }

    std::string value(const std::string &key) const
    {
        MDProperty *property = file->getProperty(key);
        return property ? property->value : "<none>";
    }

    std::vector<std::string> pairs() const { return pairsOf(*file); }

    // "key=value" in list order, each checked to have its companion "EXIF" right after it.
    std::vector<std::string> values() const
    {
        std::vector<std::string> found;
        // Steps by two, taking each value and checking that its companion follows it. A missing or
        // wrong companion fails the test but the scan goes on, so all values are still returned
        // for the comparison.
        for (std::size_t i = 0; i < file->properties.size(); i += 2) {
            const MDProperty &property = *file->properties[i];
            found.push_back(property.key + "=" + property.value);
            bool companion = i + 1 < file->properties.size() && file->properties[i + 1]->key == property.key + "~SRC"
                             && file->properties[i + 1]->value == "EXIF";
            EXPECT_TRUE(companion) << property.key;
        }
        return found;
    }

    TempFolder folder;
    std::unique_ptr<MDFile> file;
    std::string out;
};

}

TEST_F(ExifReaderTest, theMainDirectoriesGiveTheirKeysInBothByteOrders)
{
    for (ByteOrder order : byteOrders) {
        ExifIfd ifd1(order);
        // IFD1 gives the thumbnail's offset with tag 0x201 and its length with 0x202; tag 0x1234
        // in IFD0 is one that the reader does not use, so it adds no property.
        ifd1.number(0x201, exifLong, 1234).number(0x202, exifLong, 5678);
        ExifIfd ifd0(order);
        ifd0.text(0x10E, "A title")
            .text(makeTag, "Maker")
            .text(modelTag, "Model X")
            .number(0x112, exifShort, 8)
            .text(0x132, "2012:11:12 10:00:00")
            .text(0x13B, "An artist")
            .text(0x8298, "(c) someone")
            .number(0x1234, exifLong, 7)
            .next(ifd1);
        Bytes photo = exifJpeg(tiffBlock(ifd0));
        ASSERT_TRUE(read(photo)) << orderName(order);
        // The offset in IFD1 counts from the start of the TIFF block, and the property counts from
        // the start of the file: a block starting at byte 30 gives 1264.
        std::string position = std::to_string(tiffStartOf(photo) + 1234);
        EXPECT_EQ((std::vector<std::string>{"imgageTitle=A title", "imgageTitle~SRC=EXIF",
                                            "deviceManufacturer=Maker", "deviceManufacturer~SRC=EXIF",
                                            "deviceModel=Model X", "deviceModel~SRC=EXIF",
                                            "storageOrientation=8", "storageOrientation~SRC=EXIF",
                                            "dateTime=2012:11:12 10:00:00", "dateTime~SRC=EXIF",
                                            "artist=An artist", "artist~SRC=EXIF",
                                            "copyright=(c) someone", "copyright~SRC=EXIF",
                                            "thumbnailPosition=" + position, "thumbnailPosition~SRC=EXIF",
                                            "thumbnailSize=5678", "thumbnailSize~SRC=EXIF"}),
                  pairs())
            << orderName(order);
        // A clean block prints nothing; an error line would show up here.
        EXPECT_EQ("", out);
    }
}

TEST_F(ExifReaderTest, theExifBlockMustBeTheFirstApp1AmongTheFirstElevenSegments)
{
    Bytes jpeg = encodeJpeg(16, 16);
    Bytes exif = exifSegmentWithModel("Found");
    Bytes good = exifJpeg(tiffBlock(ExifIfd().text(modelTag, "Found")));
    // Where the TIFF header starts in good. The APP1 marker, its length and the six identifier
    // bytes take the ten bytes before it, so start - 9 ends after the marker's first byte and
    // start - 2 ends inside the identifier.
    long start = static_cast<long>(tiffStartOf(good));
    // Ten comments put the EXIF segment eleventh and eleven comments put it twelfth, which is one
    // past the limit.
    std::vector<Bytes> elevenFirst = comments(10), twelfthFirst = comments(11);
    elevenFirst.push_back(exif);
    twelfthFirst.push_back(exif);
    // Changes one byte of the identifier that follows the APP1 length: index 4 is the NUL right
    // after "Exif" and is checked, index 5 is the second NUL and is not.
    auto withIdentifierByte = [](std::size_t index, unsigned char byte) {
        Bytes content = exifContent(tiffBlock(ExifIfd().text(modelTag, "Found")));
        content[index] = byte;
        return joined({0xFF, 0xD8}, jpegSegment(0xE1, content));
    };
    // The two-byte pair 12 34 followed by a length of 2 is taken as an empty segment and passed
    // over. A length of 0 steps back onto the same bytes until the segment count runs out. An APP1
    // of length 15 holds "Exif" and nine zero bytes, too little for a TIFF block.
    const struct {
        const char *name;
        Bytes photo;
        bool read;
    } cases[] = {
        {"after the JFIF segment", good, true},
        {"as the eleventh segment", insertSegments(jpeg, elevenFirst), true},
        {"as the twelfth segment", insertSegments(jpeg, twelfthFirst), false},
        {"after an APP1 that is not EXIF",
         insertSegments(jpeg, {jpegSegment(0xE1, textBytes("http://ns.adobe.com/xap/1.0/")), exif}), false},
        {"after the start of scan", insertSegments(jpeg, {jpegSegment(0xDA, textBytes("scan")), exif}), false},
        {"in a JPEG without it", jpeg, false},
        {"after a pair of bytes that is no marker", joined({0xFF, 0xD8, 0x12, 0x34, 0x00, 0x02}, exif), true},
        {"after a segment of length 0, which steps back until the count runs out",
         joined(joined({0xFF, 0xD8, 0xFF, 0xE2, 0x00, 0x00}, Bytes(40)), exif), false},
        {"behind an identifier other than Exif and NUL", withIdentifierByte(4, 'X'), false},
        {"behind an identifier whose sixth byte is not NUL", withIdentifierByte(5, 'x'), true},
        {"in an APP1 of length 15", joined({0xFF, 0xD8}, jpegSegment(0xE1, joined(textBytes("Exif"), Bytes(9)))),
         false},
        {"in a PNG", joined({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, exif), false},
        {"in an empty file", Bytes(), false},
        {"in a file that ends inside the segment headers", Bytes(good.begin(), good.begin() + start - 9), false},
        {"in a file that ends inside the identifier", Bytes(good.begin(), good.begin() + start - 2), false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.read, read(c.photo)) << c.name;
        // A failed read adds no property at all, not even part of a block.
        EXPECT_EQ(c.read ? "Found" : "<none>", value("deviceModel")) << c.name;
        if (!c.read) {
            EXPECT_TRUE(file->properties.empty()) << c.name;
        }
    }
}

TEST_F(ExifReaderTest, aMissingFileReadsAsNoExifBlock)
{
    MDFile missing("missing.jpg", folder.path());
    // A file that does not open counts as a photograph without an EXIF block: read returns false
    // and leaves the properties empty.
    EXPECT_FALSE(ExifReader(missing.getFullPath(), &missing).read());
    EXPECT_TRUE(missing.properties.empty());
}

TEST_F(ExifReaderTest, aNamedPipeReadsAsAFileThatDoesNotOpenAndTheFolderOpensOnWithoutWaiting)
{
    const std::string pipe = folder / "pipe.jpg";
    makeNamedPipe(pipe);
    MDFile piped("pipe.jpg", folder.path());
    bool result = true;
    // Opening a FIFO for reading blocks until a writer comes, so the check only passes if the
    // reader returns while no one ever writes to the pipe.
    EXPECT_TRUE(endsWithoutWaitingForPipes({pipe}, [&] { result = ExifReader(pipe, &piped).read(); }));
    EXPECT_FALSE(result);
    EXPECT_TRUE(piped.properties.empty());

    writeBinaryFile(folder / "photo.jpg", exifJpeg(tiffBlock(ExifIfd().text(modelTag, "Camera"))));
    std::unique_ptr<MDFolder> opened;
    OutputCapture capture;
    // Opening the folder prints each file's name as it reads it, so the capture shows that the
    // pipe was met and passed.
    EXPECT_TRUE(endsWithoutWaitingForPipes({pipe}, [&] { opened = std::make_unique<MDFolder>(folder.path()); }));
    capture.stop();
    EXPECT_EQ("photo.jpg\npipe.jpg\n", capture.out());
    EXPECT_EQ("Camera", opened->findFile("photo.jpg")->getProperty("deviceModel")->value);
    EXPECT_TRUE(opened->findFile("pipe.jpg")->properties.empty());
}

TEST_F(ExifReaderTest, outOfRangeValuesEndTheMainWalkWithTheirLine)
{
    ExifIfd exif;
    exif.number(0x8827, exifShort, 200);
    ExifIfd gps;
    gps.rationals(2, {{10, 1}, {0, 1}, {0, 1}});
    ExifIfd thumbnail;
    thumbnail.number(0x202, exifLong, 99);
    // The damaged entry lies after the EXIF pointer and before the model and the GPS pointer.
    // Sub-directories are read after IFD0 and IFD1 and their values come last, so when the damage
    // ends the walk the EXIF directory, whose pointer was already met, is still read, while the
    // model, IFD1 and GPS are lost.
    auto damagedAfterPointer = [&](unsigned tag, unsigned type, std::uint32_t count, std::uint32_t value) {
        ExifIfd ifd0;
        ifd0.text(makeTag, "Maker").pointer(exifPointerTag, exif).number(tag, type, value, count);
        ifd0.text(modelTag, "Lost").pointer(gpsPointerTag, gps).next(thumbnail);
        return ifd0;
    };
    ExifIfd largest;
    largest.text(modelTag, "Kept");
    // Exactly 1000 entries: the model and 999 entries of a tag that the reader does not use.
    for (int i = 1; i < 1000; ++i)
        largest.number(0x1234, exifLong, 0);
    const std::vector<std::string> walkedOn = {"deviceManufacturer=Maker", "deviceModel=Lost", "thumbnailSize=99",
                                               "ISOSpeed=200", "Latitude=10"};
    const std::vector<std::string> ended = {"deviceManufacturer=Maker", "ISOSpeed=200"};
    // A used tag whose count is above 1000, or whose data is above 500000, ends the main walk with
    // an error line. Both are read as signed, so 0xFFFFFFFF prints as -1. Tags the reader does not
    // use are not checked, and a directory declaring more than 1000 entries also ends the walk.
    // IFD0 without entries gives nothing, not even from its IFD1.
    const struct {
        const char *name;
        ExifIfd ifd0;
        std::string line;
        std::vector<std::string> values;
    } cases[] = {
        {"1000 entries in IFD0, the most allowed", largest, "", {"deviceModel=Kept"}},
        {"count 1001 of a used tag", damagedAfterPointer(0x112, exifShort, 1001, 1),
         "ERROR: unexpected value for count: 1001\n", ended},
        {"count -1 of a used tag", damagedAfterPointer(0x202, exifLong, 0xFFFFFFFF, 0),
         "ERROR: unexpected value for count: -1\n", ended},
        {"data 500001 of a used tag", damagedAfterPointer(0x201, exifLong, 1, 500001),
         "ERROR: unexpected value for data: 500001\n", ended},
        {"data with the top bit set", damagedAfterPointer(0x112, exifLong, 1, 0x80000000),
         "ERROR: unexpected value for data: -2147483648\n", ended},
        {"count 1001 of a text held at an offset", damagedAfterPointer(0x8298, exifAscii, 1001, 0),
         "ERROR: unexpected value for count: 1001\n", ended},
        {"data 500001 of a text of five bytes", damagedAfterPointer(0x13B, exifAscii, 5, 500001),
         "ERROR: unexpected value for data: 500001\n", ended},
        {"count 1001 of a passed-over tag", damagedAfterPointer(0x1234, exifLong, 1001, 0), "", walkedOn},
        {"count -1 of a passed-over tag", damagedAfterPointer(0x1234, exifLong, 0xFFFFFFFF, 0), "", walkedOn},
        {"data 500001 of a passed-over tag", damagedAfterPointer(0x1234, exifLong, 1, 500001), "", walkedOn},
        {"data with the top bit set of a passed-over tag", damagedAfterPointer(0x1234, exifLong, 1, 0x80000000), "",
         walkedOn},
        {"count 1000 and data 500000 of a used tag, the largest allowed",
         damagedAfterPointer(0x112, exifLong, 1000, 500000), "",
         {"deviceManufacturer=Maker", "storageOrientation=500000", "deviceModel=Lost", "thumbnailSize=99",
          "ISOSpeed=200", "Latitude=10"}},
        {"1001 entries in IFD0", ExifIfd().text(modelTag, "Lost").declaredCount(1001),
         "ERROR: unexpected value for fieldCount: 1001\n", {}},
        {"no entries in IFD0", ExifIfd().declaredCount(0).next(thumbnail), "", {}},
        {"1001 entries in the directory after IFD1",
         ExifIfd().text(modelTag, "Kept").next(ExifIfd(thumbnail).next(ExifIfd().declaredCount(1001))),
         "ERROR: unexpected value for fieldCount: 1001\n", {"deviceModel=Kept", "thumbnailSize=99"}},
        {"a directory after IFD1, which is not walked",
         ExifIfd().text(modelTag, "Kept").next(ExifIfd(thumbnail).next(ExifIfd().text(makeTag, "Lost"))), "",
         {"deviceModel=Kept", "thumbnailSize=99"}},
        {"IFD1 leading back to IFD0", ExifIfd().text(modelTag, "Kept").next(ExifIfd(thumbnail).nextOffset(8)), "",
         {"deviceModel=Kept", "thumbnailSize=99"}},
    };
    for (const auto &c : cases) {
        // read returns true in every case: a walk ended by an error still counts as a found block,
        // with the values gathered up to that point.
        EXPECT_TRUE(read(c.ifd0)) << c.name;
        EXPECT_EQ(c.line, out) << c.name;
        EXPECT_EQ(c.values, values()) << c.name;
    }
}

// The characters of a text of up to four bytes fill the value field, which
// is then no offset: "DJI" reads as 4803140 in a little-endian block, "HTC"
// as 1213481728 in a big-endian one.
TEST_F(ExifReaderTest, shortTextsLiveInTheValueFieldWithoutTheDataCheck)
{
    const struct {
        ByteOrder order;
        std::uint32_t count;
        Bytes field;
        std::string value;
        std::string line;
    } cases[] = {
        {ByteOrder::little, 2, {'a', 0, 0, 0}, "a", ""},
        {ByteOrder::little, 3, {'a', 'b', 0, 0}, "ab", ""},
        {ByteOrder::little, 4, {'D', 'J', 'I', 0}, "DJI", ""},
        {ByteOrder::little, 4, {'a', 'b', 'c', 'd'}, "abcd", ""},
        {ByteOrder::big, 1, {0, 0, 0, 0}, "", ""},
        {ByteOrder::big, 3, {'M', '1', 0, 0}, "M1", ""},
        {ByteOrder::big, 4, {'H', 'T', 'C', 0}, "HTC", ""},
        // Five bytes and more lie at an offset, which the data check bounds.
        {ByteOrder::little, 5, {'a', 'b', 'c', 'd'}, "<none>", "ERROR: unexpected value for data: 1684234849\n"},
        {ByteOrder::big, 5, {'H', 'T', 'C', 0}, "<none>", "ERROR: unexpected value for data: 1213481728\n"},
    };
    for (const auto &c : cases) {
        std::string name = orderName(c.order) + " " + std::to_string(c.count) + " " +
                           std::string(c.field.begin(), c.field.end());
        // field writes the four value-field bytes as given and the count on its own, so a count
        // above four makes the same bytes read as an offset: 'a','b','c','d' little-endian is
        // 0x64636261, that is 1684234849, above the data limit.
        EXPECT_TRUE(read(ExifIfd(c.order).field(makeTag, exifAscii, c.count, c.field))) << name;
        EXPECT_EQ(c.value, value("deviceManufacturer")) << name;
        EXPECT_EQ(c.line, out) << name;
    }
}

namespace {

// IFD0 as cameras and editors write it: the maker's name, the model, the
// orientation, the date and the two pointers, then, when edited on Windows,
// a padding entry of 2060 bytes; IFD1 holds the thumbnail.
ExifIfd cameraIfd0(ByteOrder order, const std::string &maker, const std::string &model, bool padded,
                   const Bytes &thumbnail)
{
    ExifIfd exif(order);
    // 1/500 and 100 read back as ExposureTime=0.002 and ISOSpeed=100 in the expected list below.
    exif.rationals(0x829A, {{1, 500}}).number(0x8827, exifShort, 100);
    ExifIfd gps(order);
    // 22 degrees 30 minutes north and 114 degrees 6 minutes east give Latitude 22.5 and Longitude
    // 114.1.
    gps.text(1, "N").rationals(2, {{22, 1}, {30, 1}, {0, 1}}).text(3, "E").rationals(4, {{114, 1}, {6, 1}, {0, 1}});
    ExifIfd ifd0(order);
    ifd0.text(makeTag, maker)
        .text(modelTag, model)
        .number(0x112, exifShort, 6)
        .text(0x132, "2021:06:01 12:00:00")
        .pointer(exifPointerTag, exif)
        .pointer(gpsPointerTag, gps);
    if (padded)
        ifd0.data(0xEA1C, exifUndefined, 2060, joined({0x1C, 0xEA}, Bytes(2058, 0)));
    // IFD1 holds the thumbnail JPEG, whose position in the whole file the reader must report.
    return ifd0.next(ExifIfd(order).thumbnail(thumbnail));
}

}

TEST_F(ExifReaderTest, thePhotographsOfRealCamerasAreReadWhole)
{
    const Bytes thumbnail = encodeJpeg(16, 12);
    const struct {
        const char *name;
        ByteOrder order;
        const char *maker, *model;
        bool padded;
    } cases[] = {
        {"a drone", ByteOrder::little, "DJI", "FC3411", false},
        {"a phone", ByteOrder::big, "HTC", "HTC One", false},
        {"a phone", ByteOrder::little, "ZTE", "Blade", false},
        {"a file tagged with exiftool", ByteOrder::big, "Kestrin", "M1", false},
        {"a photograph edited on Windows", ByteOrder::little, "Kestrin", "Kestrin K-1", true},
        {"a photograph edited on Windows", ByteOrder::big, "LGE", "G6", true},
    };
    for (const auto &c : cases) {
        std::string name = std::string(c.name) + ", " + orderName(c.order) + ", " + c.maker;
        Bytes photo = exifJpeg(tiffBlock(cameraIfd0(c.order, c.maker, c.model, c.padded, thumbnail)));
        // The expected position is found by searching the photograph for the thumbnail's bytes,
        // without relying on the layout that tiffBlock chose.
        auto thumbnailAt = std::search(photo.begin(), photo.end(), thumbnail.begin(), thumbnail.end());
        ASSERT_TRUE(read(photo)) << name;
        EXPECT_EQ((std::vector<std::string>{std::string("deviceManufacturer=") + c.maker,
                                            std::string("deviceModel=") + c.model, "storageOrientation=6",
                                            "dateTime=2021:06:01 12:00:00",
                                            "thumbnailPosition=" + std::to_string(thumbnailAt - photo.begin()),
                                            "thumbnailSize=" + std::to_string(thumbnail.size()),
                                            "ExposureTime=0.002", "ISOSpeed=100", "Longitude=114.1",
                                            "Latitude=22.5"}),
                  values())
            << name;
        // Neither the padding entry nor any of the camera layouts may print an error line.
        EXPECT_EQ("", out) << name;
    }
}

TEST_F(ExifReaderTest, longTextsEndAtTheirNulAndAbove256BytesAreEmpty)
{
    // With 256 bytes the text is kept whether or not it ends in NUL. From 257 bytes on the key is
    // set to an empty value rather than left out, and a NUL inside cuts the text there.
    const struct {
        const char *name;
        Bytes bytes;
        std::string value;
    } cases[] = {
        {"256 bytes", joined(Bytes(255, 'x'), {0}), std::string(255, 'x')},
        {"256 bytes without NUL", Bytes(256, 'x'), std::string(256, 'x')},
        {"257 bytes", joined(Bytes(256, 'x'), {0}), ""},
        {"1000 bytes", Bytes(1000, 'x'), ""},
        {"a NUL inside", joined(textBytes("Maker"), {0, 'j', 'u', 'n', 'k', 0}), "Maker"},
    };
    for (const auto &c : cases) {
        ExifIfd ifd0;
        ifd0.data(makeTag, exifAscii, static_cast<std::uint32_t>(c.bytes.size()), c.bytes);
        EXPECT_TRUE(read(ifd0)) << c.name;
        EXPECT_EQ(c.value, value("deviceManufacturer")) << c.name;
    }
}

TEST_F(ExifReaderTest, theExifDirectoryGivesTheExposureValuesInBothByteOrders)
{
    for (ByteOrder order : byteOrders) {
        ExifIfd exif(order);
        exif.rationals(0x829A, {{1, 250}})
            .rationals(0x829D, {{56, 10}})
            .number(0x8827, exifShort, 400)
            .rationals(0x9204, {{-7, 10}}, exifSRational)
            .rationals(0x9206, {{35, 10}})
            .number(0x9207, exifShort, 5)
            .number(0x9209, exifShort, 25)
            .data(0x9286, exifUndefined, 13, joined(textBytes(std::string("ASCII\0\0\0", 8)), textBytes("hello")))
            .number(0xA002, exifLong, 4000)
            .number(0xA003, exifShort, 3000)
            .number(0xA405, exifShort, 50)
            .number(0x1234, exifLong, 0xFFFFFFFF);
        ExifIfd ifd0(order);
        EXPECT_TRUE(read(ifd0.pointer(exifPointerTag, exif))) << orderName(order);
        EXPECT_EQ((std::vector<std::string>{"ExposureTime=0.004", "FNumber=5.6", "ISOSpeed=400", "ExposureBias=-0.7",
                                            "SubjectDistance=3.5", "MeteringMode=5", "FlashFired=yes",
                                            "userComment=hello", "Width=4000", "Height=3000",
                                            "FocalLengthIn35mm=50"}),
                  values())
            << orderName(order);
        // The expected list keeps the order of the entries in the directory, the unused tag giving
        // nothing.
        EXPECT_EQ("", out);
    }
}

TEST_F(ExifReaderTest, flashFiredIsBitZero)
{
    for (std::uint32_t flash : {0u, 1u, 16u, 25u}) {
        EXPECT_TRUE(read(ExifIfd().pointer(exifPointerTag, ExifIfd().number(0x9209, exifShort, flash))));
        // Only bit 0 counts: 16 reads as no and 25 as yes.
        EXPECT_EQ(flash & 1 ? "yes" : "no", value("FlashFired")) << flash;
    }
}

TEST_F(ExifReaderTest, aUserCommentNeedsTheAsciiCodeAndACountFrom9To299)
{
    // The count covers the 8-byte code, so 9 gives one character and 264 gives 256 characters. 265
    // to 299 give an empty value, while 8, 300 and any code other than ASCII with three NULs give
    // no property.
    const Bytes ascii = textBytes(std::string("ASCII\0\0\0", 8));
    const struct {
        std::uint32_t count;
        Bytes code;
        std::string value;
    } cases[] = {
        {8, ascii, "<none>"},
        {9, ascii, "x"},
        {264, ascii, std::string(256, 'x')},
        {265, ascii, ""},
        {299, ascii, ""},
        {300, ascii, "<none>"},
        {20, textBytes(std::string("UNICODE\0", 8)), "<none>"},
        {20, textBytes(std::string("ASCI\0\0\0\0", 8)), "<none>"},
    };
    for (const auto &c : cases) {
        ExifIfd exif;
        exif.data(0x9286, exifUndefined, c.count, joined(c.code, Bytes(300, 'x')));
        EXPECT_TRUE(read(ExifIfd().pointer(exifPointerTag, exif))) << c.count;
        EXPECT_EQ(c.value, value("userComment")) << c.count;
    }
}

TEST_F(ExifReaderTest, gpsPositionsAreWrittenAfterTheDirectoryWhenInRange)
{
    using Gps = std::function<void(ExifIfd &)>;
    // Degrees, minutes, and seconds as a fraction.
    auto coordinate = [](unsigned tag, std::int64_t degrees, std::int64_t minutes, std::int64_t seconds,
                         std::int64_t per) -> Gps {
        // Every coordinate is degrees/1, minutes/1 and seconds/per, so 36/100 seconds adds 0.0001
        // degree.
        return [=](ExifIfd &gps) { gps.rationals(tag, {{degrees, 1}, {minutes, 1}, {seconds, per}}); };
    };
    auto latitude = [&](std::int64_t degrees, std::int64_t seconds, std::int64_t per) {
        return coordinate(2, degrees, 0, seconds, per);
    };
    auto longitude = [&](std::int64_t degrees, std::int64_t seconds, std::int64_t per) {
        return coordinate(4, degrees, 0, seconds, per);
    };
    auto ref = [](unsigned tag, const char *text) { return [=](ExifIfd &gps) { gps.text(tag, text); }; };
    // 5195/10 reads as 519.5.
    Gps altitude = [](ExifIfd &gps) { gps.rationals(6, {{5195, 10}}); };
    Gps belowSeaLevel = [](ExifIfd &gps) { gps.number(5, exifByte, 1); };
    Gps dop = [](ExifIfd &gps) { gps.rationals(11, {{5, 2}}); };
    // 48 degrees 8 minutes 13.7544 seconds is 48.1372 and 11 degrees 34 minutes 31.3752 seconds is
    // 11.5754. A dilution of 5/2 times 12.3456 is 30.864, truncated to a radius of 30. Whatever
    // the order of the entries, the values come as radius, longitude, latitude, altitude. Values
    // beyond 90 or 180 degrees are dropped, measure mode 2 drops the altitude, and a radius past
    // the int range stops at 2147483647.
    const struct {
        const char *name;
        std::vector<Gps> entries;
        std::vector<std::string> values;
    } cases[] = {
        {"a full position, the radius first",
         {altitude, coordinate(2, 48, 8, 137544, 10000), ref(1, "N"), dop, coordinate(4, 11, 34, 313752, 10000),
          ref(3, "E")},
         {"PositionUncertaintyRadius=30", "Longitude=11.5754", "Latitude=48.1372", "Altitude=519.5"}},
        {"latitude 90", {latitude(90, 0, 1)}, {"Latitude=90"}},
        {"latitude 90 south", {ref(1, "S"), latitude(90, 0, 1)}, {"Latitude=-90"}},
        {"latitude 90.0001", {latitude(90, 36, 100)}, {}},
        {"longitude 180 west", {longitude(180, 0, 1), ref(3, "W")}, {"Longitude=-180"}},
        {"longitude 180.0001", {longitude(180, 36, 100)}, {}},
        {"references without coordinates", {ref(1, "S"), ref(3, "W"), belowSeaLevel}, {}},
        {"a reference other than S or W", {ref(1, "s"), latitude(1, 0, 1), ref(3, "E"), longitude(2, 0, 1)},
         {"Longitude=2", "Latitude=1"}},
        {"altitude below sea level", {belowSeaLevel, altitude}, {"Altitude=-519.5"}},
        {"an altitude reference other than 1", {[](ExifIfd &gps) { gps.number(5, exifByte, 2); }, altitude},
         {"Altitude=519.5"}},
        {"measure mode 2", {ref(10, "2"), altitude, latitude(1, 0, 1), longitude(2, 0, 1)},
         {"Longitude=2", "Latitude=1"}},
        {"measure mode 3", {ref(10, "3"), altitude}, {"Altitude=519.5"}},
        {"a dilution too large for the radius", {[](ExifIfd &gps) { gps.rationals(11, {{0x7FFFFFFF, 1}}); }},
         {"PositionUncertaintyRadius=2147483647"}},
        {"a denominator of 0", {[](ExifIfd &gps) { gps.rationals(6, {{5, 0}}); }}, {"Altitude=0"}},
    };
    for (ByteOrder order : byteOrders) {
        for (const auto &c : cases) {
            ExifIfd gps(order);
            for (const Gps &entry : c.entries)
                entry(gps);
            // GPS values only come from the directory that the GPS pointer leads to, so each case
            // is wrapped in an IFD0 holding just that pointer.
            EXPECT_TRUE(read(ExifIfd(order).pointer(gpsPointerTag, gps))) << c.name;
            EXPECT_EQ(c.values, values()) << orderName(order) << ": " << c.name;
        }
    }
}

// Each case puts one entry or two of another type or value in the place of
// the rational entries of a full block; only their keys go or change. A
// RATIONAL is two unsigned numbers, an SRATIONAL two signed ones.
TEST_F(ExifReaderTest, rationalValuesComeOnlyFromRationalEntriesAndTakeTheSignOfTheirType)
{
    using Fill = std::function<void(ExifIfd &)>;
    // A tag with the call that writes its entry, so that a case can put another entry in place of
    // one with the same tag.
    struct Entry {
        unsigned tag;
        Fill fill;
    };
    // exifRational by default; cases pass exifSRational to make both numbers signed.
    auto rationals = [](unsigned tag, std::vector<std::pair<std::int64_t, std::int64_t>> values,
                        unsigned type = exifRational) {
        return Entry{tag, [=](ExifIfd &ifd) { ifd.rationals(tag, values, type); }};
    };
    auto number = [](unsigned tag, unsigned type, std::uint32_t value) {
        return Entry{tag, [=](ExifIfd &ifd) { ifd.number(tag, type, value); }};
    };
    auto text = [](unsigned tag, const std::string &text) {
        return Entry{tag, [=](ExifIfd &ifd) { ifd.text(tag, text); }};
    };
    const std::vector<Entry> exifEntries = {
        rationals(0x829A, {{1, 250}}), rationals(0x829D, {{56, 10}}), number(0x8827, exifShort, 400),
        rationals(0x9204, {{-7, 10}}, exifSRational), rationals(0x9206, {{35, 10}}),
    };
    const std::vector<Entry> gpsEntries = {
        text(1, "N"), rationals(2, {{52, 1}, {0, 1}, {50, 1}}), text(3, "E"), rationals(4, {{11, 1}, {0, 1}, {10, 1}}),
        rationals(6, {{5195, 10}}), rationals(11, {{5, 2}}),
    };
    // 52 degrees 0 minutes 50 seconds is 52.0139 and 11 degrees 0 minutes 10 seconds is 11.0028.
    const std::vector<std::string> all = {"ExposureTime=0.004", "FNumber=5.6", "ISOSpeed=400", "ExposureBias=-0.7",
                                          "SubjectDistance=3.5", "PositionUncertaintyRadius=30", "Longitude=11.0028",
                                          "Latitude=52.0139", "Altitude=519.5"};
    auto keyOf = [](const std::string &pair) { return pair.substr(0, pair.find('=')); };
    // The full list without the named keys, in its original order.
    auto allBut = [&](const std::vector<std::string> &gone) {
        std::vector<std::string> kept;
        for (const std::string &value : all) {
            if (std::find(gone.begin(), gone.end(), keyOf(value)) == gone.end())
                kept.push_back(value);
        }
        return kept;
    };
    // The full list with the entry of the same key replaced, in its original place.
    auto allWith = [&](const std::string &changed) {
        std::vector<std::string> values = all;
        for (std::string &value : values) {
            if (keyOf(value) == keyOf(changed))
                value = changed;
        }
        return values;
    };
    // The same eight bytes as the unsigned 0xFFFFFFFF/1, which gives 4.29497e+09, are -1 as a
    // signed numerator, so the signed -1/3 gives -0.333333, and 7 over -10 gives -0.7. Coordinates
    // written as SRATIONAL are still read.
    const struct {
        const char *name;
        std::vector<Entry> replacements;
        std::vector<std::string> values;
    } cases[] = {
        {"coordinates as text", {text(2, "52,00000,50,00000"), text(4, "11,00000,10,00000")},
         allBut({"Latitude", "Longitude"})},
        {"a SHORT FNumber", {number(0x829D, exifShort, 56)}, allBut({"FNumber"})},
        {"a LONG ExposureTime", {number(0x829A, exifLong, 8)}, allBut({"ExposureTime"})},
        {"an ExposureBias as text", {text(0x9204, "-0.7 EV")}, allBut({"ExposureBias"})},
        {"a SubjectDistance of type UNDEFINED holding a rational's bytes",
         {Entry{0x9206, [](ExifIfd &ifd) { ifd.data(0x9206, exifUndefined, 8, {35, 0, 0, 0, 10, 0, 0, 0}); }}},
         allBut({"SubjectDistance"})},
        {"a SHORT altitude", {number(6, exifShort, 519)}, allBut({"Altitude"})},
        {"a LONG dilution", {number(11, exifLong, 8)}, allBut({"PositionUncertaintyRadius"})},
        {"signed rational coordinates", {rationals(2, {{52, 1}, {0, 1}, {50, 1}}, exifSRational)}, all},
        {"a SubjectDistance of 0xFFFFFFFF/1, infinity", {rationals(0x9206, {{0xFFFFFFFF, 1}})},
         allWith("SubjectDistance=4.29497e+09")},
        {"a GPSAltitude of 3000000000/1", {rationals(6, {{3000000000, 1}})}, allWith("Altitude=3e+09")},
        {"an ExposureTime of 1/0x80000000", {rationals(0x829A, {{1, 0x80000000}})},
         allWith("ExposureTime=4.65661e-10")},
        {"a signed ExposureBias of -1/3", {rationals(0x9204, {{0xFFFFFFFF, 3}}, exifSRational)},
         allWith("ExposureBias=-0.333333")},
        {"a signed ExposureBias over a negative denominator", {rationals(0x9204, {{7, -10}}, exifSRational)},
         allWith("ExposureBias=-0.7")},
    };
    // Keeps the order of the full list and swaps each entry that has a matching replacement; a
    // replacement whose tag is not in the list adds nothing, so the same replacements can go to
    // both directories.
    auto filled = [](ByteOrder order, const std::vector<Entry> &entries, const std::vector<Entry> &replacements) {
        ExifIfd ifd(order);
        for (const Entry &entry : entries) {
            auto replacement = std::find_if(replacements.begin(), replacements.end(),
                                            [&](const Entry &r) { return r.tag == entry.tag; });
            (replacement != replacements.end() ? replacement->fill : entry.fill)(ifd);
        }
        return ifd;
    };
    for (ByteOrder order : byteOrders) {
        for (const auto &c : cases) {
            ExifIfd ifd0(order);
            ifd0.pointer(exifPointerTag, filled(order, exifEntries, c.replacements))
                .pointer(gpsPointerTag, filled(order, gpsEntries, c.replacements));
            EXPECT_TRUE(read(ifd0)) << c.name;
            EXPECT_EQ(c.values, values()) << orderName(order) << ": " << c.name;
            // A value of the wrong type is dropped silently, without an error line.
            EXPECT_EQ("", out) << c.name;
        }
    }
}

TEST_F(ExifReaderTest, aDenominatorOf0ReadsAs0)
{
    EXPECT_TRUE(read(ExifIfd().pointer(exifPointerTag, ExifIfd().rationals(0x829A, {{1, 0}}))));
    // The rational 1/0 reads as 0 instead of dividing by zero.
    EXPECT_EQ("0", value("ExposureTime"));
}

TEST_F(ExifReaderTest, aKeyMetEarlierKeepsItsValue)
{
    ExifIfd ifd0;
    ifd0.text(modelTag, "First").next(ExifIfd().text(modelTag, "Second"));
    EXPECT_TRUE(read(ifd0));
    // The model in IFD1 comes after the one in IFD0 and does not overwrite it.
    EXPECT_EQ((std::vector<std::string>{"deviceModel=First"}), values());
}

TEST_F(ExifReaderTest, bytesPastTheEndOfTheFileReadAsZero)
{
    // The text is laid out last, so cutting the file cuts the text.
    Bytes photo = exifOnly(tiffBlock(ExifIfd().text(modelTag, "Model X")));
    EXPECT_TRUE(read(Bytes(photo.begin(), photo.end() - 4)));
    EXPECT_EQ("Mode", value("deviceModel"));

    photo = exifOnly(tiffBlock(ExifIfd().pointer(exifPointerTag, ExifIfd().rationals(0x829A, {{1, 250}}))));
    // The last four bytes of 1/250 are its denominator, which then reads as 0, and a denominator
    // of 0 gives 0.
    EXPECT_TRUE(read(Bytes(photo.begin(), photo.end() - 4)));
    EXPECT_EQ("0", value("ExposureTime"));

    // Cut after the first entry: the rest of IFD0 reads as entries of tag 0.
    photo = exifJpeg(tiffBlock(ExifIfd().text(makeTag, "ab").text(modelTag, "Lost")));
    // The 8-byte TIFF header, the 2-byte entry count and one 12-byte entry: only the maker's entry
    // is kept, and its "ab" lies in the value field of that entry.
    EXPECT_TRUE(read(Bytes(photo.begin(), photo.begin() + static_cast<long>(tiffStartOf(photo)) + 8 + 2 + 12)));
    EXPECT_EQ((std::vector<std::string>{"deviceManufacturer=ab"}), values());
    EXPECT_EQ("", out);
}

TEST_F(ExifReaderTest, offsetsOutsideTheFileOrBackIntoTheBlockEndWithoutHarm)
{
    ExifIfd exifNearTheEnd;
    // Declares 65535 entries with nothing after the count, so nearly all of them lie past the end
    // of the file.
    exifNearTheEnd.declaredCount(65535);
    const struct {
        const char *name;
        Bytes tiff;
    } cases[] = {
        {"IFD0 past the end", tiffBlock(ExifIfd().text(makeTag, "Lost"), 0x7FFFFFFF)},
        {"IFD0 before the start of the file", tiffBlock(ExifIfd().text(makeTag, "Lost"), 0x80000000)},
        {"sub-directories past the end", tiffBlock(ExifIfd()
                                                        .text(modelTag, "Kept")
                                                        .number(exifPointerTag, exifLong, 500000)
                                                        .number(gpsPointerTag, exifLong, 400000))},
        {"sub-directories on IFD0", tiffBlock(ExifIfd()
                                                  .text(modelTag, "Kept")
                                                  .number(exifPointerTag, exifLong, 8)
                                                  .number(gpsPointerTag, exifLong, 8))},
        {"65535 entries in the EXIF directory",
         tiffBlock(ExifIfd().text(modelTag, "Kept").pointer(exifPointerTag, exifNearTheEnd))},
    };
    for (const auto &c : cases) {
        EXPECT_TRUE(read(exifOnly(c.tiff))) << c.name;
        EXPECT_NE("Lost", value("deviceManufacturer")) << c.name;
        EXPECT_EQ("", out) << c.name;
    }
    // value looks at the file of the last read only, so this checks that the 65535-entry directory
    // left the model of IFD0 in place.
    EXPECT_EQ("Kept", value("deviceModel"));
}

TEST_F(ExifReaderTest, openingAFolderReadsItsPhotographsAndStoredValuesWin)
{
    Bytes photo = exifJpeg(tiffBlock(ExifIfd().text(makeTag, "Maker").text(modelTag, "Camera")));
    for (const char *name : {"a.JPEG", "b.jpg", "c.png"})
        writeBinaryFile(folder / name, photo);
    // Stored metadata for b.jpg: a model value and a "manual" companion for the maker.
    writeTextFile(folder / ".metadata.tvx", "[b.jpg]\ndeviceModel=Stored\ndeviceManufacturer~SRC=manual\n");
    OutputCapture capture;
    MDFolder opened(folder.path());
    capture.stop();
    const std::vector<std::string> fromExif = {"deviceManufacturer=Maker", "deviceManufacturer~SRC=EXIF",
                                               "deviceModel=Camera", "deviceModel~SRC=EXIF"};
    EXPECT_EQ(fromExif, pairsOf(*opened.findFile("a.JPEG")));
    // The stored lines come first. EXIF only adds what is missing: the maker's value joins its
    // stored companion, and the model's companion joins its stored value.
    EXPECT_EQ((std::vector<std::string>{"deviceModel=Stored", "deviceManufacturer~SRC=manual",
                                        "deviceManufacturer=Maker", "deviceModel~SRC=EXIF"}),
              pairsOf(*opened.findFile("b.jpg")));
    EXPECT_TRUE(opened.findFile("c.png")->properties.empty());
    // Every entry of the folder is printed, the metadata file and the PNG among them, though the
    // PNG gets no properties.
    EXPECT_EQ(".metadata.tvx\na.JPEG\nb.jpg\nc.png\n", capture.out());
}

namespace {

// What a cross-checked property is compared with: the text, an integer's
// digits, a number within the six significant digits it is stored with, or
// a value that the reader derives from exiftool's.
enum class Agreement { text, integer, number, flashBit, radius };

// Each row pairs a property key with the exiftool tag read for it, and the row order is the order
// of the columns in exiftool's tab-separated output after the file name.
const struct {
    const char *key;
    const char *tag;
    Agreement agreement;
} crossChecked[] = {
    {"deviceManufacturer", "Make", Agreement::text},
    {"deviceModel", "Model", Agreement::text},
    {"imgageTitle", "ImageDescription", Agreement::text},
    {"artist", "Artist", Agreement::text},
    {"copyright", "Copyright", Agreement::text},
    {"dateTime", "ModifyDate", Agreement::text},
    {"storageOrientation", "Orientation", Agreement::integer},
    {"thumbnailPosition", "ThumbnailOffset", Agreement::integer},
    {"thumbnailSize", "ThumbnailLength", Agreement::integer},
    {"ExposureTime", "ExposureTime", Agreement::number},
    {"FNumber", "FNumber", Agreement::number},
    {"ISOSpeed", "ISO", Agreement::integer},
    {"ExposureBias", "ExposureCompensation", Agreement::number},
    {"SubjectDistance", "SubjectDistance", Agreement::number},
    {"MeteringMode", "MeteringMode", Agreement::integer},
    {"FlashFired", "EXIF:Flash", Agreement::flashBit},
    {"userComment", "UserComment", Agreement::text},
    {"Width", "ExifImageWidth", Agreement::integer},
    {"Height", "ExifImageHeight", Agreement::integer},
    {"FocalLengthIn35mm", "FocalLengthIn35mmFormat", Agreement::integer},
    {"Longitude", "Composite:GPSLongitude", Agreement::number},
    {"Latitude", "Composite:GPSLatitude", Agreement::number},
    {"Altitude", "Composite:GPSAltitude", Agreement::number},
    {"PositionUncertaintyRadius", "GPSDOP", Agreement::radius},
};

// Runs the command through the shell and returns all it writes to standard output: an empty string
// if the pipe cannot be opened, and the exit status is not looked at.
std::string commandOutput(const std::string &command)
{
    std::string output;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

// Empty parts are kept, so text ending in the separator gives a last empty part; exiftool's final
// newline adds one such row.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// Default stream formatting with six significant digits, so 1.4 + 0.7 * 3 prints as 3.5.
std::string decimal(double value)
{
    std::ostringstream text;
    text << value;
    return text.str();
}

// The exiftool arguments that write photograph i (0 to 15) with known values:
// the first eight little-endian, the others big-endian, orientations 1 to 8.
// Three makers' names and a model of two letters lie in the value field. The
// last of each byte order holds rationals above the signed range: a subject
// distance of 0xFFFFFFFF/1 and an altitude of 3000000000/1, the second of
// them below sea level.
std::string exiftoolWriteArguments(int i, const std::string &thumbnail)
{
    const std::map<int, std::string> shortMakers = {{7, "DJI"}, {13, "LGE"}, {14, "HTC"}};
    char date[32];
    // The minute is the photograph's number, so every date differs.
    std::snprintf(date, sizeof date, "2012:11:12 10:%02d:00", i);
    const char *flashes[] = {"0", "1", "16", "25"};
    std::string n = std::to_string(i);
    // A "#" after the tag writes the number as it stands.
    const std::pair<const char *, std::string> tags[] = {
        {"Make", shortMakers.count(i) ? shortMakers.at(i) : "Maker " + n},
        {"Model", i == 15 ? "M1" : "Model " + n},
        {"ImageDescription", "Title " + n},
        {"Artist", "Artist " + n},
        {"Copyright", "Copyright " + n},
        {"ModifyDate", date},
        {"Orientation#", std::to_string(i % 8 + 1)},
        {"ExposureTime", "1/" + std::to_string(60 * (i + 1))},
        {"FNumber", decimal(1.4 + 0.7 * i)},
        {"ISO", std::to_string(100 * (i + 1))},
        {"ExposureCompensation", decimal(-2 + i / 3.0)},
        {"SubjectDistance", i % 8 == 7 ? "4294967295" : decimal(0.5 + 1.25 * i)},
        {"MeteringMode#", std::to_string(i % 6 + 1)},
        {"Flash#", flashes[i % 4]},
        {"UserComment", "Comment " + n},
        {"ExifImageWidth", std::to_string(640 + i)},
        {"ExifImageHeight", std::to_string(480 + i)},
        {"FocalLengthIn35mmFormat", std::to_string(24 + i)},
        {"GPSLatitude", decimal(48.137154 + 2.5 * i)},
        {"GPSLatitudeRef", i % 2 ? "S" : "N"},
        {"GPSLongitude", decimal(11.575382 + 10.7 * i)},
        {"GPSLongitudeRef", i / 2 % 2 ? "W" : "E"},
        {"GPSAltitude", i % 8 == 7 ? "3000000000" : decimal(519.5 + 100 * i)},
        {"GPSAltitudeRef#", i % 3 == 0 ? "1" : "0"},
        {"GPSDOP", decimal(1.5 + 0.25 * i)},
        {"GPSMeasureMode", "3"},
    };
    // -q and -overwrite_original keep exiftool quiet and leave no backup copies. II and MM are the
    // TIFF marks for little-endian and big-endian.
    std::string args = std::string("-q\n-overwrite_original\n-ExifByteOrder=") + (i < 8 ? "II" : "MM") + '\n';
    for (const auto &tag : tags)
        args += std::string("-EXIF:") + tag.first + "=" + tag.second + '\n';
    // "<=" makes exiftool take the thumbnail's bytes from the named file.
    return args + "-EXIF:ThumbnailImage<=" + thumbnail + '\n';
}

void expectAgreement(Agreement agreement, const std::string &exiftool, const std::string &ours)
{
    switch (agreement) {
    case Agreement::text:
    case Agreement::integer:
        EXPECT_EQ(exiftool, ours);
        break;
    case Agreement::number:
        // Relative tolerance with a floor of 1: an exiftool value of 3.5 allows 1e-5, and
        // 4294967295 allows about 42950.
        EXPECT_NEAR(std::stod(exiftool), std::stod(ours), 1e-5 * std::max(1.0, std::fabs(std::stod(exiftool))));
        break;
    case Agreement::flashBit:
        EXPECT_EQ(std::stoi(exiftool) & 1 ? "yes" : "no", ours);
        break;
    case Agreement::radius:
        // The reader's radius is the dilution times 12.3456, truncated: a dilution of 1.5 gives
        // 18.5184, read as 18.
        EXPECT_EQ(std::to_string(static_cast<int>(std::stod(exiftool) * 12.3456)), ours);
        break;
    }
}

}

TEST(ExifReaderCrossCheck, thePropertiesAgreeWithExiftoolInBothByteOrders)
{
    TempFolder folder;
    Bytes thumbnail = encodeJpeg(16, 12);
    writeBinaryFile(folder / "thumbnail.jpg", thumbnail);
    const int photoCount = 16;
    // -n gives numbers without conversion, -T one tab-separated row per file, and -FileName puts
    // the name in the first column.
    std::string writeArguments, readArguments = "-n\n-T\n-FileName\n";
    for (const auto &checked : crossChecked)
        readArguments += std::string("-") + checked.tag + '\n';
    for (int i = 0; i < photoCount; ++i) {
        std::string path = folder / ("photo" + std::to_string(i) + ".jpg");
        writeBinaryFile(path, encodeJpeg(64, 48));
        // -execute ends one photograph's arguments, so a single exiftool run writes all sixteen
        // with their own values.
        writeArguments += exiftoolWriteArguments(i, folder / "thumbnail.jpg") + path + "\n-execute\n";
        readArguments += path + '\n';
    }
    writeTextFile(folder / "write.args", writeArguments);
    writeTextFile(folder / "read.args", readArguments);
    ASSERT_EQ(0, std::system(("exiftool -@ " + folder / "write.args").c_str()));
    std::vector<std::string> rows = split(commandOutput("exiftool -@ " + folder / "read.args"), '\n');
    // At least one row per photograph; the trailing newline leaves one empty row more.
    ASSERT_GE(rows.size(), static_cast<std::size_t>(photoCount));

    for (int i = 0; i < photoCount; ++i) {
        std::string name = "photo" + std::to_string(i) + ".jpg";
        std::vector<std::string> columns = split(rows[static_cast<std::size_t>(i)], '\t');
        // One column per cross-checked tag plus the file name; a tag that exiftool does not find
        // shows up here as a short row.
        ASSERT_EQ(std::size(crossChecked) + 1, columns.size()) << rows[static_cast<std::size_t>(i)];
        ASSERT_EQ(name, columns[0]);
        Bytes photo = readBinaryFile(folder / name);
        keepFuzzSeed("ExifReader", photo);
        EXPECT_EQ(i < 8 ? 'I' : 'M', photo[tiffStartOf(photo)]) << name;

        MDFile file(name, folder.path());
        OutputCapture capture;
        EXPECT_TRUE(ExifReader(file.getFullPath(), &file).read()) << name;
        capture.stop();
        EXPECT_EQ("", capture.out()) << name;
        for (std::size_t column = 1; column < columns.size(); ++column) {
            const auto &checked = crossChecked[column - 1];
            SCOPED_TRACE(name + " " + checked.key);
            MDProperty *property = file.getProperty(checked.key);
            ASSERT_NE(nullptr, property);
            expectAgreement(checked.agreement, columns[column], property->value);
        }
        // The position must point at the very bytes of the thumbnail that was written, not just
        // agree with exiftool's number.
        long position = std::stol(file.getProperty("thumbnailPosition")->value);
        EXPECT_EQ(thumbnail, Bytes(photo.begin() + position, photo.begin() + position + static_cast<long>(thumbnail.size())));
    }
}
