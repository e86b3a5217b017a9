#include "ExifReader.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>

#include "MDFile.h"
#include "platform/RegularFileOpen.h"

namespace {

const char *const exifSource = "EXIF";

// A JPEG file carries its EXIF block near the start: the APP1 segment must
// come among the first eleven segments.
const int maxSkippedSegments = 10;
const int minExifSegmentLength = 16;
// Bounds of the main directories: larger values mean a damaged block.
const int maxCount = 1000;
const std::int32_t maxData = 500000;
const int maxTextLength = 256;
// The longest text that the value field holds.
const int maxFieldTextLength = 4;
// UserComment: an 8-byte character code, then the text.
const int commentCodeLength = 8;
const int maxCommentCount = 300;
// Turns the GPS dilution of precision into a radius in metres.
const double metresPerDilution = 12.3456;

enum Tag {
    imageDescription = 0x10E,
    make = 0x10F,
    model = 0x110,
    orientation = 0x112,
    dateTime = 0x132,
    artist = 0x13B,
    thumbnailOffset = 0x201,
    thumbnailLength = 0x202,
    copyright = 0x8298,
    exifPointer = 0x8769,
    gpsPointer = 0x8825,

    exposureTime = 0x829A,
    fNumber = 0x829D,
    isoSpeed = 0x8827,
    exposureBias = 0x9204,
    subjectDistance = 0x9206,
    meteringMode = 0x9207,
    flash = 0x9209,
    userComment = 0x9286,
    pixelXDimension = 0xA002,
    pixelYDimension = 0xA003,
    focalLengthIn35mm = 0xA405,

    gpsLatitudeRef = 1,
    gpsLatitude = 2,
    gpsLongitudeRef = 3,
    gpsLongitude = 4,
    gpsAltitudeRef = 5,
    gpsAltitude = 6,
    gpsMeasureMode = 10,
    gpsDop = 11,
};

enum Type { byteType = 1, shortType = 3, rationalType = 5, signedRationalType = 10 };

std::string upToNul(const unsigned char *bytes, std::size_t count)
{
    const unsigned char *end = std::find(bytes, bytes + count, 0);
    return std::string(bytes, end);
}

// Truncation toward zero, held inside the 32-bit range the value is stored in.
std::int32_t truncatedToInt(double value)
{
    if (value >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value <= std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

bool isMarker(const unsigned char *bytes, unsigned char marker)
{
    return bytes[0] == 0xFF && bytes[1] == marker;
}

}

struct ExifReader::Entry {
    int tag = 0;
    int type = 0;
    std::int32_t count = 0;
    std::int32_t value = 0;
    // The value field as stored: short texts and GPS references live here.
    unsigned char field[4] = {};
};

// A tag of IFD0 and IFD1 that the reader uses, and what it takes from it.
struct ExifReader::MainTag {
    enum Use { text, number, thumbnailPosition, exifPointer, gpsPointer };

    int tag;
    Use use;
    const char *key; // none for the pointers
};

struct ExifReader::Pointers {
    std::optional<long long> exif;
    std::optional<long long> gps;
};

// A value of the GPS directory with the sign that its reference gives it.
struct ExifReader::SignedValue {
    double magnitude = 0;
    bool usable = false;
    bool negative = false;

    double value() const { return negative ? -magnitude : magnitude; }
};

struct ExifReader::Position {
    SignedValue longitude, latitude, altitude;
    bool twoDimensional = false;
};

ExifReader::ExifReader(const std::string &path, MDFile *target)
    : file(openRegularFile(path.c_str())), target(target)
{
    // The reader keeps its own block of the file.
    if (file != nullptr)
        std::setvbuf(file, nullptr, _IONBF, 0);
}

ExifReader::~ExifReader()
{
    if (file != nullptr)
        std::fclose(file);
}

bool ExifReader::read()
{
    if (!readJpegHeaders())
        return false;
    // The byte order, then the magic number, which is not tested.
    unsigned char header[4] = {};
    readBytes(header, sizeof header);
    littleEndian = header[0] == 'I';
    Pointers pointers;
    readMainIFDs(pointers);
    if (pointers.exif)
        readExifIFD(*pointers.exif);
    if (pointers.gps)
        readGpsIFD(*pointers.gps);
    return true;
}

// Walks the segment headers up to the first APP1 and checks that it holds
// EXIF data; other segments are skipped by seeking.
bool ExifReader::readJpegHeaders()
{
    unsigned char start[2] = {};
    if (readBytes(start, 2) < 2 || !isMarker(start, 0xD8))
        return false;
    for (int skipped = 0;;) {
        unsigned char marker[2] = {}, length[2] = {};
        if (readBytes(marker, 2) < 2 || readBytes(length, 2) < 2)
            return false;
        int segmentLength = length[0] << 8 | length[1];
        if (isMarker(marker, 0xE1)) {
            if (segmentLength < minExifSegmentLength)
                return false;
            break;
        }
        if (isMarker(marker, 0xDA))
            return false;
        filePosition += segmentLength - 2;
        if (++skipped > maxSkippedSegments)
            return false;
    }
    unsigned char identifier[6] = {};
    if (readBytes(identifier, sizeof identifier) < sizeof identifier || std::memcmp(identifier, "Exif", 5) != 0)
        return false;
    tiffStart = static_cast<std::int32_t>(filePosition);
    return true;
}

// IFD0 and IFD1 are walked; the entry count of the directory after them is
// only checked.
void ExifReader::readMainIFDs(Pointers &pointers)
{
    std::int32_t offset = readInt(4);
    for (int directory = 0; directory < 3; ++directory) {
        filePosition = blockOffset(offset);
        int count = readInt(2);
        if (count > maxCount) {
            std::cout << "ERROR: unexpected value for fieldCount: " << count << '\n';
            return;
        }
        if (count == 0 || directory == 2 || !readMainEntries(count, pointers))
            return;
        offset = readInt(4);
        if (offset == 0)
            return;
    }
}

// The tags of IFD0 and IFD1 that the reader uses, in the one table that both
// the range checks and the handling go by; none for any other tag.
const ExifReader::MainTag *ExifReader::findMainTag(int tag)
{
    static const MainTag used[] = {
        {imageDescription, MainTag::text, "imgageTitle"},
        {make, MainTag::text, "deviceManufacturer"},
        {model, MainTag::text, "deviceModel"},
        {orientation, MainTag::number, "storageOrientation"},
        {dateTime, MainTag::text, "dateTime"},
        {artist, MainTag::text, "artist"},
        {thumbnailOffset, MainTag::thumbnailPosition, "thumbnailPosition"},
        {thumbnailLength, MainTag::number, "thumbnailSize"},
        {copyright, MainTag::text, "copyright"},
        {exifPointer, MainTag::exifPointer, nullptr},
        {gpsPointer, MainTag::gpsPointer, nullptr},
    };
    const MainTag *found =
        std::find_if(std::begin(used), std::end(used), [tag](const MainTag &main) { return main.tag == tag; });
    return found == std::end(used) ? nullptr : found;
}

// False when an entry out of range ended the walk. Only the entries that the
// reader uses are checked: the others, padding and makers' tags included,
// are passed over whatever they hold.
bool ExifReader::readMainEntries(int count, Pointers &pointers)
{
    for (int i = 0; i < count; ++i) {
        Entry entry = readEntry();
        const MainTag *used = findMainTag(entry.tag);
        if (used == nullptr)
            continue;
        if (!entryInRange(entry, *used))
            return false;
        handleMainEntry(entry, *used, pointers);
    }
    return true;
}

// The characters of a short text are no offset, so they meet no data check.
bool ExifReader::entryInRange(const Entry &entry, const MainTag &used)
{
    if (entry.count < 0 || entry.count > maxCount) {
        std::cout << "ERROR: unexpected value for count: " << entry.count << '\n';
        return false;
    }
    if (used.use == MainTag::text && entry.count <= maxFieldTextLength)
        return true;
    if (entry.value < 0 || entry.value > maxData) {
        std::cout << "ERROR: unexpected value for data: " << entry.value << '\n';
        return false;
    }
    return true;
}

void ExifReader::handleMainEntry(const Entry &entry, const MainTag &used, Pointers &pointers)
{
    switch (used.use) {
    case MainTag::text: set(used.key, text(entry)); break;
    case MainTag::number: set(used.key, entry.value); break;
    case MainTag::thumbnailPosition: set(used.key, tiffStart + entry.value); break;
    case MainTag::exifPointer: pointers.exif = blockOffset(entry.value); break;
    case MainTag::gpsPointer: pointers.gps = blockOffset(entry.value); break;
    }
}

bool ExifReader::readExifIFD(long long offset)
{
    walkEntries(offset, [this](const Entry &entry) { handleExifEntry(entry); });
    return true;
}

void ExifReader::handleExifEntry(const Entry &entry)
{
    switch (entry.tag) {
    case exposureTime: setRational("ExposureTime", entry); break;
    case fNumber: setRational("FNumber", entry); break;
    case isoSpeed: set("ISOSpeed", entry.value); break;
    case exposureBias: setRational("ExposureBias", entry); break;
    case subjectDistance: setRational("SubjectDistance", entry); break;
    case meteringMode: set("MeteringMode", entry.value); break;
    case flash: set("FlashFired", std::string(entry.value & 1 ? "yes" : "no")); break;
    case userComment: handleUserComment(entry); break;
    case pixelXDimension: set("Width", entry.value); break;
    case pixelYDimension: set("Height", entry.value); break;
    case focalLengthIn35mm: set("FocalLengthIn35mm", entry.value); break;
    }
}

void ExifReader::handleUserComment(const Entry &entry)
{
    if (entry.count <= commentCodeLength || entry.count >= maxCommentCount)
        return;
    long long code = blockOffset(entry.value);
    if (readString(code, commentCodeLength) == "ASCII")
        set("userComment", readString(code + commentCodeLength, entry.count - commentCodeLength));
}

bool ExifReader::readGpsIFD(long long offset)
{
    Position position;
    walkEntries(offset, [this, &position](const Entry &entry) { handleGpsEntry(entry, position); });
    writePosition(position);
    return true;
}

void ExifReader::handleGpsEntry(const Entry &entry, Position &position)
{
    switch (entry.tag) {
    case gpsLatitudeRef: position.latitude.negative = entry.field[0] == 'S'; break;
    case gpsLatitude: readCoordinate(entry, 90, position.latitude); break;
    case gpsLongitudeRef: position.longitude.negative = entry.field[0] == 'W'; break;
    case gpsLongitude: readCoordinate(entry, 180, position.longitude); break;
    case gpsAltitudeRef: position.altitude.negative = entry.value == 1; break;
    case gpsAltitude: readAltitude(entry, position.altitude); break;
    case gpsMeasureMode: position.twoDimensional = entry.field[0] == '2'; break;
    case gpsDop: readDilution(entry); break;
    }
}

void ExifReader::readAltitude(const Entry &entry, SignedValue &altitude)
{
    if (std::optional<double> metres = rationalOf(entry)) {
        altitude.magnitude = *metres;
        altitude.usable = true;
    }
}

// The dilution of precision, as a radius in metres.
void ExifReader::readDilution(const Entry &entry)
{
    if (std::optional<double> dilution = rationalOf(entry))
        set("PositionUncertaintyRadius", truncatedToInt(*dilution * metresPerDilution));
}

// Degrees, minutes and seconds, one rational each; usable within the limit
// either side of 0, before the reference gives the sign.
void ExifReader::readCoordinate(const Entry &entry, double limit, SignedValue &coordinate)
{
    if (!holdsRationals(entry))
        return;
    long long offset = blockOffset(entry.value);
    bool isSigned = entry.type == signedRationalType;
    coordinate.magnitude = readRational(offset, isSigned) + readRational(offset + 8, isSigned) / 60 +
                           readRational(offset + 16, isSigned) / 3600;
    coordinate.usable = coordinate.magnitude >= -limit && coordinate.magnitude <= limit;
}

void ExifReader::writePosition(const Position &position)
{
    if (position.longitude.usable)
        set("Longitude", position.longitude.value());
    if (position.latitude.usable)
        set("Latitude", position.latitude.value());
    if (position.altitude.usable && !position.twoDimensional)
        set("Altitude", position.altitude.value());
}

// The sub-directories have no range checks and no next directory. Entries
// past the end of the file read as tag 0, which no table holds, so the walk
// stops after the entry that ran into the end.
template <class Handle> void ExifReader::walkEntries(long long offset, Handle handle)
{
    filePosition = offset;
    int count = readInt(2);
    for (int i = 0; i < count; ++i) {
        handle(readEntry());
        if (pastEnd(filePosition - 1))
            return;
    }
}

ExifReader::Entry ExifReader::readEntry()
{
    Entry entry;
    entry.tag = readInt(2);
    entry.type = readInt(2);
    entry.count = readInt(4);
    readBytes(entry.field, sizeof entry.field);
    entry.value = assemble(entry.field, entry.type == byteType ? 1 : entry.type == shortType ? 2 : 4);
    return entry;
}

// A text of at most four bytes is held in the value field itself.
std::string ExifReader::text(const Entry &entry)
{
    if (entry.count <= maxFieldTextLength)
        return upToNul(entry.field, static_cast<std::size_t>(entry.count));
    return readString(blockOffset(entry.value), entry.count);
}

// Only an entry of a rational type holds rationals: the value of any other
// is no offset of one, and the entry is passed over.
bool ExifReader::holdsRationals(const Entry &entry)
{
    return entry.type == rationalType || entry.type == signedRationalType;
}

// The rational that the entry's value points at; none when the entry holds none.
std::optional<double> ExifReader::rationalOf(const Entry &entry)
{
    if (!holdsRationals(entry))
        return std::nullopt;
    return readRational(blockOffset(entry.value), entry.type == signedRationalType);
}

void ExifReader::setRational(const std::string &key, const Entry &entry)
{
    if (std::optional<double> value = rationalOf(entry))
        set(key, *value);
}

long long ExifReader::blockOffset(std::int32_t value) const
{
    return static_cast<long long>(tiffStart) + value;
}

template <class Value> void ExifReader::set(const std::string &key, Value value)
{
    target->setProperty(key, value, exifSource, false);
}

std::int32_t ExifReader::readInt(int n)
{
    assert(n == 1 || n == 2 || n == 4);
    unsigned char bytes[4] = {};
    readBytes(bytes, static_cast<std::size_t>(n));
    return assemble(bytes, n);
}

std::string ExifReader::readString(long long offset, int count)
{
    if (count < 0 || count > maxTextLength)
        return std::string();
    std::array<unsigned char, maxTextLength> bytes{};
    long long back = filePosition;
    filePosition = offset;
    readBytes(bytes.data(), static_cast<std::size_t>(count));
    filePosition = back;
    return upToNul(bytes.data(), static_cast<std::size_t>(count));
}

double ExifReader::readRational(long long offset, bool isSigned)
{
    long long back = filePosition;
    filePosition = offset;
    std::int32_t numerator = readInt(4);
    std::int32_t denominator = readInt(4);
    filePosition = back;
    if (denominator == 0)
        return 0.0;
    if (isSigned)
        return static_cast<double>(numerator) / denominator;
    return static_cast<double>(static_cast<std::uint32_t>(numerator)) / static_cast<std::uint32_t>(denominator);
}

std::int32_t ExifReader::assemble(const unsigned char *bytes, int n) const
{
    std::uint32_t value = 0;
    for (int i = 0; i < n; ++i)
        value = value << 8 | bytes[littleEndian ? n - 1 - i : i];
    return static_cast<std::int32_t>(value);
}

// Reads count bytes at the current position and moves past them; bytes
// outside the file read as 0. Returns how many were in the file.
std::size_t ExifReader::readBytes(unsigned char *buffer, std::size_t count)
{
    std::size_t inFile = 0;
    for (std::size_t i = 0; i < count; ++i) {
        long long at = filePosition + static_cast<long long>(i);
        buffer[i] = holds(at) ? block[static_cast<std::size_t>(at - blockStart)] : 0;
        inFile += holds(at);
    }
    filePosition += static_cast<long long>(count);
    return inFile;
}

// True when the byte at `at` is in the file; it is then in the block.
bool ExifReader::holds(long long at)
{
    if (file == nullptr || at < 0)
        return false;
    if (blockStart < 0 || at < blockStart || at >= blockStart + static_cast<long long>(block.size()))
        loadBlock(at - at % static_cast<long long>(block.size()));
    return at - blockStart < static_cast<long long>(blockLength);
}

bool ExifReader::pastEnd(long long at)
{
    return at >= 0 && !holds(at);
}

// One seek and one read of the aligned block; past the end it holds nothing.
void ExifReader::loadBlock(long long start)
{
    blockStart = start;
    blockLength = 0;
    if (start <= std::numeric_limits<long>::max() && std::fseek(file, static_cast<long>(start), SEEK_SET) == 0)
        blockLength = std::fread(block.data(), 1, block.size(), file);
}
