/*
 * Builds EXIF blocks byte by byte for tests. Each ExifIfd keeps its entries in the order they were
 * added. Every entry has a four-byte value field and may also have bytes or a directory placed
 * after it. layOut appends the directory and then those items, and writes their positions into the
 * fields. tiffBlock puts the header first, so every offset counts from its first byte; the last
 * three functions wrap the block in a JPEG and find it again.
 */
#include "ExifBuilder.h"

#include <algorithm>
#include <stdexcept>

namespace {

const Bytes exifIdentifier = {'E', 'x', 'i', 'f', 0, 0};

void append(Bytes &to, const Bytes &bytes)
{
    to.insert(to.end(), bytes.begin(), bytes.end());
}

}

// Each byte is the value shifted right by 8 times its place, least significant first for little
// endian: 0x0102 in two bytes gives 02 01 little and 01 02 big, and bytes above size are dropped.
Bytes orderedBytes(std::uint32_t value, int size, ByteOrder order)
{
    Bytes bytes;
    for (int i = 0; i < size; ++i) {
        int shift = 8 * (order == ByteOrder::little ? i : size - 1 - i);
        bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
    return bytes;
}

ExifIfd &ExifIfd::add(unsigned tag, unsigned type, std::uint32_t count, const Bytes &field)
{
    ExifEntry entry;
    entry.tag = tag;
    entry.type = type;
    entry.count = count;
    entry.field = field;
    // Every value field is exactly four bytes: shorter input is padded with zeros and longer input
    // is cut, so a BYTE from number becomes xx 00 00 00.
    entry.field.resize(4);
    entries.push_back(entry);
    return *this;
}

ExifIfd &ExifIfd::number(unsigned tag, unsigned type, std::uint32_t value, std::uint32_t count)
{
    int size = type == exifByte ? 1 : type == exifShort ? 2 : 4;
    return add(tag, type, count, orderedBytes(value, size, order));
}

ExifIfd &ExifIfd::text(unsigned tag, const std::string &text)
{
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    // With its NUL, text of up to three characters fits the field: "abc" gives four bytes inline,
    // "abcd" five bytes at an offset.
    if (bytes.size() <= 4)
        return add(tag, exifAscii, static_cast<std::uint32_t>(bytes.size()), bytes);
    return data(tag, exifAscii, static_cast<std::uint32_t>(bytes.size()), bytes);
}

ExifIfd &ExifIfd::rationals(unsigned tag, const std::vector<std::pair<std::int64_t, std::int64_t>> &values,
                            unsigned type)
{
    Bytes bytes;
    for (const auto &value : values) {
        // Negative parts keep their two's-complement bits through the cast, so SRATIONAL values
        // come out right; each pair takes eight bytes and count is the number of pairs.
        append(bytes, orderedBytes(static_cast<std::uint32_t>(value.first), 4, order));
        append(bytes, orderedBytes(static_cast<std::uint32_t>(value.second), 4, order));
    }
    return data(tag, type, static_cast<std::uint32_t>(values.size()), bytes);
}

ExifIfd &ExifIfd::data(unsigned tag, unsigned type, std::uint32_t count, const Bytes &bytes)
{
    // The field starts as four zero bytes until layOut writes the data's offset into it.
    add(tag, type, count, {});
    entries.back().data = bytes;
    return *this;
}

ExifIfd &ExifIfd::field(unsigned tag, unsigned type, std::uint32_t count, const Bytes &fourBytes)
{
    if (fourBytes.size() != 4)
        throw std::invalid_argument("a value field has four bytes");
    return add(tag, type, count, fourBytes);
}

ExifIfd &ExifIfd::thumbnail(const Bytes &jpeg)
{
    data(0x201, exifLong, 1, jpeg);
    return number(0x202, exifLong, static_cast<std::uint32_t>(jpeg.size()));
}

ExifIfd &ExifIfd::pointer(unsigned tag, const ExifIfd &ifd)
{
    add(tag, exifLong, 1, {});
    // A copy of ifd is kept, so changes made to ifd after this call do not reach the block.
    entries.back().target = std::make_shared<ExifIfd>(ifd);
    return *this;
}

ExifIfd &ExifIfd::next(const ExifIfd &ifd)
{
    nextIfd = std::make_shared<ExifIfd>(ifd);
    return *this;
}

ExifIfd &ExifIfd::declaredCount(std::uint32_t count)
{
    countWritten = count;
    return *this;
}

ExifIfd &ExifIfd::nextOffset(std::uint32_t offset)
{
    nextWritten = offset;
    return *this;
}

std::size_t ExifIfd::layOut(Bytes &block) const
{
    // fill overwrites four bytes already appended; positions are kept as indexes because appending
    // may move the vector's storage.
    auto fill = [this, &block](std::size_t at, std::size_t offset) {
        Bytes bytes = orderedBytes(static_cast<std::uint32_t>(offset), 4, order);
        std::copy(bytes.begin(), bytes.end(), block.begin() + static_cast<long>(at));
    };
    std::size_t start = block.size();
    append(block, orderedBytes(countWritten.value_or(static_cast<std::uint32_t>(entries.size())), 2, order));
    std::vector<std::size_t> fieldAt;
    for (const ExifEntry &entry : entries) {
        append(block, orderedBytes(entry.tag, 2, order));
        append(block, orderedBytes(entry.type, 2, order));
        append(block, orderedBytes(entry.count, 4, order));
        fieldAt.push_back(block.size());
        append(block, entry.field);
    }
    // Example: a directory of two entries starting at 8 has its count at 8, its entries at 10 to
    // 33, the next offset at 34 and its first data at 38.
    std::size_t nextAt = block.size();
    append(block, orderedBytes(nextWritten.value_or(0), 4, order));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].data) {
            fill(fieldAt[i], block.size());
            append(block, *entries[i].data);
        }
    }
    // Each target is laid out whole, with all it leads to, before the next target, and all targets
    // before the next directory.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].target)
            fill(fieldAt[i], entries[i].target->layOut(block));
    if (nextIfd)
        fill(nextAt, nextIfd->layOut(block));
    return start;
}

Bytes tiffBlock(const ExifIfd &ifd0, std::optional<std::uint32_t> ifd0Offset)
{
    bool little = ifd0.byteOrder() == ByteOrder::little;
    Bytes block = {static_cast<unsigned char>(little ? 'I' : 'M'), static_cast<unsigned char>(little ? 'I' : 'M')};
    append(block, orderedBytes(42, 2, ifd0.byteOrder()));
    // IFD0 is always laid out at 8; a given ifd0Offset changes only what the header claims.
    append(block, orderedBytes(ifd0Offset.value_or(8), 4, ifd0.byteOrder()));
    ifd0.layOut(block);
    return block;
}

Bytes exifContent(const Bytes &tiff)
{
    Bytes content = exifIdentifier;
    append(content, tiff);
    return content;
}

Bytes exifJpeg(const Bytes &tiff, int after)
{
    return insertSegments(encodeJpeg(16, 16), {jpegSegment(0xE1, exifContent(tiff))}, after);
}

std::size_t tiffStartOf(const Bytes &jpeg)
{
    auto found = std::search(jpeg.begin(), jpeg.end(), exifIdentifier.begin(), exifIdentifier.end());
    if (found == jpeg.end())
        throw std::invalid_argument("no EXIF block");
    // The TIFF header begins right after the first occurrence of the identifier bytes; any later
    // EXIF block is not found.
    return static_cast<std::size_t>(found - jpeg.begin()) + exifIdentifier.size();
}
