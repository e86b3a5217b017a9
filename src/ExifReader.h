#ifndef TOLVEX_EXIF_READER_H
#define TOLVEX_EXIF_READER_H

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

class MDFile;

// Turns the EXIF block of one JPEG file into properties of its MDFile, with
// the source "EXIF" and without overwriting what the file already holds.
// Only the segment headers and what the block's offsets point to are read,
// a few kilobytes whatever the size of the photograph; bytes outside the
// file read as 0.
class ExifReader {
public:
    // Opens the file read-only; a file that cannot be opened makes read() false.
    ExifReader(const std::string &path, MDFile *target);
    ~ExifReader();
    ExifReader(const ExifReader &) = delete;
    ExifReader &operator=(const ExifReader &) = delete;

    // False when the file holds no EXIF block as the first APP1 segment among
    // its first eleven; true once the TIFF header was reached, also when a
    // damaged directory ended the walk early.
    bool read();
    // The sub-directories at an absolute file offset; always true.
    bool readExifIFD(long long offset);
    bool readGpsIFD(long long offset);

    // n bytes (1, 2 or 4) at the current position, in the block's byte order.
    std::int32_t readInt(int n);
    // count bytes at offset, up to the first NUL; empty above 256 bytes.
    // Leaves the file position where it was.
    std::string readString(long long offset, int count);
    // Numerator over denominator at offset, 0 for a denominator of 0: both
    // unsigned 32-bit numbers, or signed ones for an SRATIONAL. Leaves the
    // file position where it was.
    double readRational(long long offset, bool isSigned);

private:
    struct Entry;
    struct MainTag;
    struct Pointers;
    struct SignedValue;
    struct Position;

    bool readJpegHeaders();
    void readMainIFDs(Pointers &pointers);
    bool readMainEntries(int count, Pointers &pointers);
    static const MainTag *findMainTag(int tag);
    bool entryInRange(const Entry &entry, const MainTag &used);
    void handleMainEntry(const Entry &entry, const MainTag &used, Pointers &pointers);
    void handleExifEntry(const Entry &entry);
    void handleGpsEntry(const Entry &entry, Position &position);
    void handleUserComment(const Entry &entry);
    void writePosition(const Position &position);
    template <class Handle> void walkEntries(long long offset, Handle handle);
    Entry readEntry();
    std::string text(const Entry &entry);
    void readCoordinate(const Entry &entry, double limit, SignedValue &coordinate);
    void readAltitude(const Entry &entry, SignedValue &altitude);
    void readDilution(const Entry &entry);
    static bool holdsRationals(const Entry &entry);
    std::optional<double> rationalOf(const Entry &entry);
    void setRational(const std::string &key, const Entry &entry);
    long long blockOffset(std::int32_t value) const;
    template <class Value> void set(const std::string &key, Value value);

    std::int32_t assemble(const unsigned char *bytes, int n) const;
    std::size_t readBytes(unsigned char *buffer, std::size_t count);
    bool holds(long long at);
    bool pastEnd(long long at);
    void loadBlock(long long start);

    std::FILE *file;
    bool littleEndian = false;
    MDFile *target;
    std::int32_t tiffStart = 0;

    // The place of the next read; any value, the bytes outside the file read as 0.
    long long filePosition = 0;
    // The part of the file read last: blockLength bytes from blockStart.
    std::array<unsigned char, 4096> block{};
    long long blockStart = -1;
    std::size_t blockLength = 0;
};

#endif
