/*
 * Builds DDS test files in memory and makes PNG and DDS fixtures by running external tools through
 * runProgram. A tool that exits with a nonzero status throws runtime_error naming the tool.
 * ddsFile fills a 128-byte header from DdsHeader plus fixed words and appends the data, and
 * countingBytes supplies data whose misplacement would show.
 */
#include "DdsFiles.h"

#include <stdexcept>

#include "Programs.h"

namespace {

// Stores value little-endian: 124 becomes 124, 0, 0, 0. at() throws when a word would pass the end
// of the header.
void putWord(Bytes &bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(offset + i) = static_cast<unsigned char>(value >> (8 * i));
}

void run(const std::vector<std::string> &arguments)
{
    if (runProgram(arguments) != 0)
        throw std::runtime_error(arguments.front() + " failed");
}

}

Bytes ddsFile(const DdsHeader &header, const Bytes &data)
{
    Bytes bytes(128, 0);
    // An empty fourCC selects the uncompressed flag words at offsets 8 and 80.
    bool compressed = !header.fourCC.empty();
    bytes[0] = 'D', bytes[1] = 'D', bytes[2] = 'S', bytes[3] = ' ';
    putWord(bytes, 4, 124);
    putWord(bytes, 8, compressed ? 0x81007 : 0x100F);
    putWord(bytes, 12, header.height);
    putWord(bytes, 16, header.width);
    putWord(bytes, 20, header.linearSize);
    putWord(bytes, 28, header.mipMapCount);
    putWord(bytes, 76, 32);
    putWord(bytes, 80, compressed ? 0x4 : 0x40);
    // At most four characters are copied; a shorter code leaves the rest of the field zero.
    for (size_t i = 0; i < header.fourCC.size() && i < 4; ++i)
        bytes[84 + i] = static_cast<unsigned char>(header.fourCC[i]);
    putWord(bytes, 88, header.bitCount);
    putWord(bytes, 100, header.blueMask);
    putWord(bytes, 108, 0x1000);
    putWord(bytes, 112, header.caps2);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

Bytes countingBytes(size_t count)
{
    // The cast wraps the values, so byte 256 is 0 again.
    Bytes bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    return bytes;
}

void writeQuadrantPng(const std::string &path, int size)
{
    // Odd sizes round down: a size of 5 gives 2x2 quadrants and a 4 x 4 image.
    std::string half = std::to_string(size / 2) + "x" + std::to_string(size / 2);
    run({"convert", "-size", half, "xc:red", "xc:lime", "+append", "(", "-size", half, "xc:blue", "xc:white",
         "+append", ")", "-append", "PNG24:" + path});
}

void writeSolidPng(const std::string &path, int size, const std::string &colour)
{
    std::string side = std::to_string(size);
    run({"convert", "-size", side + "x" + side, "xc:" + colour, "PNG24:" + path});
}

Bytes tooWideDxt1File()
{
    DdsHeader header;
    header.width = 16385;
    header.height = 4;
    // (16385 + 3) / 4 = 4097 blocks across, times 8 bytes, is 32776 bytes; a height of 4 is one
    // row of blocks.
    header.linearSize = (16385 + 3) / 4 * 8;
    return ddsFile(header, countingBytes(header.linearSize));
}

void writeBlackPng(const std::string &path, int width, int height)
{
    // The script writes a one-bit greyscale PNG: each row is a filter byte plus one zero byte per
    // 8 pixels, compressed row by row.
    const char *script = R"(
import struct, sys, zlib
width, height = int(sys.argv[2]), int(sys.argv[3])
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
pack = zlib.compressobj(9)
row = bytes(1 + (width + 7) // 8)
rows = b''.join(pack.compress(row) for _ in range(height)) + pack.flush()
header = struct.pack('>IIBBBBB', width, height, 1, 0, 0, 0, 0)
open(sys.argv[1], 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
                              chunk(b'IDAT', rows) + chunk(b'IEND', b''))
)";
    run({"python3", "-c", script, path, std::to_string(width), std::to_string(height)});
}

void convertWithNvcompress(const std::string &png, const std::string &dds)
{
    // An absolute path, so this tool is not looked up on PATH.
    run({"/usr/bin/nvcompress", "-nomips", "-bc1", png, dds});
}

void convertWithImageMagick(const std::string &png, const std::string &dds)
{
    run({"convert", png, "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0", dds});
}
