#ifndef TOLVEX_EXIF_BUILDER_H
#define TOLVEX_EXIF_BUILDER_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "JpegFiles.h"

enum class ByteOrder { little, big };

// EXIF field types used by the tests.
enum ExifType : unsigned {
    exifByte = 1, exifAscii = 2, exifShort = 3, exifLong = 4, exifRational = 5, exifUndefined = 7,
    exifSRational = 10
};

// A number of 1, 2 or 4 bytes in the given byte order.
Bytes orderedBytes(std::uint32_t value, int size, ByteOrder order);

class ExifIfd;

struct ExifEntry {
    unsigned tag = 0, type = 0;
    std::uint32_t count = 0;
    Bytes field;                           // the 4-byte value field
    std::optional<Bytes> data;             // laid out after the directory, its offset in the field
    std::shared_ptr<const ExifIfd> target; // laid out after the directory, its offset in the field
};

// One image file directory of an EXIF block, entries in the order added, in
// the byte order of the block it is meant for. Offsets are filled in when
// the block is laid out; declaredCount, nextOffset, field and number give
// the malformed layouts.
class ExifIfd {
public:
    explicit ExifIfd(ByteOrder order = ByteOrder::little) : order(order) {}

    // A number in the value field: a BYTE fills its first byte, a SHORT its
    // first two, any other type all four.
    ExifIfd &number(unsigned tag, unsigned type, std::uint32_t value, std::uint32_t count = 1);
    // ASCII text and its NUL: in the value field when it fits, else at an offset.
    ExifIfd &text(unsigned tag, const std::string &text);
    // Rationals, numerator over denominator, at an offset.
    ExifIfd &rationals(unsigned tag, const std::vector<std::pair<std::int64_t, std::int64_t>> &values,
                       unsigned type = exifRational);
    // Bytes at an offset, with the type and count given.
    ExifIfd &data(unsigned tag, unsigned type, std::uint32_t count, const Bytes &bytes);
    // The four bytes of the value field as given, whatever type and count say.
    ExifIfd &field(unsigned tag, unsigned type, std::uint32_t count, const Bytes &fourBytes);
    // A thumbnail as IFD1 holds it: JPEGInterchangeFormat with the offset of
    // the JPEG bytes, laid out after the directory, and
    // JPEGInterchangeFormatLength with their length.
    ExifIfd &thumbnail(const Bytes &jpeg);
    // A LONG entry holding the offset of a directory laid out after this one.
    ExifIfd &pointer(unsigned tag, const ExifIfd &ifd);
    // The directory that this one's next-directory offset leads to.
    ExifIfd &next(const ExifIfd &ifd);
    // The entry count written in place of the number of entries.
    ExifIfd &declaredCount(std::uint32_t count);
    // The next-directory offset written as given.
    ExifIfd &nextOffset(std::uint32_t offset);

    ByteOrder byteOrder() const { return order; }
    // Appends this directory and all it leads to; returns its offset.
    std::size_t layOut(Bytes &block) const;

private:
    ExifIfd &add(unsigned tag, unsigned type, std::uint32_t count, const Bytes &field);

    ByteOrder order;
    std::vector<ExifEntry> entries;
    std::optional<std::uint32_t> countWritten, nextWritten;
    std::shared_ptr<const ExifIfd> nextIfd;
};

// The TIFF block in IFD0's byte order: the header, IFD0 right after it at
// offset 8 (the header says ifd0Offset when given) and all it leads to.
Bytes tiffBlock(const ExifIfd &ifd0, std::optional<std::uint32_t> ifd0Offset = std::nullopt);

// The content of an EXIF APP1 segment: "Exif", two NULs, the TIFF block.
Bytes exifContent(const Bytes &tiff);

// A JPEG written by libjpeg with the EXIF block as an APP1 segment after
// its first `after` segments (1: after the JFIF segment).
Bytes exifJpeg(const Bytes &tiff, int after = 1);

// Where the TIFF header of a file with one EXIF block starts.
std::size_t tiffStartOf(const Bytes &jpeg);

#endif
